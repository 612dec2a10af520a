// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/application.h"
#include "app/shell/mainwindow.h"
#include "app/shell/menupage.h"
#include "app/services/stylemanager.h"
#include "pages/clean/cleanpage.h"
#include "pages/home/homepage.h"
#include "pages/startup/startuppage.h"
#include "pages/uninstaller/uninstallerpage.h"
#include "widgets/imageview.h"
#include "widgets/menuitemview.h"

#include <DGuiApplicationHelper>
#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Each test function, and each row of a data-driven one, gets a new window that has been shown
    // and exposed; tests that need a window in another state build their own and leave this one
    // alone.
    void init();
    void cleanup();
    void isFixedSizeWithTitleAndFourEntries();
    void pagesFollowTheFirstPaintInMenuOrder();
    void windowHiddenBeforeItsHomePageIsDrawnStillGetsTheRest();
    void hiddenWindowBuildsOtherPagesOnlyWhenAnEntryIsChosen();
    void homeIsSelectedShortlyAfterConstruction();
    void selectItemChecksExactlyOneEntry_data();
    void selectItemChecksExactlyOneEntry();
    void clickingAnEntrySelectsIt();
    void homeRefreshesBeforeItIsShown();
    void showCleanSelectsTheCleanEntry();
    void trayClickBringsWindowBack_data();
    void trayClickBringsWindowBack();
    void otherTrayActivationsDoNothing();
    void trayMenuQuitEndsTheEventLoop();
    void arrowKeysMoveThroughTheMenu_data();
    void arrowKeysMoveThroughTheMenu();
    void enterPressesTheFocusedButton();
    void titleAndVersionFollowTheTheme_data();
    void titleAndVersionFollowTheTheme();

private:
    QList<MenuItemView *> entries() const;

    // Owned here: created in init, deleted in cleanup, so it is null between tests.
    MainWindow *m_window = nullptr;
};

// Returns the menu's entries in on-screen order. findChildren returns them in object-tree order,
// which need not match the layout, so they are sorted by their y position. Index 0 is then the top
// entry and index 3 the bottom one.
QList<MenuItemView *> TestMainWindow::entries() const
{
    QList<MenuItemView *> items = m_window->menuPage()->findChildren<MenuItemView *>();
    std::sort(items.begin(), items.end(), [](MenuItemView *a, MenuItemView *b) { return a->y() < b->y(); });
    return items;
}

void TestMainWindow::init()
{
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindow::cleanup()
{
    // Deleting the window also deletes its child widgets, so any connection a test made to one of
    // them goes with it.
    delete m_window;
    m_window = nullptr;
}

void TestMainWindow::isFixedSizeWithTitleAndFourEntries()
{
    // Size, minimum and maximum are all equal, so the window cannot be resized.
    QCOMPARE(m_window->size(), QSize(900, 700));
    QCOMPARE(m_window->minimumSize(), QSize(900, 700));
    QCOMPARE(m_window->maximumSize(), QSize(900, 700));
    QCOMPARE(m_window->objectName(), QStringLiteral("CleanWindow"));

    // The texts are gathered through entries(), so the comparison checks their top-to-bottom order
    // as well as the texts themselves.
    QStringList texts;
    for (MenuItemView *item : entries())
        texts << item->textLabel()->text();
    QCOMPARE(texts, (QStringList{"首页", "清理", "卸载", "启动项"}));
    QCOMPARE(m_window->pageStack()->widget(0), m_window->homePage());
}

void TestMainWindow::pagesFollowTheFirstPaintInMenuOrder()
{
    // The first frame holds the title bar and the menu; the pages and the
    // version text come after it, Home first.
    MainWindow window;
    // Constructing the window builds no page and sets no version text; only showing it does.
    QCOMPARE(window.pageStack()->count(), 0);
    QVERIFY(window.menuPage()->versionLabel()->text().isEmpty());
    window.show();
    // Nothing here asks for the pages: the window's first paint does.
    QTRY_COMPARE(window.pageStack()->count(), 4);
    QStackedWidget *stack = window.pageStack();
    QCOMPARE(stack->widget(0), window.homePage());
    QCOMPARE(stack->widget(1), window.cleanPage());
    QCOMPARE(stack->widget(2), window.uninstallerPage());
    QCOMPARE(stack->widget(3), window.startupPage());
    // Adding the other pages after Home leaves Home as the current page.
    QCOMPARE(stack->currentIndex(), 0);
    QVERIFY(window.menuPage()->versionLabel()->text().contains(QCoreApplication::applicationVersion()));
}

namespace {
// Hides the window on the turn of the loop after its first paint, before the
// Home page built then can be drawn.
class HideAfterFirstPaint : public QObject
{
public:
    // Acts only on the first paint event. The hide is queued with a zero timer, so this paint
    // finishes first. Returning false passes the event on to the window unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Using the window as the timer's context drops the queued hide if the window is
            // destroyed first.
            QTimer::singleShot(0, static_cast<QWidget *>(watched), &QWidget::hide);
        }
        return false;
    }

private:
    bool m_seen = false;
};
} // namespace

void TestMainWindow::windowHiddenBeforeItsHomePageIsDrawnStillGetsTheRest()
{
    MainWindow window;
    HideAfterFirstPaint hider;
    window.installEventFilter(&hider);
    QSignalSpy rest(&window, &MainWindow::firstPainted);
    window.show();
    // One page means Home was built by the first paint, and the window was hidden before the other
    // pages followed.
    QTRY_VERIFY(window.pageStack()->count() == 1 && !window.isVisible());
    // The speed ball, the icon and the tray icon wait for this signal.
    QTRY_COMPARE(rest.count(), 1);
    QCOMPARE(window.pageStack()->count(), 4);
}

void TestMainWindow::hiddenWindowBuildsOtherPagesOnlyWhenAnEntryIsChosen()
{
    // This window is never shown, so it never paints.
    MainWindow hidden;
    // Longer than the menu's own selection of Home after construction.
    QTest::qWait(300);
    // The menu's delayed selection of Home builds Home alone.
    QCOMPARE(hidden.pageStack()->count(), 1);

    // Choosing an entry builds the remaining pages at once, without waiting for the event loop,
    // and shows the chosen one.
    hidden.menuPage()->selectItem(2);
    QCOMPARE(hidden.pageStack()->count(), 4);
    QCOMPARE(hidden.pageStack()->currentWidget(), hidden.uninstallerPage());
}

void TestMainWindow::homeIsSelectedShortlyAfterConstruction()
{
    // The top entry is checked only after a delay, so this polls for it.
    QTRY_VERIFY(entries().at(0)->textLabel()->property("checked").toBool());
    QCOMPARE(m_window->pageStack()->currentIndex(), 0);
}

void TestMainWindow::selectItemChecksExactlyOneEntry_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < 4; ++i)
        QTest::addRow("entry %d", i) << i;
}

void TestMainWindow::selectItemChecksExactlyOneEntry()
{
    QFETCH(int, index);
    // The spy is attached before the call, so it records every emission that selectItem causes.
    QSignalSpy selected(m_window->menuPage(), &MenuPage::onMenuSelected);
    m_window->menuPage()->selectItem(index);

    const QList<MenuItemView *> items = entries();
    QCOMPARE(items.size(), 4);
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i]->textLabel()->property("checked").toBool(), i == index);
        QCOMPARE(items[i]->iconView()->property("checked").toBool(), i == index);
    }
    QLabel *highlight = m_window->menuPage()->highlight();
    QVERIFY(highlight->isVisible());
    // The highlight is placed exactly over the chosen entry.
    QCOMPARE(highlight->geometry(), items[index]->geometry());
    QCOMPARE(selected.size(), 1);
    // The signal's single argument is the index that was chosen.
    QCOMPARE(selected.first().first().toInt(), index);
    QCOMPARE(m_window->pageStack()->currentIndex(), index);
}

void TestMainWindow::clickingAnEntrySelectsIt()
{
    MenuItemView *startup = entries().at(3);
    QTest::mouseClick(startup, Qt::LeftButton);
    QCOMPARE(m_window->pageStack()->currentIndex(), 3);
    QVERIFY(startup->textLabel()->property("checked").toBool());
}

void TestMainWindow::homeRefreshesBeforeItIsShown()
{
    // Another page is chosen first. QStackedWidget emits currentChanged only when the index
    // actually changes, so selecting 0 afterwards is sure to emit it.
    m_window->menuPage()->selectItem(1);
    auto *info = m_window->homePage()->findChild<QLabel *>(QStringLiteral("lastCleanTime"));
    QVERIFY(info);
    // With the label emptied, any text it holds when Home becomes current must have been set
    // during the switch.
    info->clear();

    QString textWhenShown;
    // The text is read at the moment Home becomes current, so a refresh that came later would not
    // be seen.
    connect(m_window->pageStack(), &QStackedWidget::currentChanged, info, [&](int index) {
        if (index == 0)
            textWhenShown = info->text();
    });
    m_window->menuPage()->selectItem(0);
    QCOMPARE(textWhenShown, QStringLiteral("从未清理"));
}

void TestMainWindow::showCleanSelectsTheCleanEntry()
{
    QSignalSpy selected(m_window->menuPage(), &MenuPage::onMenuSelected);
    // The Home page's request is routed through the menu, so the entry, its highlight and the page
    // all follow, with one selection signal for index 1.
    emit m_window->homePage()->showClean();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().toInt(), 1);
    QCOMPARE(m_window->pageStack()->currentIndex(), 1);
    QVERIFY(entries().at(1)->textLabel()->property("checked").toBool());
    QCOMPARE(m_window->menuPage()->highlight()->geometry(), entries().at(1)->geometry());
}

void TestMainWindow::trayClickBringsWindowBack_data()
{
    QTest::addColumn<QString>("state");
    // In the visible row the click must leave an already shown window shown and not minimised.
    QTest::newRow("hidden") << "hidden";
    QTest::newRow("minimised") << "minimised";
    QTest::newRow("visible") << "visible";
}

void TestMainWindow::trayClickBringsWindowBack()
{
    QFETCH(QString, state);
    if (state == QLatin1String("hidden"))
        m_window->hide();
    else if (state == QLatin1String("minimised"))
        m_window->showMinimized();

    // The signal is emitted directly, standing for a plain single click on the tray icon.
    emit m_window->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindow::otherTrayActivationsDoNothing()
{
    m_window->hide();
    // None of these three reasons may show the hidden window.
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick})
        emit m_window->trayIcon()->activated(reason);
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::trayMenuQuitEndsTheEventLoop()
{
    QMenu *menu = m_window->trayIcon()->contextMenu();
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    // The tray menu holds exactly one action.
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first()->text(), QStringLiteral("退出"));

    QEventLoop loop;
    // The action is triggered from inside the local loop. If the loop has not ended within 5
    // seconds, it exits with 1, so a quit that does nothing fails the test instead of hanging it.
    QTimer::singleShot(0, actions.first(), &QAction::trigger);
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
}

void TestMainWindow::arrowKeysMoveThroughTheMenu_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    // Up from the first entry and Down from the last one stay where they are. End and Home jump to
    // the last and the first entry.
    QTest::newRow("down") << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("up") << 2 << int(Qt::Key_Up) << 1;
    QTest::newRow("up from the first") << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("down from the last") << 3 << int(Qt::Key_Down) << 3;
    QTest::newRow("end") << 1 << int(Qt::Key_End) << 3;
    QTest::newRow("home") << 2 << int(Qt::Key_Home) << 0;
}

// The entries move like a list: the key moves the focus and selects the
// entry it lands on.
void TestMainWindow::arrowKeysMoveThroughTheMenu()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    m_window->activateWindow();
    // Focus checks only hold in the active window, so the test waits until the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    const QList<MenuItemView *> items = entries();
    m_window->menuPage()->selectItem(from);
    // The focus is given as a Tab press would give it.
    items[from]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(items[from], Qt::Key(key));
    // The key must move the focus as well as the selection.
    QVERIFY(items[to]->hasFocus());
    QCOMPARE(m_window->pageStack()->currentIndex(), to);
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(items[i]->textLabel()->property("checked").toBool(), i == to);
}

void TestMainWindow::enterPressesTheFocusedButton()
{
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Home is made the current page so that its button is the one on screen.
    m_window->menuPage()->selectItem(0);
    auto *cleanButton = m_window->homePage()->findChild<QPushButton *>(QStringLiteral("cleanAction"));
    QVERIFY(cleanButton);
    cleanButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cleanButton, Qt::Key_Return);
    // Polled, because the switch to page 1 may happen on a later turn of the loop.
    QTRY_COMPARE(m_window->pageStack()->currentIndex(), 1);
}

// The title and the version text are styled by the application's sheet
// alone, by their object names, in both themes.
void TestMainWindow::titleAndVersionFollowTheTheme_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("title, light") << "AppTitle" << false << "#4D506A" << 14;
    QTest::newRow("title, dark") << "AppTitle" << true << "#D7DAE2" << 14;
    QTest::newRow("version, light") << "VersionLabel" << false << "#999999" << 12;
    QTest::newRow("version, dark") << "VersionLabel" << true << "#999999" << 12;
}

void TestMainWindow::titleAndVersionFollowTheTheme()
{
    QFETCH(QString, name);
    QFETCH(bool, dark);
    QFETCH(QString, colour);
    QFETCH(int, pixelSize);
    DGUI_USE_NAMESPACE
    const auto backToLight = qScopeGuard(
        [] { DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::LightType); });
    DGuiApplicationHelper::instance()->setPaletteType(dark ? DGuiApplicationHelper::DarkType
                                                           : DGuiApplicationHelper::LightType);

    auto *label = m_window->findChild<QLabel *>(name);
    QVERIFY(label);
    // The label has no style sheet of its own, so its colour and size can only come from the
    // application's sheet.
    QVERIFY(label->styleSheet().isEmpty());
    // Polishing applies the sheet for the current palette type now, so the palette and font read
    // below reflect it.
    label->ensurePolished();
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(colour));
    QCOMPARE(label->font().pixelSize(), pixelSize);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    // A fixed version gives the version label a known text that
    // pagesFollowTheFirstPaintInMenuOrder looks for.
    app.setApplicationVersion(QStringLiteral("1.0.0"));
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
