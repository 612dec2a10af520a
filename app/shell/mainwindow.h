// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <DMainWindow>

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
    // Made after the window's first paint, or when asked for earlier (a
    // window started hidden asks on the first turn of the event loop).
    QSystemTrayIcon *trayIcon();
    HomePage *homePage();
    // The other pages are built on first use.
    CleanPage *cleanPage();
    UninstallerPage *uninstallerPage();
    StartupPage *startupPage();

signals:
    void quitApp();
    // Once, on the first turn of the event loop after the Home page was first
    // drawn: the time for what the window's first full frame did not need.
    void firstPainted();

public slots:
    void exit();
    void showEx();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Watches the Home page for its first paint.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter and Return press the focused push button, as Space does; outside
    // dialogs Qt leaves these keys to the window.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setUpTitleBar();
    void setUpPages();
    void buildHiddenPages();
    void afterFirstPaint();
    void afterHomePaint();
    void setUpTrayIcon();
    void onMenuSelected(int index);

    MenuPage *m_menuPage = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    HomePage *m_homePage = nullptr;
    CleanPage *m_cleanPage = nullptr;
    UninstallerPage *m_uninstallerPage = nullptr;
    StartupPage *m_startupPage = nullptr;
    bool m_firstPaintSeen = false;
    bool m_homePaintSeen = false;
    QSystemTrayIcon *m_trayIcon = nullptr;
    // The tray icon does not own its menu.
    std::unique_ptr<TrayMenu> m_trayMenu;
};
