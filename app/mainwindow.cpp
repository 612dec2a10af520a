/*
 * Builds the main window: a fixed-size frame whose title bar carries the app icon and name, the
 * navigation menu on the left and a stack of the four pages on the right, plus a tray icon with
 * its menu. Menu rows and stack pages are added in the same order, so a row's index is its page's
 * index, and PageIndex names those positions. A menu selection refreshes the Home or Uninstaller
 * page before the stack switches to it, and a click on the tray icon brings the window back
 * through showEx.
 */
#include "app/mainwindow.h"

#include "app/menupage.h"
#include "app/traymenu.h"
#include "pages/clean/cleanpage.h"
#include "pages/home/homepage.h"
#include "pages/startup/startuppage.h"
#include "pages/uninstaller/uninstallerpage.h"
#include "widgets/menuitemview.h"

#include <DTitlebar>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QSystemTrayIcon>

DWIDGET_USE_NAMESPACE

namespace {

// Positions in both the menu and the stack; they must follow the order of rows in setUpPages.
enum PageIndex { HomeIndex = 0, CleanIndex = 1, UninstallerIndex = 2, StartupIndex = 3 };

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : DMainWindow(parent)
{
    setUpTitleBar();

    setTitlebarShadowEnabled(false);
    setFixedSize(900, 700);
    setWindowRadius(5);
    setObjectName(QStringLiteral("CleanWindow"));

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Parented to the window first, then reparented into central when the layout takes it.
    m_menuPage = new MenuPage(this);
    m_pageStack = new QStackedWidget(central);
    layout->addWidget(m_menuPage);
    layout->addWidget(m_pageStack);
    setCentralWidget(central);
    central->lower();

    setUpPages();
    setUpTrayIcon();
}

MainWindow::~MainWindow() = default;

void MainWindow::setUpTitleBar()
{
    DTitlebar *bar = titlebar();
    bar->setPalette(palette());
    bar->setMenuVisible(false);
    bar->setObjectName(QStringLiteral("TitleBar"));
    bar->setFixedHeight(40);
    bar->setEmbedMode(false);

    auto *icon = new QLabel(bar);
    icon->setPixmap(QPixmap(QStringLiteral(":/imgs/app.png"))
                        .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setScaledContents(true);
    icon->setContentsMargins(10, 0, 0, 0);
    bar->addWidget(icon, Qt::AlignLeft | Qt::AlignVCenter);

    auto *title = new QLabel(QStringLiteral("Tidvarn"), bar);
    title->setStyleSheet(QStringLiteral("font-size: 14px;\nfont-family: PingFangSC-Regular, PingFang SC;\n"
                                        "font-weight: 500;\ncolor: #4D506A;\nline-height: 22px;"));
    bar->addWidget(title, Qt::AlignLeft | Qt::AlignVCenter);
}

void MainWindow::setUpPages()
{
    // Built inside the stack from the start: moving a built page into it
    // would have the style sheet polish its whole tree a second time.
    m_homePage = new HomePage(m_pageStack);
    m_cleanPage = new CleanPage(m_pageStack);
    m_uninstallerPage = new UninstallerPage(m_pageStack);
    m_startupPage = new StartupPage(m_pageStack);

    // The order of these rows fixes each page's index in the menu and the stack.
    const struct {
        const char *icon;
        const char *text;
        QWidget *page;
    } rows[] = {
        {":/imgs/menu_home.png", "首页", m_homePage},
        {":/imgs/menu_clean.png", "清理", m_cleanPage},
        {":/imgs/menu_remove.png", "卸载", m_uninstallerPage},
        {":/imgs/menu_boot.png", "启动项", m_startupPage},
    };
    for (const auto &row : rows) {
        auto *item = new MenuItemView;
        // The icon path is ASCII and the label is a UTF-8 literal, hence the two conversions.
        item->setIconAndText(QPixmap(QString::fromLatin1(row.icon)), QString::fromUtf8(row.text));
        m_entries.append({item, row.page});
    }
    for (const auto &entry : qAsConst(m_entries)) {
        m_menuPage->addMenuItem(entry.first);
        m_pageStack->addWidget(entry.second);
    }

    // Home asks for Clean by selecting its menu row rather than by setting the stack directly.
    connect(m_homePage, &HomePage::showClean, m_menuPage, [this] { m_menuPage->selectItem(CleanIndex); });
    connect(m_menuPage, &MenuPage::onMenuSelected, this, &MainWindow::onMenuSelected);
}

// The page about to appear refreshes itself before the stack shows it.
void MainWindow::onMenuSelected(int index)
{
    // Only Home and Uninstaller refresh on entry; the Clean and Startup pages are shown as they
    // are.
    if (index == HomeIndex)
        m_homePage->updateCleanInfo();
    else if (index == UninstallerIndex)
        m_uninstallerPage->onActiveUI();
    m_pageStack->setCurrentIndex(index);
}

void MainWindow::setUpTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setIcon(QIcon(QStringLiteral(":/imgs/tray.png")));
    m_trayIcon->setToolTip(QStringLiteral("Tidvarn正在运行"));
    // A parentless menu, owned by m_trayMenu and destroyed with the window.
    m_trayMenu = std::make_unique<TrayMenu>();
    m_trayIcon->setContextMenu(m_trayMenu.get());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click shows the window; a context click opens the tray menu instead.
        if (reason == QSystemTrayIcon::Trigger)
            showEx();
    });
    m_trayIcon->setVisible(true);
}

// Ends the event loop; the window is not closed here.
void MainWindow::exit()
{
    QCoreApplication::quit();
}

// Restores a minimized window, raises a visible one and shows a hidden one, such as after
// autostart.
void MainWindow::showEx()
{
    if (isMinimized()) {
        setWindowFlags(Qt::SubWindow);
        showNormal();
    } else if (isVisible()) {
        raise();
    } else {
        show();
    }
}
