// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven by the keyboard alone, as a user without a mouse
// would: Tab moves the focus, the arrow keys choose a page, Space and Enter
// press, Esc closes. One scan and clean on the Clean page, one startup entry
// switched off, the add dialog opened and closed, on a fixture home.
#include "app/shell/application.h"
#include "app/shell/mainwindow.h"
#include "app/shell/menupage.h"
#include "app/services/stylemanager.h"
#include "pages/clean/cleanpage.h"
#include "pages/startup/startuppage.h"
#include "standinprocess.h"
#include "widgets/menuitemview.h"

#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include "junkfixture.h"
#include "testfiles.h"

namespace {

constexpr int jobTimeoutMs = 30000;
// The menu's entries, top to bottom.
constexpr int cleanIndex = 1;
constexpr int startupIndex = 3;
// More than every control of a page and the menu together: a Tab chain that
// never reaches its target is a fault, not a slow walk.
constexpr int maxTabs = 80;

QWidget *focused()
{
    return QApplication::focusWidget();
}

void press(Qt::Key key)
{
    QWidget *target = focused();
    QVERIFY2(target, "nothing has the keyboard focus");
    QTest::keyClick(target, key);
}

bool isChosen(const MenuItemView *entry)
{
    return entry->textLabel()->property("checked").toBool();
}

QString describe(const QWidget *widget)
{
    return widget ? QStringLiteral("%1 \"%2\"").arg(widget->metaObject()->className(), widget->objectName())
                  : QStringLiteral("nothing");
}

} // namespace

class TestKeyboardFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void scanCleanSwitchAndAddDialogByKeysAlone();

private:
    bool tabTo(const std::function<bool(QWidget *)> &wanted);
    void chooseEntry(int index);
    int page() const { return m_window->pageStack()->currentIndex(); }

    QString m_home;
    QString m_system;
    QString m_autostart;
    std::unique_ptr<StandInProcess> m_launcher;
    std::unique_ptr<MainWindow> m_window;
};

void TestKeyboardFlow::initTestCase()
{
    const QString testRoot = qEnvironmentVariable("TIDVARN_TEST_ROOT");
    m_system = useTestJunkFolders(testRoot);
    m_home = QDir::homePath();
    m_autostart = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart";
    QVERIFY(m_autostart.startsWith(testRoot));

    m_launcher = std::make_unique<StandInProcess>();
    QVERIFY(
        m_launcher->start({"--launcher", "--launcher-dir", TIDVARN_SOURCE_DIR "/tests/fixtures/launcher/applications"},
                          QStringLiteral("com.deepin.dde.daemon.Launcher")));
}

void TestKeyboardFlow::cleanup()
{
    m_window.reset();
}

// Presses Tab until the focus is on a wanted widget; false after going round
// without finding one.
bool TestKeyboardFlow::tabTo(const std::function<bool(QWidget *)> &wanted)
{
    QStringList walked;
    for (int i = 0; i < maxTabs; ++i) {
        if (focused() && wanted(focused()))
            return true;
        walked << describe(focused());
        QTest::keyClick(focused() ? focused() : m_window.get(), Qt::Key_Tab);
    }
    qWarning().noquote() << "Tab went through:" << walked.join(QStringLiteral(", "));
    return false;
}

// From a focused menu entry the arrow keys walk the menu and show each page.
void TestKeyboardFlow::chooseEntry(int index)
{
    QVERIFY(tabTo([](QWidget *widget) { return qobject_cast<MenuItemView *>(widget); }));
    for (int i = 0; i < 4 && page() != index; ++i)
        press(page() < index ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(page(), index);
    QVERIFY(isChosen(qobject_cast<MenuItemView *>(focused())));
}

void TestKeyboardFlow::scanCleanSwitchAndAddDialogByKeysAlone()
{
    writeFile(m_home + "/.cache/deepin/covers.db", QByteArray(4000, 'c'));
    writeFile(m_system + "/log/syslog.1", QByteArray(3000, 'l'));
    writeFile(m_autostart + "/chat.desktop", "[Desktop Entry]\nType=Application\nName=Chat\nExec=/usr/bin/chat\n");

    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The window selects its Home entry by itself, shortly after it is built.
    const auto entries = m_window->menuPage()->findChildren<MenuItemView *>();
    QTRY_VERIFY(std::any_of(entries.begin(), entries.end(), [](MenuItemView *entry) { return isChosen(entry); }));

    // Clean: Space starts the scan, Enter the clean, on the one main button.
    chooseEntry(cleanIndex);
    CleanPage *clean = m_window->cleanPage();
    auto *mainButton = clean->findChild<QPushButton *>(QStringLiteral("scanAction"));
    QVERIFY(tabTo([&](QWidget *widget) { return widget == mainButton; }));
    press(Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(clean->state(), int(CleanPage::Scanned), jobTimeoutMs);
    QVERIFY(QFile::exists(m_home + "/.cache/deepin/covers.db"));
    QVERIFY(tabTo([&](QWidget *widget) { return widget == mainButton; }));
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(clean->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QVERIFY(!QFile::exists(m_home + "/.cache/deepin"));
    QVERIFY(!QFile::exists(m_system + "/log/syslog.1"));

    // Startup: Space on the entry's switch turns it off in its file.
    chooseEntry(startupIndex);
    QCheckBox *entrySwitch = nullptr;
    QTRY_VERIFY((entrySwitch = m_window->startupPage()->findChild<QCheckBox *>(QStringLiteral("checkStartup"))));
    QVERIFY(entrySwitch->isChecked());
    QVERIFY(tabTo([&](QWidget *widget) { return widget == entrySwitch; }));
    press(Qt::Key_Space);
    QTRY_VERIFY(readAll(m_autostart + "/chat.desktop").contains("\nHidden=true"));
    // The add button below the list comes after the list's rows.
    press(Qt::Key_Tab);
    QCOMPARE(focused(), m_window->startupPage()->findChild<QPushButton *>(QStringLiteral("btnAddStartupApp")));

    // The add dialog: Enter opens it, the search field takes the keyboard,
    // Esc closes it from the list as from the field.
    auto *add = m_window->startupPage()->findChild<QPushButton *>(QStringLiteral("btnAddStartupApp"));
    for (int round = 0; round < 2; ++round) {
        QVERIFY(tabTo([&](QWidget *widget) { return widget == add; }));
        press(Qt::Key_Return);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<QDialog *>(QStringLiteral("AppListDialog"))) && dialog->isVisible());
        QTRY_COMPARE(focused(), dialog->findChild<QLineEdit *>(QStringLiteral("txtAppSearch")));
        auto *apps = dialog->findChild<QListWidget *>(QStringLiteral("appListWidget"));
        QTRY_VERIFY(apps->count() > 0);
        if (round == 1) {
            press(Qt::Key_Tab);
            QCOMPARE(focused(), apps);
        }
        press(Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(QDir(m_autostart).entryList(QDir::Files), QStringList{QStringLiteral("chat.desktop")});
        // What the window manager does when a dialog goes: the keyboard is
        // back in the window (the virtual display has no window manager).
        QApplication::setActiveWindow(m_window.get());
    }
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    TestKeyboardFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboardflow.moc"
