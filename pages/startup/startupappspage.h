#pragma once

#include <QFileInfo>
#include <QWidget>

#include <memory>

class AppListDialog;
class QFileSystemWatcher;

namespace Ui {
class StartupAppsPage;
}

// The user's autostart entries: one row each, rebuilt whenever the folder
// or the start manager says something changed. New entries come from a
// dropped file or from the add dialog.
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
    void addDesktopFile(const QFileInfo &file);
    void addProgram(const QFileInfo &file);

    std::unique_ptr<Ui::StartupAppsPage> m_ui;
    std::shared_ptr<AppListDialog> m_dialog;
    QFileSystemWatcher *m_watcher;
    QString m_autostartDir;
};
