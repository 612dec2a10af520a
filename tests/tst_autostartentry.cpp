// SPDX-License-Identifier: GPL-3.0-or-later
// Autostart entries the XDG way: the user's folder and the system folders
// of $XDG_CONFIG_DIRS, the user's file winning, system entries switched off
// and on again through a user file of the same name. Every folder here is
// the test's own; the real /etc/xdg is never read or written.
#include "core/autostart/autostartentry.h"
#include "core/autostart/desktopfile.h"

#include <QtTest>

#include <functional>

#include "testfiles.h"

namespace {

// Tests autostart entry handling against three private folders per test function: one user
// autostart folder and two system folders standing in for $XDG_CONFIG_DIRS. init() wipes and
// recreates these folders under TIDVARN_TEST_ROOT before each test or data row, so every case
// starts from empty folders. Each test writes .desktop files with writeFile. It then builds
// entries through AutostartEntry::list or the constructor that takes a user path and a system
// path, and compares the bytes left on disk through readAll. systemDirs is the only test that
// touches the process environment, and it unsets the variable again afterwards.
const QString testRoot = qEnvironmentVariable("TIDVARN_TEST_ROOT");

// Builds a minimal application entry. The extra lines go right after Exec, so their keys land in
// the [Desktop Entry] group. The trailing action group gives every file a second group, so the
// byte-for-byte comparisons also cover content after the main group.
QByteArray entry(const QByteArray &name, const QByteArray &extra = QByteArray())
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + "\n" + extra
           + "\n[Desktop Action new]\nName=New\n";
}

} // namespace

// Each private slot is one case. The three folder fields are set by init() and stay valid only
// until the next test function runs.
class TestAutostartEntry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listFollowsTheXdgRules();
    void systemDirs_data();
    void systemDirs();
    void switchOfSystemEntryWritesAndRemovesAnOverride();
    void switchOfSystemEntryOffForEveryone();
    void userCopyOfSystemEntryIsKept();
    void switchOfSystemEntryThatCannotBeWrittenChangesNothing();
    void folderStateSeesEveryChangeButOurTemporaryFiles();
    void hasUserFile_data();
    void hasUserFile();
    void systemEntryStateAsTheSessionReadsIt_data();
    void systemEntryStateAsTheSessionReadsIt();

private:
    // The user's autostart folder: a file here counts before any system file of the same name.
    QString m_user;
    // Passed to list() before m_system2, so it is searched first.
    QString m_system1;
    QString m_system2;
};

void TestAutostartEntry::init()
{
    // The folder is named after the test function and removed first, so nothing left by an earlier
    // run or by another data row of the same function counts.
    const QString dir = QDir(testRoot).filePath(QStringLiteral("case-%1").arg(QTest::currentTestFunction()));
    QDir(dir).removeRecursively();
    m_user = dir + "/home/autostart";
    m_system1 = dir + "/xdg1/autostart";
    m_system2 = dir + "/xdg2/autostart";
    // mkpath also creates the parents home/, xdg1/ and xdg2/. A failure stops the test here.
    for (const QString &folder : {m_user, m_system1, m_system2})
        QVERIFY(QDir().mkpath(folder));
}

void TestAutostartEntry::listFollowsTheXdgRules()
{
    // This entry applies everywhere, so it is listed with the same file as its path and its system
    // path.
    writeFile(m_system1 + "/system-on.desktop", entry("System On"));
    // OnlyShowIn names a desktop other than the one passed to list(), so this system entry does
    // not apply.
    writeFile(m_system1 + "/kde-only.desktop", entry("KDE Only", "OnlyShowIn=KDE;"));
    // NotShowIn names the current desktop, so this entry is left out.
    writeFile(m_system1 + "/not-here.desktop", entry("Not Here", "NotShowIn=Deepin;"));
    // The TryExec program does not exist, so this entry is left out.
    writeFile(m_system1 + "/missing-program.desktop", entry("Missing", "TryExec=/no/such/program"));
    // The first folder's entry counts, also when it does not apply.
    writeFile(m_system1 + "/shadowed.desktop", entry("Shadowed", "OnlyShowIn=KDE;"));
    // m_system1 holds the same name, so this later file is never listed, even though m_system1's
    // copy is excluded.
    writeFile(m_system2 + "/shadowed.desktop", entry("Shadowed Later"));
    writeFile(m_system2 + "/Both.desktop", entry("Both System"));
    // The user's file wins over m_system2's file of the same name. The system path is still
    // recorded behind it.
    writeFile(m_user + "/Both.desktop", entry("Both User"));
    writeFile(m_user + "/own.desktop", entry("Own"));
    // The user's file of a name whose system entry does not apply is the
    // user's own.
    writeFile(m_user + "/kde-only.desktop", entry("Mine Too"));

    // name: the file that counts | the system entry behind it
    QStringList listed;
    // The third argument is the list of current desktop names matched against OnlyShowIn and
    // NotShowIn.
    const QList<AutostartEntry> entries = AutostartEntry::list(m_user, {m_system1, m_system2}, {"Deepin"});
    for (const AutostartEntry &item : entries)
        listed << item.fileName() + ": " + item.path() + " | " + item.systemPath();
    // The entries come out sorted by file name; "Both" comes first whether case counts or not.
    // Entries without a system file end in an empty system path.
    const QStringList expected{
        "Both.desktop: " + m_user + "/Both.desktop | " + m_system2 + "/Both.desktop",
        "kde-only.desktop: " + m_user + "/kde-only.desktop | ",
        "own.desktop: " + m_user + "/own.desktop | ",
        "system-on.desktop: " + m_system1 + "/system-on.desktop | " + m_system1 + "/system-on.desktop",
    };
    QCOMPARE(listed, expected);
}

// The unset and empty rows both fall back to /etc/xdg/autostart. In the third row, the relative
// folder is dropped, the trailing slash is normalised, and the second /opt/xdg is dropped, so only
// its first position remains.
void TestAutostartEntry::systemDirs_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QStringList>("dirs");
    QTest::newRow("unset") << QByteArray() << QStringList{"/etc/xdg/autostart"};
    QTest::newRow("empty") << QByteArray("") << QStringList{"/etc/xdg/autostart"};
    QTest::newRow("relative and repeated folders left out")
        << QByteArray("/opt/xdg:relative/xdg:/usr/share/xdg/:/opt/xdg")
        << QStringList{"/opt/xdg/autostart", "/usr/share/xdg/autostart"};
}

void TestAutostartEntry::systemDirs()
{
    QFETCH(QByteArray, variable);
    QFETCH(QStringList, dirs);
    // QByteArray() is null while QByteArray("") is empty but not null. This tells the unset row
    // apart from the empty one.
    if (variable.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", variable);
    QCOMPARE(AutostartEntry::systemDirs(), dirs);
    // Unset afterwards, so no later test sees this row's value.
    qunsetenv("XDG_CONFIG_DIRS");
}

// Switching off a system entry writes a user override; switching it on again deletes that override
// and leaves no file at all in the user folder.
void TestAutostartEntry::switchOfSystemEntryWritesAndRemovesAnOverride()
{
    // A comment line and a localised Name key check that the override copies the file's other
    // lines unchanged.
    const QByteArray system = entry("System On", "# kept\nName[zh_CN]=\xe7\xb3\xbb\xe7\xbb\x9f");
    writeFile(m_system1 + "/system-on.desktop", system);
    const AutostartEntry item(m_user + "/system-on.desktop", m_system1 + "/system-on.desktop");

    QVERIFY(item.setEnabled(false));
    QByteArray override;
    // The expected override bytes are computed from the system bytes with DesktopFile::withHidden,
    // so only the Hidden value may differ.
    QVERIFY(DesktopFile::withHidden(system, true, &override));
    QCOMPARE(readAll(m_user + "/system-on.desktop"), override);
    // Once the override exists, path() resolves to the user's file.
    QCOMPARE(item.path(), m_user + "/system-on.desktop");
    QVERIFY(!DesktopFile(item.path()).isStartup());
    QCOMPARE(readAll(m_system1 + "/system-on.desktop"), system);

    QVERIFY(item.setEnabled(true));
    QVERIFY(!QFileInfo::exists(m_user + "/system-on.desktop"));
    QCOMPARE(item.path(), m_system1 + "/system-on.desktop");
    QCOMPARE(readAll(m_system1 + "/system-on.desktop"), system);
    // QDir::Hidden also lists dot files, so a leftover temporary file from the write would fail
    // this check.
    QCOMPARE(QDir(m_user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// "Hidden=true" in the system's file: off for everyone until the user's
// own file switches it on.
void TestAutostartEntry::switchOfSystemEntryOffForEveryone()
{
    // The system file itself is hidden. Switching it on must therefore write a user copy with
    // Hidden=false; deleting a file would not be enough.
    const QByteArray system = entry("Off", "Hidden=true");
    writeFile(m_system1 + "/off.desktop", system);
    const AutostartEntry item(m_user + "/off.desktop", m_system1 + "/off.desktop");
    QVERIFY(!DesktopFile(item.path()).isStartup());

    QVERIFY(item.setEnabled(true));
    QCOMPARE(readAll(m_user + "/off.desktop"), QByteArray(system).replace("Hidden=true", "Hidden=false"));
    QVERIFY(item.setEnabled(false));
    // Switching off writes Hidden=true back into the user copy, which then equals the system
    // bytes. The copy is not removed.
    QCOMPARE(readAll(m_user + "/off.desktop"), system);
    QVERIFY(item.setEnabled(true));
    QCOMPARE(readAll(m_user + "/off.desktop"), QByteArray(system).replace("Hidden=true", "Hidden=false"));
    QCOMPARE(readAll(m_system1 + "/off.desktop"), system);
}

// The user's own copy differs from the system file (another Exec line). Switching it on must edit
// that copy's Hidden value and keep the rest, not replace it with the system file.
void TestAutostartEntry::userCopyOfSystemEntryIsKept()
{
    writeFile(m_system1 + "/tool.desktop", entry("Tool"));
    const QByteArray mine = entry("Tool", "Exec=tool --quiet\nHidden=true");
    writeFile(m_user + "/tool.desktop", mine);
    const AutostartEntry item(m_user + "/tool.desktop", m_system1 + "/tool.desktop");

    QVERIFY(item.setEnabled(true));
    QCOMPARE(readAll(m_user + "/tool.desktop"), QByteArray(mine).replace("Hidden=true", "Hidden=false"));
}

// The user's config path exists as a regular file, so the autostart folder cannot be created under
// it. setEnabled must report failure and leave every file as it was.
void TestAutostartEntry::switchOfSystemEntryThatCannotBeWrittenChangesNothing()
{
    writeFile(m_system1 + "/tool.desktop", entry("Tool"));
    // The user's configuration folder is a file: nothing can be made there.
    const QString blocked = QFileInfo(m_user).absolutePath() + "/blocked";
    writeFile(blocked, "not a folder");
    const AutostartEntry item(blocked + "/autostart/tool.desktop", m_system1 + "/tool.desktop");

    // ignoreMessage also fails the test if no warning starting with "Cannot write" is printed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write"));
    QVERIFY(!item.setEnabled(false));
    QCOMPARE(readAll(blocked), QByteArray("not a folder"));
    QCOMPARE(readAll(m_system1 + "/tool.desktop"), entry("Tool"));
    // Nothing was written, so path() still resolves to the system entry, which starts.
    QVERIFY(DesktopFile(item.path()).isStartup());
}

// folderState condenses the given folders into bytes that change with any added, edited or removed
// .desktop file, including one reached through a link. Files named like the .tidvarn- temporary
// files and non-.desktop files do not change it.
void TestAutostartEntry::folderStateSeesEveryChangeButOurTemporaryFiles()
{
    const QStringList dirs{m_user, m_system1};
    writeFile(m_user + "/a.desktop", entry("A"));
    const QString target = QFileInfo(m_user).absolutePath() + "/target.desktop";
    writeFile(target, entry("Target"));
    // The link points outside both folders. The fourth change below edits only the target, so the
    // state must follow links.
    QVERIFY(QFile::link(target, m_user + "/linked.desktop"));

    QByteArray state = AutostartEntry::folderState(dirs);
    // Two calls with nothing changed in between must give equal bytes.
    QCOMPARE(AutostartEntry::folderState(dirs), state);
    writeFile(m_user + "/.tidvarn-AbC123", "temporary");
    writeFile(m_user + "/notes.txt", "not an entry");
    QCOMPARE(AutostartEntry::folderState(dirs), state);

    // The changes run in this order. The last one removes b.desktop, which the first one created.
    const std::function<void()> changes[] = {
        [&] { writeFile(m_user + "/b.desktop", entry("B")); },
        [&] { writeFile(m_system1 + "/s.desktop", entry("S")); },
        // Same size, new content: only the time tells.
        [&] { writeFile(m_user + "/a.desktop", entry("Z")); },
        [&] { writeFile(target, entry("Other")); },
        [&] { QFile::remove(m_user + "/b.desktop"); },
    };
    for (const auto &change : changes) {
        // File times come from a clock of a few milliseconds' grain.
        QTest::qSleep(20);
        // The 20 ms sleep before each change keeps the new modification time apart from the
        // previous one.
        change();
        const QByteArray now = AutostartEntry::folderState(dirs);
        QVERIFY(now != state);
        // Each change is compared with the state just before it, not with the first state.
        state = now;
    }
}

// Only the user's own file may be deleted: not the system's entry, nor the
// file that merely switched it off.
void TestAutostartEntry::hasUserFile_data()
{
    // "kind" picks how the user and system files are laid out. "userFile" is what hasUserFile()
    // must answer.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("userFile");
    QTest::newRow("system entry only") << "system" << false;
    QTest::newRow("switched off through a user file") << "override" << false;
    QTest::newRow("user's own entry") << "own" << true;
    QTest::newRow("user's entry of a system entry's name") << "shadow" << true;
    QTest::newRow("user's link to an entry elsewhere") << "link" << true;
}

void TestAutostartEntry::hasUserFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, userFile);
    const QString user = m_user + "/tool.desktop";
    QString system = m_system1 + "/tool.desktop";
    // For "own" and "link" the entry has no system file, shown by an empty system path.
    if (kind == "own" || kind == "link")
        system.clear();
    else
        writeFile(system, entry("Tool"));
    if (kind == "shadow" || kind == "own")
        writeFile(user, entry("Mine"));
    if (kind == "link") {
        writeFile(m_system2 + "/elsewhere.desktop", entry("Elsewhere"));
        // A user file that is a link to an entry in m_system2 still counts as the user's own.
        QVERIFY(QFile::link(m_system2 + "/elsewhere.desktop", user));
    }
    const AutostartEntry item(user, system);
    // The override is written by setEnabled(false) itself, so hasUserFile() must tell it apart
    // from a file the user made.
    if (kind == "override")
        QVERIFY(item.setEnabled(false));
    QCOMPARE(item.hasUserFile(), userFile);
}

// A system entry's state is what the session applies: only "true" (or "1")
// switches it off. The switch writes the value that it means.
void TestAutostartEntry::systemEntryStateAsTheSessionReadsIt_data()
{
    // Only exactly "true" or "1" switch a system entry off. The rows for TRUE, True, yes and
    // "true" with a trailing no-break space all leave it on.
    QTest::addColumn<QByteArray>("hidden");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("1") << QByteArray("1") << false;
    QTest::newRow("TRUE") << QByteArray("TRUE") << true;
    QTest::newRow("True") << QByteArray("True") << true;
    QTest::newRow("yes") << QByteArray("yes") << true;
    QTest::newRow("no-break space") << QByteArray("true\xc2\xa0") << true;
}

void TestAutostartEntry::systemEntryStateAsTheSessionReadsIt()
{
    QFETCH(QByteArray, hidden);
    QFETCH(bool, enabled);
    const QByteArray system = entry("Tool", "Hidden=" + hidden);
    writeFile(m_system1 + "/tool.desktop", system);
    // A hidden system entry is still listed, so it can be switched on from the list.
    const QList<AutostartEntry> entries = AutostartEntry::list(m_user, {m_system1}, {"Deepin"});
    QCOMPARE(entries.size(), 1);
    const AutostartEntry &item = entries.constFirst();
    QCOMPARE(DesktopFile(item.path()).isStartup(), enabled);

    QVERIFY(item.setEnabled(!enabled));
    // The user copy is the system file with its Hidden line replaced by the literal meant: for
    // example Hidden=TRUE, which counts as on, becomes Hidden=true when switched off.
    QCOMPARE(readAll(m_user + "/tool.desktop"),
             QByteArray(system).replace("Hidden=" + hidden, enabled ? "Hidden=true" : "Hidden=false"));
    QCOMPARE(DesktopFile(item.path()).isStartup(), !enabled);
    QCOMPARE(readAll(m_system1 + "/tool.desktop"), system);
}

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostartentry.moc"
