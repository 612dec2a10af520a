#pragma once

#include <DMainWindow>

#include <QList>
#include <QPair>

#include <memory>

class QStackedWidget;
class QSystemTrayIcon;
class MenuPage;
class MenuItemView;
class HomePage;
class CleanPage;
class UninstallerPage;
class StartupPage;
class TrayMenu;

// The program's one ordinary window: title bar, navigation menu on the left,
// the four pages in a stack on the right, and the tray icon.
class MainWindow : public Dtk::Widget::DMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    MenuPage *menuPage() const { return m_menuPage; }
    QStackedWidget *pageStack() const { return m_pageStack; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    HomePage *homePage() const { return m_homePage; }
    CleanPage *cleanPage() const { return m_cleanPage; }
    UninstallerPage *uninstallerPage() const { return m_uninstallerPage; }
    StartupPage *startupPage() const { return m_startupPage; }

signals:
    void quitApp();

public slots:
    void exit();
    void showEx();

private:
    void setUpTitleBar();
    void setUpPages();
    void setUpTrayIcon();
    void onMenuSelected(int index);

    MenuPage *m_menuPage = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    QList<QPair<MenuItemView *, QWidget *>> m_entries;
    HomePage *m_homePage = nullptr;
    CleanPage *m_cleanPage = nullptr;
    UninstallerPage *m_uninstallerPage = nullptr;
    StartupPage *m_startupPage = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    // The tray icon does not own its menu.
    std::unique_ptr<TrayMenu> m_trayMenu;
};
