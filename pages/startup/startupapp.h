// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/autostart/autostartentry.h"

#include <QWidget>

#include <memory>

namespace Ui {
class StartupApp;
}

// One autostart entry: its icon and name, a switch and a delete button.
// The button is there only when the user has a file of their own at
// desktopFile: a system entry (systemEntry: its file in a system autostart
// folder), also one the user switched off, has none, as its file is not
// the user's. Deleting a user's file of the same name as a system entry
// brings the system entry back.
class StartupApp : public QWidget
{
    Q_OBJECT
public:
    StartupApp(const QString &name, const QString &icon, bool enabled, const QString &desktopFile,
               QWidget *parent = nullptr, const QString &systemEntry = QString());
    ~StartupApp() override;

    // The file that counts now: the user's, or the system's when the user
    // has none of that name.
    QString desktopFile() const { return m_entry.path(); }

signals:
    void deleteAppS();
    void editStartupAppS(QString filePath);
    // The entry's file was written by the switch.
    void switched();

private slots:
    void on_checkStartup_clicked(bool checked);
    void on_btnDeleteStartupApp_clicked();

private:
    std::unique_ptr<Ui::StartupApp> m_ui;
    QString m_name;
    bool m_enabled;
    AutostartEntry m_entry;
};
