// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/mainwindow.h"

#include "app/shell/menupage.h"
#include "app/shell/traymenu.h"
#include "pages/clean/cleanpage.h"
#include "pages/home/homepage.h"
#include "pages/startup/startuppage.h"
#include "pages/uninstaller/uninstallerpage.h"
#include "widgets/hidpipixmap.h"
#include "widgets/menuitemview.h"

#include <DTitlebar>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>

DWIDGET_USE_NAMESPACE

namespace {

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
    m_menuPage = new MenuPage(this);
    m_pageStack = new QStackedWidget(central);
    layout->addWidget(m_menuPage);
    layout->addWidget(m_pageStack);
    setCentralWidget(central);
    central->lower();

    setUpPages();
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
    // Drawn at the size it is shown: decoding the large icon and scaling it
    // down cost more than the rest of the title bar.
    icon->setPixmap(HiDpiPixmap::load(QStringLiteral(":/imgs/app-24.png")));
    icon->setScaledContents(true);
    icon->setContentsMargins(10, 0, 0, 0);
    bar->addWidget(icon, Qt::AlignLeft | Qt::AlignVCenter);

    // Styled by the application's sheet: a sheet of its own would have Qt
    // make a style for this one label.
    auto *title = new QLabel(QStringLiteral("Tidvarn"), bar);
    title->setObjectName(QStringLiteral("AppTitle"));
    bar->addWidget(title, Qt::AlignLeft | Qt::AlignVCenter);
}

void MainWindow::setUpPages()
{
    const struct {
        const char *icon;
        const char *text;
    } rows[] = {
        {":/imgs/menu_home.png", QT_TR_NOOP("首页")},
        {":/imgs/menu_clean.png", QT_TR_NOOP("清理")},
        {":/imgs/menu_remove.png", QT_TR_NOOP("卸载")},
        {":/imgs/menu_boot.png", QT_TR_NOOP("启动项")},
    };
    for (const auto &row : rows) {
        auto *item = new MenuItemView;
        item->setIconAndText(HiDpiPixmap::load(QString::fromLatin1(row.icon)), tr(row.text));
        m_menuPage->addMenuItem(item);
    }

    connect(m_menuPage, &MenuPage::onMenuSelected, this, &MainWindow::onMenuSelected);
}

HomePage *MainWindow::homePage()
{
    if (m_homePage)
        return m_homePage;
    // Built inside the stack: moving a built page into it would have the
    // style sheet polish its whole tree a second time.
    m_homePage = new HomePage(m_pageStack);
    m_pageStack->insertWidget(HomeIndex, m_homePage);
    connect(m_homePage, &HomePage::showClean, m_menuPage, [this] { m_menuPage->selectItem(CleanIndex); });
    return m_homePage;
}

// The pages behind the other entries are built once the window has first
// been painted (or when something asks for them earlier), so that the window
// appears without waiting for them, and a window that is never opened (the
// autostart) never pays for them.
void MainWindow::buildHiddenPages()
{
    if (m_cleanPage)
        return;
    homePage();
    m_cleanPage = new CleanPage(m_pageStack);
    m_uninstallerPage = new UninstallerPage(m_pageStack);
    m_startupPage = new StartupPage(m_pageStack);
    m_pageStack->addWidget(m_cleanPage);
    m_pageStack->addWidget(m_uninstallerPage);
    m_pageStack->addWidget(m_startupPage);
}

CleanPage *MainWindow::cleanPage()
{
    buildHiddenPages();
    return m_cleanPage;
}

UninstallerPage *MainWindow::uninstallerPage()
{
    buildHiddenPages();
    return m_uninstallerPage;
}

StartupPage *MainWindow::startupPage()
{
    buildHiddenPages();
    return m_startupPage;
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    DMainWindow::paintEvent(event);
    if (!m_firstPaintSeen) {
        m_firstPaintSeen = true;
        QTimer::singleShot(0, this, &MainWindow::afterFirstPaint);
    }
}

// The first frame holds the title bar and the menu; the Home page and the
// version text come in the next one.
void MainWindow::afterFirstPaint()
{
    m_menuPage->showVersion();
    if (m_homePage) {
        // Asked for earlier, so it was part of the first frame.
        afterHomePaint();
        return;
    }
    homePage()->installEventFilter(this);
    // A window hidden again before it draws the page gets the rest all the same.
    QTimer::singleShot(250, this, &MainWindow::afterHomePaint);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_homePage && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, &MainWindow::afterHomePaint);
    return DMainWindow::eventFilter(watched, event);
}

// The tray icon (a D-Bus registration and an image decode) and the other
// pages are not part of the window's first full frame. What waits for
// firstPainted comes first: the other pages take longest and are the last
// to be needed.
void MainWindow::afterHomePaint()
{
    if (m_homePaintSeen)
        return;
    m_homePaintSeen = true;
    m_homePage->removeEventFilter(this);
    emit firstPainted();
    setUpTrayIcon();
    buildHiddenPages();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    auto *button = qobject_cast<QPushButton *>(focusWidget());
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && button && button->isEnabled() && button->isVisible()) {
        button->animateClick();
        return;
    }
    DMainWindow::keyPressEvent(event);
}

// The page about to appear refreshes itself before the stack shows it.
void MainWindow::onMenuSelected(int index)
{
    if (index == HomeIndex)
        homePage()->updateCleanInfo();
    else
        buildHiddenPages();
    if (index == UninstallerIndex)
        m_uninstallerPage->onActiveUI();
    m_pageStack->setCurrentIndex(index);
}

QSystemTrayIcon *MainWindow::trayIcon()
{
    setUpTrayIcon();
    return m_trayIcon;
}

void MainWindow::setUpTrayIcon()
{
    if (m_trayIcon)
        return;
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setIcon(QIcon(QStringLiteral(":/imgs/tray.png")));
    m_trayIcon->setToolTip(tr("Tidvarn正在运行"));
    m_trayMenu = std::make_unique<TrayMenu>();
    m_trayIcon->setContextMenu(m_trayMenu.get());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showEx();
    });
    m_trayIcon->setVisible(true);
}

void MainWindow::exit()
{
    QCoreApplication::quit();
}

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
