// SPDX-License-Identifier: GPL-3.0-or-later
// The menu's applications read from fixture data folders: which entries are
// shown, which id wins, the localized name, and hostile files (a FIFO, a
// device link, bytes that are not UTF-8, a huge file) that must be skipped
// without blocking.
#include "core/packages/applicationdirectory.h"

#include "testfiles.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a minimal application entry whose Exec is the lowercased name. For example, entry("Foo")
// gives Name=Foo and Exec=foo. more is appended as is, as extra keys of the same group.
QByteArray entry(const QByteArray &name, const QByteArray &more = QByteArray())
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name.toLower() + "\n" + more;
}

} // namespace

class TestApplicationDirectory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void visibleEntries_data();
    void visibleEntries();
    void userEntryHidesSystemOne();
    void subfolderIdsAndLinkLoop();
    void localizedName_data();
    void localizedName();
    void safeIconName_data();
    void safeIconName();
    void foldersFromEnvironment();

private:
    QString folder(const QString &name) const { return m_root.path() + QLatin1Char('/') + name; }
    QStringList ids(const ApplicationEntryList &entries) const;

    QTemporaryDir m_root;
};

// Runs before each test and each data row: the root is wiped and made again, so files, FIFOs and
// links from one row cannot reach the next.
void TestApplicationDirectory::init()
{
    QVERIFY(m_root.isValid());
    QDir(m_root.path()).removeRecursively();
    QDir().mkpath(m_root.path());
}

// Keeps the order visibleEntries returned, so comparing the lists also checks the order.
QStringList TestApplicationDirectory::ids(const ApplicationEntryList &entries) const
{
    QStringList result;
    for (const ApplicationEntry &e : entries)
        result << e.id;
    return result;
}

void TestApplicationDirectory::visibleEntries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");

    // Each row is one variant of foo.desktop. shown tells whether it must appear beside
    // bar.desktop, which is always valid.
    QTest::newRow("ordinary") << entry("Foo", "Icon=foo\nComment=Edits\n") << true;
    QTest::newRow("no icon") << entry("Foo") << true;
    QTest::newRow("NoDisplay") << entry("Foo", "NoDisplay=true\n") << false;
    QTest::newRow("NoDisplay false") << entry("Foo", "NoDisplay=false\n") << true;
    QTest::newRow("Hidden") << entry("Foo", "Hidden=true\n") << false;
    // The current desktops passed below are just "Deepin", so OnlyShowIn=KDE leaves it out and
    // KDE;Deepin lets it in.
    QTest::newRow("OnlyShowIn other desktop") << entry("Foo", "OnlyShowIn=KDE;\n") << false;
    QTest::newRow("OnlyShowIn ours") << entry("Foo", "OnlyShowIn=KDE;Deepin;\n") << true;
    QTest::newRow("NotShowIn ours") << entry("Foo", "NotShowIn=Deepin;\n") << false;
    QTest::newRow("TryExec missing") << entry("Foo", "TryExec=/nonexistent/foo\n") << false;
    QTest::newRow("not an application") << QByteArray("[Desktop Entry]\nType=Link\nName=Foo\nURL=x\n") << false;
    QTest::newRow("no name") << QByteArray("[Desktop Entry]\nType=Application\nExec=foo\n") << false;
    QTest::newRow("keys of another group") << QByteArray("[Other]\nType=Application\nName=Foo\n") << false;
    // Bytes that do not form UTF-8 in the name reject the whole entry rather than showing a
    // garbled name.
    QTest::newRow("not UTF-8") << entry("F\xe9\xe9") << false;
    QTest::newRow("NUL byte") << entry(QByteArray("Fo\0o", 4)) << false;
    // The Comment alone is 1024 * 1024 bytes, so the file is over one MiB and must be skipped.
    QTest::newRow("oversized") << entry("Foo", "Comment=" + QByteArray(1024 * 1024, 'x') + "\n") << false;
}

void TestApplicationDirectory::visibleEntries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    writeFile(folder("share/applications/foo.desktop"), bytes);
    // bar.desktop is always valid, so the list is never empty and its position shows the order of
    // the ids.
    writeFile(folder("share/applications/bar.desktop"), entry("Bar"));

    const ApplicationEntryList entries = ApplicationDirectory::visibleEntries("C", {folder("share/applications")},
                                                                              {"Deepin"});
    // Ids come back sorted, so bar.desktop is first and foo.desktop follows it when shown.
    QCOMPARE(ids(entries), shown ? QStringList({"bar.desktop", "foo.desktop"}) : QStringList({"bar.desktop"}));
    if (shown) {
        const ApplicationEntry &foo = entries.at(1);
        QCOMPARE(foo.name, QString("Foo"));
        QCOMPARE(foo.exec, QString("foo"));
        QCOMPARE(foo.path, folder("share/applications/foo.desktop"));
        // With no Icon key the icon name is an empty string.
        QCOMPARE(foo.iconName, QString(bytes.contains("Icon=foo") ? "foo" : ""));
    }
}

void TestApplicationDirectory::userEntryHidesSystemOne()
{
    // The user's copy renames one entry and hides another; an unreadable
    // user file (a FIFO) does not hide the system entry, and reading it
    // does not block.
    writeFile(folder("home/applications/renamed.desktop"), entry("Mine"));
    writeFile(folder("home/applications/gone.desktop"), entry("Gone", "Hidden=true\n"));
    // A FIFO has no writer here, so an entry reader that opened it in blocking mode would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(folder("home/applications/fifo.desktop")).constData(), 0644), 0);
    // A link to a device that never reaches end of file. Like the FIFO, it must be skipped and the
    // system copy used.
    QCOMPARE(::symlink("/dev/zero", QFile::encodeName(folder("home/applications/device.desktop")).constData()), 0);
    // Every name, including plain, which has no user copy, gets a system entry named "System
    // <name>".
    for (const char *name : {"renamed", "gone", "fifo", "device", "plain"})
        writeFile(folder("sys/applications/%1.desktop").arg(name), entry("System " + QByteArray(name)));

    // The user folder is listed first, so it wins for ids that occur in both folders.
    const ApplicationEntryList entries = ApplicationDirectory::visibleEntries(
        "C", {folder("home/applications"), folder("sys/applications")}, {});
    // gone.desktop is missing entirely: the user's Hidden=true copy masks the system one. fifo and
    // device fall back to their system copies.
    QCOMPARE(ids(entries), QStringList({"device.desktop", "fifo.desktop", "plain.desktop", "renamed.desktop"}));
    QCOMPARE(entries.at(0).name, QString("System device"));
    // The path shows that the system file was read in place of the FIFO.
    QCOMPARE(entries.at(1).path, folder("sys/applications/fifo.desktop"));
    QCOMPARE(entries.at(3).name, QString("Mine"));
}

void TestApplicationDirectory::subfolderIdsAndLinkLoop()
{
    // Ids of files in subfolders are their path below applications with '/' turned into '-'. For
    // example, kde4/deep/bar.desktop becomes kde4-deep-bar.desktop.
    writeFile(folder("a/applications/kde4/foo.desktop"), entry("Foo"));
    writeFile(folder("a/applications/kde4/deep/bar.desktop"), entry("Bar"));
    // Valid entry contents under a name without the .desktop suffix are still not listed.
    writeFile(folder("a/applications/kde4/readme.txt"), entry("NotAnEntry"));
    // A link back up the tree must not make the walk go round for ever.
    QCOMPARE(::symlink("..", QFile::encodeName(folder("a/applications/kde4/loop")).constData()), 0);

    const ApplicationEntryList entries = ApplicationDirectory::visibleEntries("C", {folder("a/applications")}, {});
    QCOMPARE(ids(entries), QStringList({"kde4-deep-bar.desktop", "kde4-foo.desktop"}));
}

void TestApplicationDirectory::localizedName_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");

    // Lookup order shown by the rows: de_DE matches Name[de_DE]; de_AT has no key of its own and
    // falls back to Name[de]; ".UTF-8" is dropped; sr_RS@latin matches sr@latin, which drops the
    // country and keeps the modifier.
    QTest::newRow("country") << "de_DE"
                             << "Deutschland";
    QTest::newRow("language only") << "de_AT"
                                   << "Deutsch";
    QTest::newRow("encoding ignored") << "de_DE.UTF-8"
                                      << "Deutschland";
    QTest::newRow("modifier") << "sr_RS@latin"
                              << "Latinica";
    QTest::newRow("chinese") << "zh_CN" << QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87");
    // Name[fr] exists but is empty, so fr_FR falls back to the plain Name. C has no translation at
    // all.
    QTest::newRow("no translation") << "fr_FR"
                                    << "Plain";
    QTest::newRow("C locale") << "C"
                              << "Plain";
}

void TestApplicationDirectory::localizedName()
{
    QFETCH(QString, language);
    QFETCH(QString, name);
    // One file carries every translation, so each row only changes the language asked for.
    writeFile(folder("l/applications/l.desktop"),
              entry("Plain", "Name[de_DE]=Deutschland\nName[de]=Deutsch\nName[sr@latin]=Latinica\n"
                             "Name[zh_CN]=\xe4\xb8\xad\xe6\x96\x87\nName[fr]=\n"));
    const ApplicationEntryList entries = ApplicationDirectory::visibleEntries(language, {folder("l/applications")}, {});
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().name, name);
}

void TestApplicationDirectory::safeIconName_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("kept");

    // Theme names are kept with or without a suffix. Absolute paths are kept only when they name
    // an existing regular file and contain no "..".
    QTest::newRow("theme name") << "org.example.App" << true;
    QTest::newRow("theme name with suffix") << "app.png" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("relative path") << "../../../../tmp/fifo" << false;
    QTest::newRow("absolute regular file") << folder("icons/app.png") << true;
    QTest::newRow("absolute with dot dot") << folder("icons/../icons/app.png") << false;
    QTest::newRow("absolute missing") << folder("icons/none.png") << false;
    QTest::newRow("absolute FIFO") << folder("icons/fifo.png") << false;
    // /dev/zero exists but is a device, so it is refused like the FIFO and the folder.
    QTest::newRow("absolute device") << "/dev/zero" << false;
    QTest::newRow("absolute folder") << folder("icons") << false;
}

void TestApplicationDirectory::safeIconName()
{
    QFETCH(QString, value);
    QFETCH(bool, kept);
    // Made again for each row, because init wipes the root in between.
    writeFile(folder("icons/app.png"), "png");
    QCOMPARE(::mkfifo(QFile::encodeName(folder("icons/fifo.png")).constData(), 0644), 0);
    // A refused value comes back as an empty string, not as the value.
    QCOMPARE(ApplicationDirectory::safeIconName(value), kept ? value : QString());
}

void TestApplicationDirectory::foldersFromEnvironment()
{
    // XDG_DATA_DIRS here holds a relative entry and an empty one after the last colon. Neither may
    // yield a folder.
    qputenv("XDG_DATA_HOME", folder("home").toUtf8());
    qputenv("XDG_DATA_DIRS", (folder("one") + ":relative:" + folder("two") + ":").toUtf8());
    // XDG_DATA_HOME comes first, then each absolute data folder in order, each with /applications
    // appended.
    QCOMPARE(ApplicationDirectory::applicationFolders(),
             QStringList({folder("home/applications"), folder("one/applications"), folder("two/applications")}));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    // With both variables unset, the XDG defaults apply: ~/.local/share, then /usr/local/share and
    // /usr/share.
    QCOMPARE(ApplicationDirectory::applicationFolders(),
             QStringList({QDir::homePath() + "/.local/share/applications", "/usr/local/share/applications",
                          "/usr/share/applications"}));
    // XDG_CURRENT_DESKTOP is split on ':' and keeps its order.
    qputenv("XDG_CURRENT_DESKTOP", "Deepin:GNOME");
    QCOMPARE(ApplicationDirectory::currentDesktops(), QStringList({"Deepin", "GNOME"}));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestApplicationDirectory)
#include "tst_applicationdirectory.moc"
