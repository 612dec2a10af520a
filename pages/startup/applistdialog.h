// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/autostart/appinfo.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QTimer>
#include <QVector>

class QDBusMessage;
class QListWidgetItem;

#include <functional>
#include <memory>

namespace Ui {
class AppListDialog;
}

// Lists the installed applications, filtered by the search field above
// them; a click (or Enter) reports the chosen application's desktop file
// and closes the dialog. Esc closes it from anywhere in it. The launcher
// daemon lists them when it owns its name; without it the dialog reads the
// desktop entries of the XDG applications folders itself. Neither waits on
// the GUI thread: the answer is sorted on a worker thread and the list is
// filled a slice at a time.
class AppListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AppListDialog(QWidget *parent = nullptr);
    ~AppListDialog() override;

    // All rows are in the list (or the empty view shows).
    bool isFilled() const { return m_filled; }

    // At most this many applications are listed; a desktop has hundreds.
    static constexpr int maxRows = 10000;

signals:
    void onAddStartupApp(QString app);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row {
        QString name;
        QString path;
        QString icon;
    };
    using Rows = QVector<Row>;

    void onLauncherReply(const QDBusMessage &reply);
    void prepareInBackground(std::function<Rows()> job, bool fromLauncher);
    static Rows prepare(const AppInfoList &apps, const QString &source);
    void fillSlice();
    QIcon iconFor(const QString &text);
    void filter(const QString &text);
    void choose(QListWidgetItem *item);

    std::unique_ptr<Ui::AppListDialog> m_ui;
    Rows m_rows;
    int m_nextRow = 0;
    QTimer m_fillTimer;
    QHash<QString, QIcon> m_icons;
    bool m_fromLauncher = true;
    bool m_filled = false;
};
