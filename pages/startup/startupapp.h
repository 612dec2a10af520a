#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class StartupApp;
}

// One autostart entry: its icon and name, a switch and a delete button.
class StartupApp : public QWidget
{
    Q_OBJECT
public:
    StartupApp(const QString &name, const QString &icon, bool enabled, const QString &desktopFile,
               QWidget *parent = nullptr);
    ~StartupApp() override;

    QString desktopFile() const { return m_desktopFile; }

signals:
    void deleteAppS();
    void editStartupAppS(QString filePath);

private slots:
    void on_checkStartup_clicked(bool checked);
    void on_btnDeleteStartupApp_clicked();

private:
    std::unique_ptr<Ui::StartupApp> m_ui;
    QString m_name;
    bool m_enabled;
    QString m_desktopFile;
};
