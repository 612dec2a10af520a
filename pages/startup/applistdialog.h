#pragma once

#include "core/appinfo.h"

#include <QDialog>

#include <memory>

namespace Ui {
class AppListDialog;
}

// Lists the launcher daemon's applications, once they arrive; a click
// reports the chosen application's desktop file and closes the dialog.
class AppListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AppListDialog(QWidget *parent = nullptr);
    ~AppListDialog() override;

signals:
    void onAddStartupApp(QString app);

private:
    void fill(const QList<AppInfo> &apps);

    std::unique_ptr<Ui::AppListDialog> m_ui;
};
