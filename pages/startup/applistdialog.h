// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/appinfo.h"

#include <QDialog>

class QListWidgetItem;

#include <memory>

namespace Ui {
class AppListDialog;
}

// Lists the launcher daemon's applications, once they arrive, filtered by the
// search field above them; a click (or Enter) reports the chosen application's
// desktop file and closes the dialog. Esc closes it from anywhere in it.
class AppListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AppListDialog(QWidget *parent = nullptr);
    ~AppListDialog() override;

signals:
    void onAddStartupApp(QString app);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill(const QList<AppInfo> &apps);
    void filter(const QString &text);
    void choose(QListWidgetItem *item);

    std::unique_ptr<Ui::AppListDialog> m_ui;
    bool m_filled = false;
};
