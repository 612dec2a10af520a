// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/system/safefile.h"

#include <QFileInfo>
#include <QWidget>

#include <memory>

class AppListDialog;
class QFileSystemWatcher;

namespace Ui {
class StartupAppsPage;
}

// The user's autostart entries, and the system's that apply to this
// desktop: one row each, rebuilt whenever another program changes the
// folders or their entries (watched, with no start manager needed) or the
// start manager says something changed. New entries come
// from a dropped file or from the add dialog.
class StartupAppsPage : public QWidget
{
    Q_OBJECT
public:
    explicit StartupAppsPage(QWidget *parent = nullptr);
    ~StartupAppsPage() override;

    QString autostartDir() const { return m_autostartDir; }
    AppListDialog *dialog() const { return m_dialog.get(); }

public slots:
    void loadApps();
    void onAutostartChanged(const QString &status, const QString &name);

protected slots:
    void init();
    void openStartupAppEdit(const QString &filePath = QString());
    void setAppCount();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void watchFolders();
    void onFolderChanged();
    void reloadIfChanged();
    QStringList watchedDirs() const;
    void addDesktopFile(const QFileInfo &file);
    void addProgram(const QFileInfo &file);
    // Whether to write the new entry at target, and whether that replaces
    // an entry of the user's; asks the user when one is there already.
    bool mayWrite(const QString &target, SafeFile::Existing *existing);
    void reportFailedAdd(const QString &target);

    std::unique_ptr<Ui::StartupAppsPage> m_ui;
    std::shared_ptr<AppListDialog> m_dialog;
    QFileSystemWatcher *m_watcher;
    QString m_autostartDir;
    QStringList m_systemDirs;
    // The folders as the list shows them, or as our own last write left
    // them: a change signal that finds them so is our own echo.
    QByteArray m_shownState;
};
