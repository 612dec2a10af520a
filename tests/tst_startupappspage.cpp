// SPDX-License-Identifier: GPL-3.0-or-later
// The startup apps page on a private configuration folder, with the add
// dialog against our launcher stand-in and the start manager's signal.
#include "app/services/stylemanager.h"
#include "core/autostart/desktopfile.h"
#include "pages/startup/applistdialog.h"
#include "pages/startup/iconthemeindex.h"
#include "pages/startup/startupapp.h"
#include "pages/startup/startupappspage.h"
#include "standinprocess.h"
#include "widgets/elidedlabel.h"
#include "widgets/resourceloader.h"

#include <DApplication>
#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextCodec>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <sys/stat.h>

#include "testfiles.h"
#include "testprocess.h"

namespace {

// TIDVARN_SOURCE_DIR is the source tree. copyFixture takes its files from the startup subfolder
// here.
const QString fixtures = QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures");

// Answers the message boxes that open, in order: records each one as
// "title|text|buttons" and presses the button named by the next answer
// (the first button when no answer is left).
class MessageBoxes : public QObject
{
public:
    // answers are used in order, one per message box.
    explicit MessageBoxes(QStringList answers = {})
        : m_answers(std::move(answers))
    {
        // Polls every 50 ms. dropFile sends its events synchronously, so any box opens in a nested
        // modal loop, and these timer events answer it from inside that loop.
        startTimer(50);
    }
    // One "title|text|buttons" record per box, in the order the boxes opened.
    QStringList seen;

protected:
    void timerEvent(QTimerEvent *) override
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box that is still open after its button was clicked is not recorded twice. QPointer
        // turns a deleted box into null, so a new box at the same address still counts as new.
        if (!box || box == m_last)
            return;
        m_last = box;
        QStringList names;
        for (QAbstractButton *button : box->buttons())
            names << button->text();
        // Sorting makes the record independent of the platform's button order, such as "取消,替换".
        names.sort();
        seen << box->windowTitle() + '|' + box->text() + '|' + names.join(',');
        // Box text is plain, so a file name dropped onto the page cannot inject markup.
        QVERIFY(box->textFormat() == Qt::PlainText);
        // For example, with answers {"替换"}, the first box gets that button and any later box gets
        // its first button in sorted order.
        const QString answer = m_answers.isEmpty() ? names.constFirst() : m_answers.takeFirst();
        for (QAbstractButton *button : box->buttons()) {
            // Buttons are matched by their exact text.
            if (button->text() == answer)
                button->click();
        }
    }

private:
    QStringList m_answers;
    // The last box seen.
    QPointer<QMessageBox> m_last;
};

QByteArray entry(const QByteArray &name, const QByteArray &extra = QByteArray())
{
    // A minimal application entry. extra goes after Exec, so entry("A", "Icon=x\n") ends with
    // "Exec=/usr/bin/true\nIcon=x\n".
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/true\n" + extra;
}

} // namespace

// Every case prepares files first and calls createPage afterwards, because the page reads its
// folders when it is built. init empties the folders before each case, and cleanup deletes the
// page after it.
class TestStartupAppsPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyFolderShowsTheEmptyView();
    void listsNamedEntriesSortedIgnoringCase();
    void namesAreShownAsPlainText();
    void longNamesAreElidedInTheMiddle();
    void namesLineUpWithOrWithoutIcon();
    void iconsAreReadSafely_data();
    void iconsAreReadSafely();
    void iconThemeIndexOrder();
    void switchChangesOnlyHiddenAndKeepsTheList();
    void switchThatCannotWriteKeepsItsState();
    void systemEntriesAreSwitchedThroughAUserFile();
    void deletingUserEntryBringsSystemEntryBack();
    void deleteRemovesTheFileAndReloads();
    void drop_data();
    void drop();
    void addOverAnExistingEntryAsks_data();
    void addOverAnExistingEntryAsks();
    void failedAddIsReported();
    void dialogListsLauncherAppsAndAddsThePickedOne();
    void dialogWithoutLauncherReadsApplicationFolders();
    void dialogWithoutLauncherOrApplicationsSaysSo();
    void dialogOfHungLauncherShowsTheEmptyView();
    void dialogSearchFiltersAsOneTypes();
    void dialogTakesTheKeyboard();
    void followsOtherProgramsWithoutStartManager();
    void startManagerSignalReloads();

private:
    void createPage();
    void copyFixture(const char *name);
    // The page's list, found by its object name.
    QListWidget *list() const { return m_page->findChild<QListWidget *>("listWidgetStartup"); }
    // The row widget of list item i.
    StartupApp *row(int i) const { return qobject_cast<StartupApp *>(list()->itemWidget(list()->item(i))); }
    // The name label's text for row i.
    QString rowName(int i) const { return row(i)->findChild<QLabel *>("lblStartupAppName")->text(); }
    // The on/off switch of row i.
    QCheckBox *rowSwitch(int i) const { return row(i)->findChild<QCheckBox *>("checkStartup"); }
    void dropFile(const QString &path);

    // The user's autostart folder, under the test's configuration location.
    QString m_autostart;
    // The test's system autostart folder, built from XDG_CONFIG_DIRS.
    QString m_systemAutostart;
    // Built by createPage and deleted in cleanup.
    StartupAppsPage *m_page = nullptr;
};

void TestStartupAppsPage::init()
{
    m_autostart = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart";
    // The folder is checked to be under the test's root before the removal below.
    QVERIFY(m_autostart.startsWith(qEnvironmentVariable("TIDVARN_TEST_ROOT")));
    QDir(m_autostart).removeRecursively();
    // The test's own system folder, never the machine's /etc/xdg.
    m_systemAutostart = qEnvironmentVariable("XDG_CONFIG_DIRS") + "/autostart";
    QVERIFY(m_systemAutostart.startsWith(qEnvironmentVariable("TIDVARN_TEST_ROOT")));
    QDir(m_systemAutostart).removeRecursively();
    // The source folder of the drop tests is emptied too, so files made by one row do not affect
    // the next.
    QDir(QDir::temp().filePath("drops")).removeRecursively();
}

void TestStartupAppsPage::createPage()
{
    m_page = new StartupAppsPage;
    m_page->resize(700, 560);
    // The page is shown and exposed so that layout, elision and painting happen for real.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestStartupAppsPage::cleanup()
{
    delete m_page;
    // Reset so that a case which never builds a page does not delete it twice.
    m_page = nullptr;
}

void TestStartupAppsPage::copyFixture(const char *name)
{
    // The folder may not exist after init. QFile::copy refuses to overwrite an existing target.
    QDir().mkpath(m_autostart);
    QVERIFY(QFile::copy(fixtures + "/startup/" + name, m_autostart + '/' + name));
}

void TestStartupAppsPage::emptyFolderShowsTheEmptyView()
{
    createPage();
    // The page creates the user's folder even when it had none.
    QVERIFY(QFileInfo(m_autostart).isDir());
    QVERIFY(m_page->findChild<QWidget *>("notFoundWidget")->isVisible());
    QVERIFY(!m_page->findChild<QWidget *>("ctFrame")->isVisible());
    QCOMPARE(m_page->findChild<QLabel *>("lblEmptyText")->text(), QStringLiteral("没有发现开机启动应用"));
    QVERIFY(m_page->findChild<QPushButton *>("emptyAddStartup")->isVisible());
}

void TestStartupAppsPage::listsNamedEntriesSortedIgnoringCase()
{
    for (const char *name : {"editor.desktop", "Backup.desktop", "nameless.desktop", "chat.desktop"})
        copyFixture(name);
    // Entries that must neither block nor be read.
    QCOMPARE(mkfifo(QFile::encodeName(m_autostart + "/fifo.desktop").constData(), 0644), 0);
    QVERIFY(QFile::link("/dev/zero", m_autostart + "/zero.desktop"));
    createPage();
    // Four copied entries and two special files give three rows. The fixture without a name is
    // left out.
    QCOMPARE(list()->count(), 3);
    // Sorting ignores case, so "backup agent" comes before "Chat". Plain code order would put 'C'
    // (0x43) before 'b' (0x62).
    QCOMPARE(rowName(0), QStringLiteral("backup agent"));
    QCOMPARE(rowName(1), QStringLiteral("Chat"));
    QCOMPARE(rowName(2), QStringLiteral("文本编辑器"));
    // Each switch shows whether the entry will start, as read from its file.
    QVERIFY(!row(0)->findChild<QCheckBox *>("checkStartup")->isChecked());
    QVERIFY(row(1)->findChild<QCheckBox *>("checkStartup")->isChecked());
    // An entry left out of the list is still left on disk.
    QVERIFY(QFile::exists(m_autostart + "/nameless.desktop"));
    QVERIFY(m_page->findChild<QWidget *>("ctFrame")->isVisible());
    QVERIFY(!m_page->findChild<QWidget *>("notFoundWidget")->isVisible());
}

void TestStartupAppsPage::namesAreShownAsPlainText()
{
    writeFile(m_autostart + "/html.desktop", entry("<img src=\"/dev/zero\"><b>bold</b>"));
    createPage();
    auto *label = row(0)->findChild<QLabel *>("lblStartupAppName");
    // The label must not parse the name as rich text, or it would try to load an image from
    // /dev/zero.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The markup appears literally as the name.
    QCOMPARE(label->text(), QStringLiteral("<img src=\"/dev/zero\"><b>bold</b>"));
}

// A name too long for the row loses its middle, keeps both ends, and shows
// whole (as plain text) in the tool tip; the switch stays inside the row.
void TestStartupAppsPage::longNamesAreElidedInTheMiddle()
{
    // The name is long enough to need eliding and carries markup that must stay literal.
    const QString name = QStringLiteral("Start<b>") + QString(40, QChar(0x957f)) + QStringLiteral("</b>End");
    writeFile(m_autostart + "/long.desktop", entry(name.toUtf8()));
    writeFile(m_autostart + "/short.desktop", entry("Short"));
    createPage();
    // The label must be an ElidedLabel, so the cast is checked.
    auto *label = qobject_cast<ElidedLabel *>(row(0)->findChild<QLabel *>("lblStartupAppName"));
    QVERIFY(label);
    // text() keeps the whole name. shownText() is what is actually painted.
    QCOMPARE(label->text(), name);
    const QString shown = label->shownText();
    QVERIFY2(shown.startsWith(QStringLiteral("Start")) && shown.endsWith(QStringLiteral("End")), qPrintable(shown));
    // The painted text contains an ellipsis.
    QVERIFY(shown.contains(QChar(0x2026)));
    QVERIFY(shown.size() < name.size());
    QVERIFY(rowSwitch(0)->isVisible());
    // Eliding leaves room for the switch inside the row.
    QVERIFY(rowSwitch(0)->geometry().right() <= row(0)->width());

    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QTextDocument tip;
    // QToolTip may render its text as rich text, so it is read back through a QTextDocument. The
    // markup must survive as literal characters.
    tip.setHtml(QToolTip::text());
    QCOMPARE(tip.toPlainText(), name);
    // Hidden again so the tool tip does not carry over into later checks.
    QToolTip::hideText();

    auto *shortLabel = qobject_cast<ElidedLabel *>(row(1)->findChild<QLabel *>("lblStartupAppName"));
    // A name that fits is not elided and is painted whole.
    QVERIFY(!shortLabel->isElided());
    QCOMPARE(shortLabel->shownText(), QStringLiteral("Short"));
}

// An icon that names nothing and no icon at all both give the placeholder,
// so the names form one column.
void TestStartupAppsPage::namesLineUpWithOrWithoutIcon()
{
    // An icon name that matches nothing, no icon line at all, and a missing absolute file should
    // all end up with the same placeholder.
    writeFile(m_autostart + "/a.desktop", entry("A", "Icon=no-such-icon-anywhere\n"));
    writeFile(m_autostart + "/b.desktop", entry("B"));
    writeFile(m_autostart + "/c.desktop", entry("C", "Icon=/no/such/file.png\n"));
    createPage();
    QCOMPARE(list()->count(), 3);
    // The placeholder is built the same way as in the page, scaled to 20 by 20 keeping its aspect,
    // so the images can be compared.
    const QImage placeholder = QPixmap(QStringLiteral(":/resources/app.png"))
                                   .scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                   .toImage();
    for (int i = 0; i < 3; ++i) {
        const QPixmap icon = row(i)->findChild<QLabel *>("lblStartupAppIcon")->pixmap(Qt::ReturnByValue);
        QCOMPARE(icon.toImage(), placeholder);
        // Every name label starts at the same x as the first, so the names form one column.
        QCOMPARE(row(i)->findChild<QLabel *>("lblStartupAppName")->x(),
                 row(0)->findChild<QLabel *>("lblStartupAppName")->x());
    }
}

// Icons other programs name. A theme name is found by listing the theme
// folders and read only as a regular file; a name with a '/' names no icon.
// The page is built and painted without blocking on a FIFO or reading a
// device, and those rows show the placeholder.
void TestStartupAppsPage::iconsAreReadSafely_data()
{
    // The Icon value written into the entry. Empty means use the file's absolute path.
    QTest::addColumn<QString>("icon");
    // Where the icon file goes, relative to home.
    QTest::addColumn<QString>("file");
    // What is put there: a PNG, an SVG, a FIFO or a link to /dev/zero ("zero").
    QTest::addColumn<QString>("kind");
    // Whether the row must show the placeholder instead of a red icon.
    QTest::addColumn<bool>("placeholder");
    const QString apps = "/.local/share/icons/hicolor/48x48/apps/";
    QTest::newRow("PNG by theme name") << "good-icon" << apps + "good-icon.png"
                                       << "png" << false;
    QTest::newRow("SVG by theme name") << "vector-icon"
                                       << "/.local/share/icons/hicolor/scalable/apps/vector-icon.svg"
                                       << "svg" << false;
    // A name that already has its suffix is still found in the theme folders.
    QTest::newRow("old pixmap name with its suffix") << "old-icon.png"
                                                     << "/.local/share/icons/hicolor/32x32/apps/old-icon.png"
                                                     << "png" << false;
    QTest::newRow("PNG by absolute path") << ""
                                          << "/pictures/plain.png"
                                          << "png" << false;
    QTest::newRow("FIFO by theme name") << "fifo-icon" << apps + "fifo-icon.png"
                                        << "fifo" << true;
    // Qt joins the name onto the theme folders: apps/../../../../x.png.
    QTest::newRow("FIFO by ../") << "../../../../fifo-up"
                                 << "/.local/share/fifo-up.png"
                                 << "fifo" << true;
    // Even a real PNG reached with "../" gives the placeholder, because a name containing '/'
    // names no icon.
    QTest::newRow("PNG by ../") << "../../../../png-up"
                                << "/.local/share/png-up.png"
                                << "png" << true;
    QTest::newRow("FIFO by absolute path") << ""
                                           << "/pictures/fifo.png"
                                           << "fifo" << true;
    QTest::newRow("link to a device by theme name") << "zero-icon" << apps + "zero-icon.png"
                                                    << "zero" << true;
    QTest::newRow("link to a device by absolute path") << ""
                                                       << "/pictures/zero.png"
                                                       << "zero" << true;
}

void TestStartupAppsPage::iconsAreReadSafely()
{
    QFETCH(QString, icon);
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(bool, placeholder);
    const QString home = QDir::homePath();
    // Home is checked to be under the test's root before the removals below.
    QVERIFY(home.startsWith(qEnvironmentVariable("TIDVARN_TEST_ROOT")));
    QDir(home + "/.local/share").removeRecursively();
    QDir(home + "/pictures").removeRecursively();
    const QString path = home + file;
    // The folders that will hold the file are created first.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The theme's folders exist, so that a name with "../" joined onto
    // them leads somewhere.
    QVERIFY(QDir().mkpath(home + "/.local/share/icons/hicolor/48x48/apps"));
    if (kind == "png") {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // A red 48 by 48 PNG.
        QVERIFY(image.save(path, "PNG"));
    } else if (kind == "svg") {
        // A red 16 by 16 SVG.
        writeFile(path, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                        "<rect width=\"16\" height=\"16\" fill=\"red\"/></svg>");
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else {
        QVERIFY(QFile::link("/dev/zero", path));
    }
    if (icon.isEmpty())
        icon = path;
    writeFile(m_autostart + "/hostile.desktop", entry("Hostile", "Icon=" + icon.toUtf8() + "\n"));
    createPage();
    QCOMPARE(list()->count(), 1);
    // grab paints the whole page. An icon read that blocked on the FIFO would hang the test here.
    const QImage painted = m_page->grab().toImage();
    QVERIFY(!painted.isNull());

    const QImage shown = row(0)->findChild<QLabel *>("lblStartupAppIcon")->pixmap(Qt::ReturnByValue).toImage();
    const QImage expected = QPixmap(QStringLiteral(":/resources/app.png"))
                                .scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .toImage();
    // The icon must be the placeholder exactly when the row expects it.
    QCOMPARE(shown == expected, placeholder);
    if (!placeholder)
        QCOMPARE(QColor(shown.pixel(10, 10)), QColor(Qt::red));
}

// Where a theme name is looked for: the theme, then the theme it inherits,
// then hicolor and the pixmaps; in each, the size nearest above 64 pixels
// first, then scalable, then smaller, symbolic last; of equal sizes the
// user's folder first.
void TestStartupAppsPage::iconThemeIndexOrder()
{
    const QString root = qEnvironmentVariable("TIDVARN_TEST_ROOT") + "/icon-order";
    QDir(root).removeRecursively();
    const QString user = root + "/home/icons";
    const QString system = root + "/system/icons";
    // The index looks in the data folders these variables name. The scope guard below unsets them
    // again even if a check returns early.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/home"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + "/system"));
    const auto restore = qScopeGuard([] {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
    });
    // Child inherits from Parent and from "/etc". The expected lists below contain nothing from
    // the second.
    writeFile(system + "/Child/index.theme", "[Icon Theme]\nName=Child\nInherits=Parent,/etc\n");
    // The files mix sizes, the user and system folders, symbolic icons, the pixmaps folder and a
    // .txt file. The .txt file never appears in a result.
    const QStringList files{system + "/Child/16x16/apps/app.png",    system + "/Child/scalable/apps/app.svg",
                            system + "/Child/symbolic/apps/app.svg", system + "/Child/128x128/apps/app.png",
                            user + "/Child/128x128/apps/app.xpm",    system + "/Child/apps/96/app.png",
                            system + "/Parent/48x48/apps/app.png",   system + "/Parent/48x48/apps/parent-only.png",
                            system + "/hicolor/48x48/apps/app.png",  root + "/system/pixmaps/app.png",
                            system + "/Child/48x48/apps/app.txt"};
    for (const QString &file : files)
        writeFile(file, "x");
    // The index is built from the folders as they are at this moment.
    IconThemeIndex::refresh("Child");
    // 96 comes before 128 because it is nearer above 64. The user's 128 comes before the system's
    // 128. Then come scalable, 16, symbolic, then Parent, hicolor and the pixmaps, in that order.
    QCOMPARE(IconThemeIndex::files("app", "Child"),
             (QStringList{system + "/Child/apps/96/app.png", user + "/Child/128x128/apps/app.xpm",
                          system + "/Child/128x128/apps/app.png", system + "/Child/scalable/apps/app.svg",
                          system + "/Child/16x16/apps/app.png", system + "/Child/symbolic/apps/app.svg",
                          system + "/Parent/48x48/apps/app.png", system + "/hicolor/48x48/apps/app.png",
                          root + "/system/pixmaps/app.png"}));
    // A name that only the inherited theme has is still found.
    QCOMPARE(IconThemeIndex::files("parent-only", "Child"), QStringList{system + "/Parent/48x48/apps/parent-only.png"});
    // A name given with its suffix matches only files of that exact name, and only those of
    // hicolor and the pixmaps.
    QCOMPARE(IconThemeIndex::files("app.png", "hicolor"),
             (QStringList{system + "/hicolor/48x48/apps/app.png", root + "/system/pixmaps/app.png"}));
    // A path, a bare dot, dot-dot or an empty name find nothing.
    for (const char *name : {"../Child/48x48/apps/app", "/app", ".", "..", ""})
        QVERIFY2(IconThemeIndex::files(name, "Child").isEmpty(), name);

    // An icon installed later is found once the folders are looked at again.
    writeFile(system + "/Parent/48x48/apps/new.png", "x");
    // Without this second refresh, the index would not know the new file.
    IconThemeIndex::refresh("Child");
    QCOMPARE(IconThemeIndex::files("new", "Child"), QStringList{system + "/Parent/48x48/apps/new.png"});
}

// A switch writes only the "Hidden" line, and the list stays as it is: the
// same rows, scrolled where the user left it, although the folder watch and
// the start manager both see the write. A change by another program still
// rebuilds the list.
void TestStartupAppsPage::switchChangesOnlyHiddenAndKeepsTheList()
{
    StandInProcess startManager;
    QVERIFY(startManager.start({"--startmanager"}, QStringLiteral("com.deepin.SessionManager")));
    copyFixture("editor.desktop");
    // Thirty more entries make the list long enough to scroll. The numbers are padded to two
    // digits in the file names.
    for (int i = 0; i < 30; ++i)
        writeFile(m_autostart + QStringLiteral("/z%1.desktop").arg(i, 2, 10, QLatin1Char('0')),
                  entry("Z " + QByteArray::number(i)));
    createPage();
    QCOMPARE(list()->count(), 31);
    // The editor fixture is expected as the first row among these 31.
    QCOMPARE(rowName(0), QStringLiteral("文本编辑器"));

    const QByteArray original = readAll(m_autostart + "/editor.desktop");
    QCheckBox *toggle = rowSwitch(0);
    QVERIFY(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    QVERIFY(!toggle->isChecked());
    // The file must be byte for byte the original with only "Hidden=true" inserted after the Icon
    // line. No other line may be rewritten or reordered.
    QCOMPARE(
        readAll(m_autostart + "/editor.desktop"),
        QByteArray(original).replace("Icon=accessories-text-editor\n", "Icon=accessories-text-editor\nHidden=true\n"));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    // Switching back on writes "Hidden=false" in the same place instead of removing the line.
    QCOMPARE(
        readAll(m_autostart + "/editor.desktop"),
        QByteArray(original).replace("Icon=accessories-text-editor\n", "Icon=accessories-text-editor\nHidden=false\n"));

    QScrollBar *scroll = list()->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    // The list is scrolled to the middle before switching, so that a rebuild would show up as a
    // scroll change.
    scroll->setValue(scroll->maximum() / 2);
    const int position = scroll->value();
    // The row under the viewport's centre is the one switched.
    const int middle = list()->row(list()->itemAt(list()->viewport()->rect().center()));
    // A QPointer turns null if the row widget is deleted, which is how a rebuild is detected.
    QPointer<StartupApp> switched = row(middle);
    QCheckBox *middleSwitch = rowSwitch(middle);
    QTest::mouseClick(middleSwitch, Qt::LeftButton, {}, QPoint(middleSwitch->width() / 2, middleSwitch->height() / 2));
    QVERIFY(!middleSwitch->isChecked());
    // The echoes of our own write: the folder watch, then the start manager.
    QTRY_VERIFY(startManager.output().contains("AutostartChanged modified"));
    // A moment longer for any reload that would still follow the echoes.
    QTest::qWait(300);
    QVERIFY(switched);
    // The same widget sits at the same index, so the list was not rebuilt.
    QCOMPARE(row(middle), switched.data());
    QCOMPARE(scroll->value(), position);

    // Another program adds an entry: the list is rebuilt, still scrolled
    // where it was.
    writeFile(m_autostart + "/aaa.desktop", entry("Added Elsewhere"));
    QTRY_COMPARE(list()->count(), 32);
    // The rebuild deleted the old row widgets. The scroll position is kept across it.
    QVERIFY(!switched);
    QCOMPARE(scroll->value(), position);
}

// A folder that cannot be written: the switch does not claim a change that
// did not happen.
void TestStartupAppsPage::switchThatCannotWriteKeepsItsState()
{
    // The test environment signals a private mount namespace through this variable. Without one, a
    // read-only bind mount cannot be made.
    if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
        QSKIP("needs a private mount namespace (root and unshare)");
    copyFixture("editor.desktop");
    createPage();
    const QString path = m_autostart + "/editor.desktop";
    const QByteArray original = readAll(path);
    MountGuard mounts;
    // The folder becomes read-only after the page was built, so the write fails only at click
    // time.
    QVERIFY(mounts.bindReadOnly(m_autostart));

    QCheckBox *toggle = rowSwitch(0);
    QVERIFY(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    // The failed write leaves the switch on and the file untouched.
    QVERIFY(toggle->isChecked());
    QCOMPARE(readAll(path), original);
}

void TestStartupAppsPage::systemEntriesAreSwitchedThroughAUserFile()
{
    // A system entry with a comment and an action group, both of which must be copied unchanged.
    const QByteArray system = entry("System Tool", "\n# kept as it is\n[Desktop Action x]\nName=X\n");
    writeFile(m_systemAutostart + "/system-tool.desktop", system);
    // Left out of the list: the tests run with XDG_CURRENT_DESKTOP set to Deepin in main.
    writeFile(m_systemAutostart + "/kde-only.desktop", entry("KDE Only", "OnlyShowIn=KDE;\n"));
    writeFile(m_systemAutostart + "/both.desktop", entry("System Both"));
    // A user file of the same name replaces the system entry in the list.
    writeFile(m_autostart + "/both.desktop", entry("User Both"));
    writeFile(m_autostart + "/own.desktop", entry("Own"));
    createPage();

    // Five files give three rows: the KDE-only entry is left out, and the two both.desktop files
    // make one row.
    QCOMPARE(list()->count(), 3);
    QCOMPARE(rowName(0), QStringLiteral("User Both"));
    QCOMPARE(rowName(1), QStringLiteral("Own"));
    QCOMPARE(rowName(2), QStringLiteral("System Tool"));
    // The delete button wherever the user has a file of their own.
    QVERIFY(!row(0)->findChild<QPushButton *>("btnDeleteStartupApp")->isHidden());
    QVERIFY(!row(1)->findChild<QPushButton *>("btnDeleteStartupApp")->isHidden());
    QVERIFY(row(2)->findChild<QPushButton *>("btnDeleteStartupApp")->isHidden());

    QPointer<StartupApp> systemRow = row(2);
    QCheckBox *toggle = rowSwitch(2);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    QVERIFY(!toggle->isChecked());
    const QByteArray override = readAll(m_autostart + "/system-tool.desktop");
    // The override copies the system file byte for byte with only "Hidden=true" inserted after
    // Exec.
    QCOMPARE(override, QByteArray(system).replace("Exec=/usr/bin/true\n", "Exec=/usr/bin/true\nHidden=true\n"));
    // The system file itself is never written.
    QCOMPARE(readAll(m_systemAutostart + "/system-tool.desktop"), system);
    // The file that switched it off is not one of the user's own either.
    m_page->loadApps();
    QCOMPARE(rowName(2), QStringLiteral("System Tool"));
    QVERIFY(row(2)->findChild<QPushButton *>("btnDeleteStartupApp")->isHidden());
    systemRow = row(2);
    toggle = rowSwitch(2);
    QVERIFY(!toggle->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    QVERIFY(toggle->isChecked());
    // Switching back on removes the override file instead of writing "Hidden=false".
    QVERIFY(!QFileInfo::exists(m_autostart + "/system-tool.desktop"));
    QTest::qWait(300);
    // The row widget outlives the removal, so the list was not rebuilt.
    QVERIFY(systemRow);
    QCOMPARE(readAll(m_systemAutostart + "/system-tool.desktop"), system);
}

// The user's entry of the same name as a system entry is the user's to
// delete; the system entry then counts again, and has no delete button.
void TestStartupAppsPage::deletingUserEntryBringsSystemEntryBack()
{
    writeFile(m_systemAutostart + "/tool.desktop", entry("System Tool"));
    // The user's file has the same name as the system file and is switched off.
    writeFile(m_autostart + "/tool.desktop", entry("My Tool", "Hidden=true\n"));
    createPage();
    QCOMPARE(list()->count(), 1);
    QCOMPARE(rowName(0), QStringLiteral("My Tool"));
    // The user's Hidden line governs the row.
    QVERIFY(!rowSwitch(0)->isChecked());
    auto *remove = row(0)->findChild<QPushButton *>("btnDeleteStartupApp");
    QVERIFY(remove->isVisible());
    QTest::mouseClick(remove, Qt::LeftButton);
    // Only the user's file goes. The system file is left exactly as it was.
    QVERIFY(!QFileInfo::exists(m_autostart + "/tool.desktop"));
    QCOMPARE(readAll(m_systemAutostart + "/tool.desktop"), entry("System Tool"));
    // The system entry comes back through the rebuild, so it is awaited.
    QTRY_COMPARE(list()->count(), 1);
    QCOMPARE(rowName(0), QStringLiteral("System Tool"));
    // The system entry has no Hidden line, so its switch is on.
    QVERIFY(rowSwitch(0)->isChecked());
    QVERIFY(row(0)->findChild<QPushButton *>("btnDeleteStartupApp")->isHidden());
}

void TestStartupAppsPage::deleteRemovesTheFileAndReloads()
{
    copyFixture("editor.desktop");
    copyFixture("chat.desktop");
    createPage();
    QCOMPARE(list()->count(), 2);
    // Row 0 is Chat, which sorts before the editor entry.
    QTest::mouseClick(row(0)->findChild<QPushButton *>("btnDeleteStartupApp"), Qt::LeftButton);
    QVERIFY(!QFile::exists(m_autostart + "/chat.desktop"));
    // Deleting rebuilds the list at once, so no waiting is needed.
    QCOMPARE(list()->count(), 1);
    QCOMPARE(rowName(0), QStringLiteral("文本编辑器"));

    // A linked entry: the link goes, the application's own entry stays.
    const QString target = QDir::temp().filePath("linked/editor.desktop");
    // The link's target lives outside the autostart folder.
    writeFile(target, readAll(fixtures + "/startup/editor.desktop"));
    QVERIFY(QFile::remove(m_autostart + "/editor.desktop"));
    QVERIFY(QFile::link(target, m_autostart + "/editor.desktop"));
    // The swap from file to link is picked up by the folder watch, so it is awaited.
    QTRY_COMPARE(list()->count(), 1);
    QTest::mouseClick(row(0)->findChild<QPushButton *>("btnDeleteStartupApp"), Qt::LeftButton);
    QVERIFY(!QFileInfo(m_autostart + "/editor.desktop").isSymLink());
    QVERIFY(!QFileInfo::exists(m_autostart + "/editor.desktop"));
    // The target keeps its original contents.
    QCOMPARE(readAll(target), readAll(fixtures + "/startup/editor.desktop"));
    QCOMPARE(list()->count(), 0);
}

void TestStartupAppsPage::dropFile(const QString &path)
{
    QMimeData data;
    // The file under test comes first and a valid fixture second, so the expectation that only the
    // first file counts is really tested.
    data.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(fixtures + "/startup/chat.desktop")});
    // A drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop is accepted only after the drag enter has been accepted. Both events are sent
    // synchronously, so any message box opens and is answered inside sendEvent.
    QApplication::sendEvent(m_page, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_page, &drop);
}

void TestStartupAppsPage::drop_data()
{
    // The name of the dropped file.
    QTest::addColumn<QString>("fileName");
    // Whether the file gets the owner-execute bit.
    QTest::addColumn<bool>("executable");
    // The entry file name expected in the autostart folder. Empty means nothing may be written.
    QTest::addColumn<QString>("entry");
    // The expected message boxes in MessageBoxes form. Empty means no box may appear.
    QTest::addColumn<QString>("message");
    QTest::newRow("desktop entry") << "editor.desktop" << false << "editor.desktop"
                                   << "";
    QTest::newRow("script by suffix") << "start.sh" << false << "start.desktop"
                                      << "";
    // The entry's name is the file's base name lowercased with the space turned into '-', so "My
    // Game.run" gives my-game.desktop.
    QTest::newRow("run file") << "My Game.run" << false << "my-game.desktop"
                              << "";
    QTest::newRow("executable program") << "sync-tool" << true << "sync-tool.desktop"
                                        << "";
    QTest::newRow("executable desktop entry") << "x.desktop" << true << "x.desktop"
                                              << "";
    // Only the last suffix is replaced, so backup.tar.sh gives backup.tar.desktop.
    QTest::newRow("executable double suffix") << "backup.tar.sh" << true << "backup.tar.desktop"
                                              << "";
    // The same name without the execute bit is refused with a message and writes nothing.
    QTest::newRow("double suffix, not executable") << "backup.tar.sh" << false << ""
                                                   << "提示|文件backup.tar.sh不支持开机自启|确定";
    QTest::newRow("unsupported") << "notes.txt" << false << ""
                                 << "提示|文件notes.txt不支持开机自启|确定";
    // An entry by its last suffix.
    QTest::newRow("reverse-DNS desktop entry") << "org.gnome.Terminal.desktop" << false << "org.gnome.Terminal.desktop"
                                               << "";
    QTest::newRow("FIFO named as an entry") << "fifo.desktop" << false << ""
                                            << "提示|无法添加启动项fifo.desktop|确定";
    QTest::newRow("link to a device") << "zero.desktop" << false << ""
                                      << "提示|无法添加启动项zero.desktop|确定";
}

void TestStartupAppsPage::drop()
{
    QFETCH(QString, fileName);
    QFETCH(bool, executable);
    QFETCH(QString, entry);
    QFETCH(QString, message);
    createPage();

    const QString dropped = QDir::temp().filePath(QStringLiteral("drops/") + fileName);
    QDir().mkpath(QFileInfo(dropped).absolutePath());
    // The FIFO and the device link are made under .desktop names.
    if (fileName == QLatin1String("fifo.desktop"))
        QCOMPARE(mkfifo(QFile::encodeName(dropped).constData(), 0644), 0);
    else if (fileName == QLatin1String("zero.desktop"))
        QVERIFY(QFile::link("/dev/zero", dropped));
    else if (fileName.endsWith(QLatin1String(".desktop")) && !executable)
        writeFile(dropped, readAll(fixtures + "/startup/editor.desktop"));
    else
        writeFile(dropped, "#!/bin/sh\n[Desktop Entry]\nName=x\n",
                  executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                             : QFile::ReadOwner | QFile::WriteOwner);

    // Created before the drop so its timer is already running when a box opens.
    MessageBoxes boxes;
    dropFile(dropped);
    // With no box expected, nothing may have been recorded.
    QCOMPARE(boxes.seen.join('\n'), message);
    // The listing includes hidden and special files, so a stray FIFO, link or hidden file written
    // by the drop would show up.
    const QStringList written = QDir(m_autostart)
                                    .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    if (entry.isEmpty()) {
        QVERIFY2(written.isEmpty(), qPrintable(written.join(',')));
        return;
    }
    // Only the first dropped file counts.
    QCOMPARE(written, QStringList{entry});
    const QByteArray text = readAll(m_autostart + '/' + entry);
    // A new entry is written switched on.
    QVERIFY2(text.contains("Hidden=false"), text.constData());
    if (!fileName.endsWith(QLatin1String(".desktop")))
        QVERIFY2(text.contains("\nExec=") && text.contains(QFileInfo(dropped).fileName().toUtf8()), text.constData());
    // The new row arrives through the reload, so it is awaited.
    QTRY_COMPARE(list()->count(), 1);
}

// Adding never replaces an entry of the same name without asking, and
// replacing a link replaces the link, not the file it points to.
void TestStartupAppsPage::addOverAnExistingEntryAsks_data()
{
    // Whether the existing start.desktop is a link to a file elsewhere.
    QTest::addColumn<bool>("link");
    // The button pressed on the replace question.
    QTest::addColumn<QString>("answer");
    // Whether the entry must end up replaced.
    QTest::addColumn<bool>("replaced");
    QTest::newRow("kept") << false << "取消" << false;
    QTest::newRow("replaced") << false << "替换" << true;
    QTest::newRow("link kept") << true << "取消" << false;
    QTest::newRow("link replaced, its target untouched") << true << "替换" << true;
}

void TestStartupAppsPage::addOverAnExistingEntryAsks()
{
    QFETCH(bool, link);
    QFETCH(QString, answer);
    QFETCH(bool, replaced);
    const QByteArray old = entry("Old Start");
    const QString existing = m_autostart + "/start.desktop";
    const QString target = QDir::temp().filePath("elsewhere/start.desktop");
    if (link) {
        writeFile(target, old);
        QDir().mkpath(m_autostart);
        // The existing entry is a link to a file outside the autostart folder.
        QVERIFY(QFile::link(target, existing));
    } else {
        writeFile(existing, old);
    }
    createPage();

    // start.sh becomes start.desktop, which collides with the existing entry.
    const QString script = QDir::temp().filePath("drops/start.sh");
    writeFile(script, "#!/bin/sh\n");
    MessageBoxes boxes({answer});
    dropFile(script);
    // Exactly one box, asking whether to replace.
    QCOMPARE(boxes.seen, QStringList{"提示|启动项start.desktop已存在，是否替换？|取消,替换"});
    // A replaced link is a regular file afterwards. A kept link is still a link.
    QCOMPARE(QFileInfo(existing).isSymLink(), link && !replaced);
    if (replaced) {
        // The new contents are the program entry text for the script plus a final newline.
        QCOMPARE(readAll(existing), DesktopFile::programEntryText(QFileInfo(script)).toUtf8() + '\n');
        QTRY_COMPARE(rowName(0), QStringLiteral("start"));
    } else {
        QCOMPARE(readAll(existing), old);
        // The row still shows the old entry's name.
        QCOMPARE(rowName(0), QStringLiteral("Old Start"));
    }
    if (link)
        QCOMPARE(readAll(target), old);
    // No temporary or backup file is left beside the entry.
    QCOMPARE(QDir(m_autostart).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"start.desktop"});
}

void TestStartupAppsPage::failedAddIsReported()
{
    // A folder in the entry's place: the new file cannot be put there.
    QVERIFY(QDir().mkpath(m_autostart + "/start.desktop/inside"));
    createPage();
    const QString script = QDir::temp().filePath("drops/start.sh");
    writeFile(script, "#!/bin/sh\n");
    // The replace question is answered yes, so the failure comes from the write itself.
    MessageBoxes boxes({"替换"});
    dropFile(script);
    // The replace question is followed by a second box reporting the failure.
    QCOMPARE(boxes.seen, (QStringList{"提示|启动项start.desktop已存在，是否替换？|取消,替换",
                                      "提示|无法添加启动项start.desktop|确定"}));
    // The folder and its contents are left intact.
    QVERIFY(QFileInfo(m_autostart + "/start.desktop/inside").isDir());
    QCOMPARE(QDir(m_autostart).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"start.desktop"});
}

void TestStartupAppsPage::dialogListsLauncherAppsAndAddsThePickedOne()
{
    StandInProcess launcher;
    QVERIFY(launcher.start({"--launcher", "--launcher-dir", fixtures + "/launcher/applications"},
                           QStringLiteral("com.deepin.dde.daemon.Launcher")));
    createPage();
    // The add button of the empty view opens the dialog.
    QTest::mouseClick(m_page->findChild<QPushButton *>("emptyAddStartup"), Qt::LeftButton);
    AppListDialog *dialog = m_page->dialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    auto *apps = dialog->findChild<QListWidget *>("appListWidget");
    // The launcher answers asynchronously, so the list fills later.
    QTRY_VERIFY(apps->count() > 1);
    QStringList names;
    for (int i = 0; i < apps->count(); ++i)
        names << apps->item(i)->text();
    QStringList descending = names;
    std::sort(descending.begin(), descending.end(), std::greater<QString>());
    // The names are sorted in descending order of QString comparison.
    QCOMPARE(names, descending);
    QVERIFY(!names.contains(QStringLiteral("回收站")));
    QVERIFY(!names.contains(QStringLiteral("我的电脑")));

    QListWidgetItem *picked = apps->item(0);
    // Each item stores the path of its source entry.
    const QString source = picked->data(Qt::UserRole).toString();
    QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, apps->visualItemRect(picked).center());
    QTRY_VERIFY(!dialog->isVisible());
    // The copy keeps the file name of the source entry.
    const QString copy = m_autostart + '/' + QFileInfo(source).fileName();
    QTRY_VERIFY(QFile::exists(copy));
    // The copy is written switched on.
    QVERIFY(readAll(copy).contains("Hidden=false"));
    QTRY_COMPARE(list()->count(), 1);
}

// A plain desktop: no launcher on the bus. The dialog lists what the menu
// shows from the XDG applications folders: the user's entry in place of
// the system's of the same id, no NoDisplay, Hidden or other desktop's
// entry, none of the excluded names; in descending order, each with its
// icon or the shared placeholder.
void TestStartupAppsPage::dialogWithoutLauncherReadsApplicationFolders()
{
    const QString root = qEnvironmentVariable("TIDVARN_TEST_ROOT") + "/xdg-data";
    QDir(root).removeRecursively();
    const QString user = root + "/home";
    const QString system = root + "/system";
    // Only these folders are searched. The scope guard below unsets both variables on any exit
    // from the case.
    qputenv("XDG_DATA_HOME", QFile::encodeName(user));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system));
    const auto restore = qScopeGuard([] {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
    });
    const QByteArray app = "[Desktop Entry]\nType=Application\nExec=/usr/bin/true\n";
    writeFile(system + "/applications/ordinary.desktop", app + "Name=Ordinary\nIcon=ordinary-icon\n");
    writeFile(system + "/applications/no-icon.desktop", app + "Name=No Icon\n");
    writeFile(system + "/applications/no-display.desktop", app + "Name=No Display\nNoDisplay=true\n");
    writeFile(system + "/applications/hidden.desktop", app + "Name=Hidden\nHidden=true\n");
    writeFile(system + "/applications/kde.desktop", app + "Name=KDE Only\nOnlyShowIn=KDE;\n");
    writeFile(system + "/applications/trash.desktop", app + "Name=\xe5\x9b\x9e\xe6\x94\xb6\xe7\xab\x99\n");
    // A user entry with the same file name replaces this system one.
    writeFile(system + "/applications/shadowed.desktop", app + "Name=System Version\n");
    writeFile(user + "/applications/shadowed.desktop", app + "Name=User Version\n");
    writeFile(system + "/applications/fifo-icon.desktop", app + "Name=FIFO Icon\nIcon=fifo-app-icon\n");
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QVERIFY(QDir().mkpath(system + "/icons/hicolor/48x48/apps"));
    QVERIFY(image.save(system + "/icons/hicolor/48x48/apps/ordinary-icon.png", "PNG"));
    const QByteArray fifo = QFile::encodeName(system + "/icons/hicolor/48x48/apps/fifo-app-icon.png");
    // The FIFO sits where the theme lookup would find this icon. It must give the placeholder and
    // must not block.
    QCOMPARE(mkfifo(fifo.constData(), 0644), 0);

    createPage();
    QTest::mouseClick(m_page->findChild<QPushButton *>("emptyAddStartup"), Qt::LeftButton);
    AppListDialog *dialog = m_page->dialog();
    QVERIFY(dialog && dialog->isVisible());
    // The dialog fills asynchronously. isFilled tells when loading is over.
    QTRY_VERIFY(dialog->isFilled());
    auto *apps = dialog->findChild<QListWidget *>("appListWidget");
    QVERIFY(apps->isVisible());
    QStringList names;
    for (int i = 0; i < apps->count(); ++i)
        names << apps->item(i)->text();
    // Four of the nine entries remain. NoDisplay, Hidden, KDE-only, the excluded name and the
    // shadowed system entry are all left out, and the rest are sorted in descending order.
    QCOMPARE(names, (QStringList{"User Version", "Ordinary", "No Icon", "FIFO Icon"}));
    QCOMPARE(apps->item(0)->data(Qt::UserRole).toString(), user + "/applications/shadowed.desktop");
    // One placeholder for every row without a usable icon, the FIFO's too.
    QCOMPARE(apps->item(2)->icon().cacheKey(), apps->item(0)->icon().cacheKey());
    QCOMPARE(apps->item(3)->icon().cacheKey(), apps->item(0)->icon().cacheKey());
    // The dialog is painted once, so a blocking icon read would hang the test here.
    QVERIFY(!dialog->grab().isNull());
    const QImage ordinary = apps->item(1)->icon().pixmap(16, 16).toImage();
    // The themed icon is the blue PNG, sampled at its centre at 16 by 16.
    QCOMPARE(QColor(ordinary.pixel(8, 8)), QColor(Qt::blue));

    QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, apps->visualItemRect(apps->item(0)).center());
    QTRY_VERIFY(!dialog->isVisible());
    QTRY_COMPARE(list()->count(), 1);
    QCOMPARE(rowName(0), QStringLiteral("User Version"));
    // The copy is named after the user's file, which the user's entry was read from.
    QVERIFY(readAll(m_autostart + "/shadowed.desktop").contains("Hidden=false"));
}

// No launcher and no applications: the dialog says both, not just "no data".
void TestStartupAppsPage::dialogWithoutLauncherOrApplicationsSaysSo()
{
    const QString root = qEnvironmentVariable("TIDVARN_TEST_ROOT") + "/xdg-empty";
    // Only the root is created, so neither applications folder exists. No launcher is started in
    // this case.
    QVERIFY(QDir().mkpath(root));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/home"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + "/system"));
    const auto restore = qScopeGuard([] {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
    });
    createPage();
    QTest::mouseClick(m_page->findChild<QPushButton *>("emptyAddStartup"), Qt::LeftButton);
    AppListDialog *dialog = m_page->dialog();
    QTRY_VERIFY(dialog->isFilled());
    QVERIFY(dialog->findChild<QWidget *>("emptyView")->isVisible());
    QVERIFY(!dialog->findChild<QListWidget *>("appListWidget")->isVisible());
    // The text names both causes: no launcher and no applications.
    QCOMPARE(dialog->findChild<QLabel *>("label")->text(),
             QStringLiteral("启动器服务未运行，应用程序文件夹中也没有找到应用"));
}

// The launcher owns its name and never answers: the dialog opens at once,
// and shows its empty view once the bounded wait is over.
void TestStartupAppsPage::dialogOfHungLauncherShowsTheEmptyView()
{
    StandInProcess launcher;
    // The launcher owns its name but never replies.
    QVERIFY(launcher.start({"--launcher", "--hang"}, QStringLiteral("com.deepin.dde.daemon.Launcher")));
    createPage();
    QTest::mouseClick(m_page->findChild<QPushButton *>("emptyAddStartup"), Qt::LeftButton);
    AppListDialog *dialog = m_page->dialog();
    QVERIFY(dialog && dialog->isVisible());
    auto *emptyView = dialog->findChild<QWidget *>("emptyView");
    // The empty view is not shown yet while the wait is still running.
    QVERIFY(!emptyView->isVisible());
    // The wait ends within 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(emptyView->isVisible(), 10000);
    QVERIFY(!dialog->findChild<QListWidget *>("appListWidget")->isVisible());
    // A launcher that is there but does not answer is not a missing one.
    QCOMPARE(dialog->findChild<QLabel *>("label")->text(), QStringLiteral("暂无数据"));
}

// Typing filters by name as one types, keeping the order; no match shows the
// empty view.
void TestStartupAppsPage::dialogSearchFiltersAsOneTypes()
{
    StandInProcess launcher;
    QVERIFY(launcher.start({"--launcher", "--launcher-dir", fixtures + "/launcher/applications"},
                           QStringLiteral("com.deepin.dde.daemon.Launcher")));
    createPage();
    QTest::mouseClick(m_page->findChild<QPushButton *>("emptyAddStartup"), Qt::LeftButton);
    AppListDialog *dialog = m_page->dialog();
    auto *apps = dialog->findChild<QListWidget *>("appListWidget");
    QTRY_VERIFY(apps->count() > 2);
    auto *search = dialog->findChild<QLineEdit *>("txtAppSearch");
    QVERIFY(search && search->isVisible());
    auto shownNames = [apps] {
        QStringList names;
        for (int i = 0; i < apps->count(); ++i) {
            if (!apps->item(i)->isHidden())
                names << apps->item(i)->text();
        }
        return names;
    };
    const QStringList all = shownNames();
    // The first two letters of the last name, in upper case, so the filter must ignore case.
    const QString needle = all.last().left(2).toUpper();
    QStringList expected;
    // The expected rows use the same rule, case-insensitive substring matching, and keep the
    // list's order.
    for (const QString &name : all) {
        if (name.contains(needle, Qt::CaseInsensitive))
            expected << name;
    }
    // At least one row must drop out, or the filter would not be tested.
    QVERIFY(expected.size() < all.size());

    QTest::keyClicks(search, needle);
    QCOMPARE(shownNames(), expected);
    QVERIFY(apps->isVisible());

    // Appended to the needle, so the combined text matches nothing.
    QTest::keyClicks(search, QStringLiteral("zzzz-no-such-app"));
    QVERIFY(shownNames().isEmpty());
    // With no row shown, the list gives way to the empty view.
    QVERIFY(!apps->isVisible());
    QVERIFY(dialog->findChild<QWidget *>("emptyView")->isVisible());

    search->clear();
    // Clearing the field brings back every row in the original order.
    QCOMPARE(shownNames(), all);
    QVERIFY(apps->isVisible());
    QVERIFY(!dialog->findChild<QWidget *>("emptyView")->isVisible());
}

// The dialog takes the keyboard when it opens: typing goes to the search,
// Enter adds the current row, and Esc closes it from the list as from the
// search field.
void TestStartupAppsPage::dialogTakesTheKeyboard()
{
    StandInProcess launcher;
    QVERIFY(launcher.start({"--launcher", "--launcher-dir", fixtures + "/launcher/applications"},
                           QStringLiteral("com.deepin.dde.daemon.Launcher")));
    createPage();
    QTest::mouseClick(m_page->findChild<QPushButton *>("emptyAddStartup"), Qt::LeftButton);
    AppListDialog *dialog = m_page->dialog();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    auto *search = dialog->findChild<QLineEdit *>("txtAppSearch");
    auto *apps = dialog->findChild<QListWidget *>("appListWidget");
    QTRY_VERIFY(apps->count() > 1);
    // The search field takes focus once the dialog opens.
    QTRY_VERIFY(search->hasFocus());
    QTest::keyClick(search, Qt::Key_Tab);
    // Tab moves focus from the search field to the list.
    QVERIFY(apps->hasFocus());
    // Esc pressed in the list closes the dialog.
    QTest::keyClick(apps, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());

    QTest::mouseClick(m_page->findChild<QPushButton *>("emptyAddStartup"), Qt::LeftButton);
    // The page hands out a new dialog, so the pointer is fetched again.
    dialog = m_page->dialog();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    apps = dialog->findChild<QListWidget *>("appListWidget");
    QTRY_VERIFY(apps->count() > 1);
    // The list is given focus so that Return acts on the current row and not on the search field.
    apps->setFocus(Qt::TabFocusReason);
    apps->setCurrentRow(1);
    const QString source = apps->item(1)->data(Qt::UserRole).toString();
    QTest::keyClick(apps, Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    // Return adds row 1.
    QTRY_VERIFY(QFile::exists(m_autostart + '/' + QFileInfo(source).fileName()));
}

// With no start manager on the bus, the page follows what other programs
// do to the folders and the entries: an entry added, rewritten in place and
// removed, the user's folder removed and made again, and a system folder
// that appears only after the page was built.
void TestStartupAppsPage::followsOtherProgramsWithoutStartManager()
{
    // No start manager may be on the bus, so every reload here must come from the page watching
    // the file system.
    QVERIFY(
        !QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("com.deepin.SessionManager")));
    QDir(m_systemAutostart).removeRecursively();
    // The system folder's parent goes too, so the page must watch a folder higher up until they
    // are made.
    QDir(QFileInfo(m_systemAutostart).absolutePath()).removeRecursively();
    createPage();
    QCOMPARE(list()->count(), 0);
    const QString path = m_autostart + "/other.desktop";
    auto run = [](const QString &script, const QStringList &arguments) {
        // The script runs with "sh" as $0 and the arguments as $1, $2, so the quoted paths reach
        // it whole. A non-zero exit fails the case.
        QCOMPARE(QProcess::execute("sh", QStringList{"-c", script, "sh"} + arguments), 0);
    };

    run("printf '[Desktop Entry]\\nType=Application\\nName=Other\\n' > \"$1\"", {path});
    QTRY_COMPARE(list()->count(), 1);
    QCOMPARE(rowName(0), QStringLiteral("Other"));
    // The inode is recorded so the next step can prove the file was rewritten in place and not
    // replaced.
    struct stat before;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    // Rewritten in place: the same file, the folder untouched.
    run("printf '[Desktop Entry]\\nType=Application\\nName=Other Changed\\nHidden=true\\n' > \"$1\"", {path});
    struct stat after;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
    // Same inode: only the file's contents changed.
    QCOMPARE(after.st_ino, before.st_ino);
    QTRY_COMPARE(rowName(0), QStringLiteral("Other Changed"));
    // The rewritten Hidden=true turns the switch off.
    QVERIFY(!rowSwitch(0)->isChecked());
    run("rm \"$1\"", {path});
    QTRY_COMPARE(list()->count(), 0);

    // The folder itself goes and comes back with an entry in it.
    run("rm -r \"$1\" && mkdir \"$1\" && printf '[Desktop Entry]\\nName=Back\\n' > \"$1/back.desktop\"", {m_autostart});
    QTRY_COMPARE(list()->count(), 1);
    QCOMPARE(rowName(0), QStringLiteral("Back"));
    // A rewrite inside the new folder is seen too, so the watch moved to it.
    run("printf '[Desktop Entry]\\nName=Back Again\\n' > \"$1/back.desktop\"", {m_autostart});
    QTRY_COMPARE(rowName(0), QStringLiteral("Back Again"));

    // The folder a link pointed elsewhere, in one rename: only the folder
    // that holds the link sees that.
    const QString first = QDir::temp().filePath("autostart-a");
    const QString second = QDir::temp().filePath("autostart-b");
    writeFile(first + "/a.desktop", entry("Linked A"));
    writeFile(second + "/b.desktop", entry("Linked B"));
    // The folder becomes a link to the first folder.
    run("rm -r \"$1\" && ln -s \"$2\" \"$1\"", {m_autostart, first});
    QTRY_COMPARE(rowName(0), QStringLiteral("Linked A"));
    // mv -T renames the new link over the old one in one step, changing where the folder leads
    // without removing it.
    run("ln -s \"$2\" \"$1.new\" && mv -T \"$1.new\" \"$1\"", {m_autostart, second});
    QTRY_COMPARE(rowName(0), QStringLiteral("Linked B"));
    // Only the second folder's entry is listed.
    QCOMPARE(list()->count(), 1);
    // The link becomes an empty real folder again.
    run("rm \"$1\" && mkdir \"$1\"", {m_autostart});
    QTRY_COMPARE(list()->count(), 0);

    // A system folder made after the page: watched from above until then.
    run("mkdir -p \"$1\" && printf '[Desktop Entry]\\nName=System Later\\n' > \"$1/later.desktop\"",
        {m_systemAutostart});
    QTRY_COMPARE(list()->count(), 1);
    QCOMPARE(rowName(0), QStringLiteral("System Later"));
}

void TestStartupAppsPage::startManagerSignalReloads()
{
    StandInProcess startManager;
    QVERIFY(startManager.start({"--startmanager"}, QStringLiteral("com.deepin.SessionManager")));
    copyFixture("chat.desktop");
    createPage();
    QCOMPARE(rowName(0), QStringLiteral("Chat"));

    // A change inside an existing file does not touch the folder, so only
    // the start manager's signal can bring it to the page.
    QFile file(m_autostart + "/chat.desktop");
    // The file is truncated and rewritten in place.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Desktop Entry]\nType=Application\nName=Chat Plus\n");
    file.close();
    QDBusMessage emitCall = QDBusMessage::createMethodCall(
        QStringLiteral("com.deepin.SessionManager"), QStringLiteral("/com/deepin/StartManager"),
        QStringLiteral("com.deepin.StartManager"), QStringLiteral("EmitAutostartChanged"));
    // The signal's arguments: the change kind and the file's path.
    emitCall << QStringLiteral("modified") << file.fileName();
    QCOMPARE(QDBusConnection::sessionBus().call(emitCall).type(), QDBusMessage::ReplyMessage);
    // The page reloads on the signal and shows the new name.
    QTRY_COMPARE(rowName(0), QStringLiteral("Chat Plus"));
}

int main(int argc, char **argv)
{
    // A DApplication, since the page and dialog are DTK widgets.
    DApplication app(argc, argv);
    ResourceLoader::load();
    // The program's style sheet is applied, so sizes, elision and layout match the real program.
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    // Run as under a C locale: entries must still be read and written as UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    // The tests judge OnlyShowIn lines against this desktop, so the KDE-only entries are left out.
    qputenv("XDG_CURRENT_DESKTOP", "Deepin");
    TestStartupAppsPage test;
    // qExec runs every private slot, with init and cleanup around each.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupappspage.moc"
