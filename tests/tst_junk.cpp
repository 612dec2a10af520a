// SPDX-License-Identifier: GPL-3.0-or-later
// The junk scan and clean on a fixture home and fixture system folders,
// tried the way an attacker on the same machine would: mounts and links at
// every level, swaps between the scan and the clean, odd names and deep
// trees. Every clean is checked against trees of precious files that must
// come through byte for byte, and against the bytes really gone.
#include "core/junk/filetreewalker.h"
#include "core/junk/junkcleaner.h"
#include "core/junk/junkjsonwriter.h"
#include "core/junk/junkpaths.h"
#include "core/junk/junkscanner.h"
#include "core/junk/nodeinfo.h"
#include "core/packages/packagecommands.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include "junkfixture.h"
#include "testfiles.h"
#include "testprocess.h"

#include <atomic>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Read once; initTestCase refuses to run unless HOME lies under it, and every case builds its
// folders below it.
const QString testRoot = qEnvironmentVariable("TIDVARN_TEST_ROOT");
// Used both as the user and the group id, by RunAs and by the chown calls that hand files to that
// user.
constexpr uid_t nobody = 65534;

// Cases that mount anything skip unless this variable is set, as the skip message says the
// harness's mount namespace option does.
bool mountsAllowed()
{
    return !qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS");
}

const char *const noMounts = "needs a private mount namespace: run as root through tests/run-test.sh --mount-ns";

// Sorted so a comparison with an expected list does not depend on the order the scan lists entries
// in.
QStringList names(const JunkEntryList &entries, bool removable)
{
    QStringList result;
    for (const JunkEntry &entry : entries) {
        if (entry.removable == removable)
            result << entry.fileName();
    }
    result.sort();
    return result;
}

// Only removable entries count: this is the total a preview promises a clean will free.
quint64 promisedBytes(const JunkEntryList &entries)
{
    quint64 total = 0;
    for (const JunkEntry &entry : entries)
        total += entry.removable ? entry.size : 0;
    return total;
}

// The storage of an open file, written through its descriptor.
quint64 allocatedOf(int fd)
{
    // The data is flushed first so the blocks are placed before st_blocks is read; st_blocks is
    // counted in 512-byte units, so 8 blocks give 4096 bytes. A failed fstat gives 0.
    fsync(fd);
    struct stat st;
    return fstat(fd, &st) == 0 ? quint64(st.st_blocks) * 512 : 0;
}

// lstat never follows a link, so a link counts as present whatever it points at, and a dangling
// one too.
bool exists(const QString &path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A tree of files whose every byte is remembered. Its top-level names
// ("document.txt", "photos", "deep") are also used as junk names, so that a
// clean redirected into it would find something to delete.
class PreciousTree
{
public:
    // The top-level names match junk names that other cases list, so a clean that went through a
    // link or mount into this tree would find names to remove.
    explicit PreciousTree(const QString &root)
        : m_root(root)
    {
        writeFile(root + "/document.txt", "the user's document\n");
        writeFile(root + "/photos/1.jpg", QByteArray(4096, '\x5a'));
        writeFile(root + "/photos/.hidden", "hidden but precious");
        writeFile(root + "/deep/a/b/c.dat", QByteArray(1000, '\x01'));
        // The digest is taken once, right after writing, and every later check compares against
        // it.
        m_digest = digest();
    }
    QString path() const { return m_root; }
    bool intact() const { return digest() == m_digest; }

private:
    // Both each path and its bytes are hashed, so a removed, renamed or changed file alters the
    // result; the list is sorted so iteration order does not matter. Folders, which cannot be
    // read, add only their path.
    QByteArray digest() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QStringList files;
        QDirIterator it(m_root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString &file : qAsConst(files)) {
            QFile f(file);
            hash.addData(file.toUtf8());
            if (f.open(QIODevice::ReadOnly))
                hash.addData(f.readAll());
        }
        return hash.result();
    }
    QString m_root;
    QByteArray m_digest;
};

// Takes another user's effective identity for a while.
class RunAs
{
public:
    // The group is changed first because once the user id is no longer root, changing the group
    // would be refused; m_ok is false if either call fails.
    explicit RunAs(uid_t uid)
        : m_ok(setegid(uid) == 0 && seteuid(uid) == 0)
    {
    }
    // The user goes back to root first, for the same reason: only root may then set the group
    // back.
    ~RunAs()
    {
        (void)seteuid(0);
        (void)setegid(0);
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

// Each value names one arrangement built by arrange(Attack); three of them are changed again by
// interfere between the scan and the clean.
enum class Attack {
    SelectedTmpfs,
    SelectedBindMount,
    TrashFilesBindMount,
    TrashInfoBindMount,
    CacheLinksHome,
    CacheIsHomeBindMount,
    BrowserThroughCacheLinkingHome,
    CacheLinksAncestor,
    LinkToSlashInCache,
    CacheSwappedAfterScan,
    LocalShareSwappedAfterScan,
    EntrySwappedAfterScan,
    MountsBelowSelection,
    ShareLinksDotfiles,
    LocalLinksHome,
    TrashLinksIntoHome,
};

// Arrangements for obstaclesAreNamed, each leaving one listed entry with a named obstacle.
enum class Situation {
    OwnReadOnlyAtTop,
    RootsFileAtTop,
    OwnReadOnlyFolderAtTop,
    FolderWithoutSearch,
    ImmutableAtTop,
    AppendOnlyAtTop,
    ImmutableInside,
};

// Arrangements for freedSizeIsTheBytesGone; arrange(Sizing) builds each one and returns the bytes
// a clean of ~/.cache should free.
enum class Sizing {
    Plain,
    Unwritable,
    ReadOnlyRoot,
    NestedMount,
    Links,
    HardLinkOut,
    HardLinksInside,
    Sparse,
    Locked,
};

} // namespace

class TestJunk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void cacheCategoryByPackageManager_data();
    void cacheCategoryByPackageManager();
    void logBrowserAndTrashCategories();

    void attackLeavesEverythingElse_data();
    void attackLeavesEverythingElse();
    void freedSizeIsTheBytesGone_data();
    void freedSizeIsTheBytesGone();
    void oddNamesAreListedAndRemoved();
    void treeBeyondThePathLimit();
    void lowDescriptorLimitBoundsTheHelpers_data();
    void lowDescriptorLimitBoundsTheHelpers();
    void swappedFolderCannotRedirectRemoval();
    void folderMovedAboveTheDescriptorWindowStopsTheClimb();
    void hugeSizesSaturateAndStayExact_data();
    void hugeSizesSaturateAndStayExact();
    void obstaclesAreNamed_data();
    void obstaclesAreNamed();
    void usedUpDescriptorsAreNamed();
    void browserStartedAfterTheScanKeepsItsCache_data();
    void browserStartedAfterTheScanKeepsItsCache();
    void stopLeavesTheRestUnreached();
    void homeThatIsNoAbsolutePathIsLeftAlone_data();
    void homeThatIsNoAbsolutePathIsLeftAlone();

private:
    // The one fixture builder: files, links and mounts, undone afterwards.
    void mountAt(const QStringList &arguments, const QString &where);
    // Mounts go through mountAt so MountGuard records them and cleanup unmounts them.
    void tmpfsAt(const QString &where) { mountAt({"-t", "tmpfs", "tmpfs"}, where); }
    void bindAt(const QString &from, const QString &where) { mountAt({"--bind", from}, where); }
    // Bind-mounts the folder over itself and then remounts that mount read-only, leaving the
    // folder's contents unchanged but unwritable.
    void readOnlyBindOnItself(const QString &where);
    void hardLink(const QString &from, const QString &to);
    void sparseFile(const QString &path, qint64 size);
    // chattr, undone afterwards.
    void lockFile(const QString &path, const char *attribute);
    // A file can only be bind-mounted over an existing file, so an empty one is written as the
    // mount point first.
    void bindFileAt(const QString &from, const QString &where);
    // QFile::link makes a symbolic link named by the second argument that points to the first.
    void link(const QString &target, const QString &link) { QVERIFY2(QFile::link(target, link), qPrintable(link)); }
    void arrange(Attack attack);
    void interfere(Attack attack);
    // Returns the bytes a clean of all of ~/.cache should release in that arrangement.
    quint64 arrange(Sizing sizing);

    // Per-function folder below the test root, removed and rebuilt in init.
    QString m_base;
    // The process's HOME, emptied before each case.
    QString m_home;
    QString m_cache;
    // The folder the system log, crash and package cache paths are pointed at in init.
    QString m_system;
    // A tree outside every category, which several arrangements link or mount into the home.
    QString m_outside;
    MountGuard m_mounts;
    // Paths given chattr attributes, which cleanup removes last-set first.
    QStringList m_locked;
    // Trees checked byte for byte after a clean; cleared in init.
    QList<PreciousTree> m_precious;
};

// Every case runs twice: with helper threads taking work when it pays, and
// with helpers taking every folder and entry they can.
void TestJunk::initTestCase_data()
{
    // A global data column: QtTest runs every test function once for each of these rows.
    QTest::addColumn<bool>("eagerHandoff");
    QTest::newRow("helpers when it pays") << false;
    QTest::newRow("helpers take all") << true;
}

void TestJunk::initTestCase()
{
    // A clean here runs as root in CI: refuse to work anywhere but in the
    // test's own folder.
    QVERIFY(!testRoot.isEmpty());
    // qFatal ends the whole process rather than failing one case, so no later case can run a clean
    // outside the test folder.
    if (!QDir::homePath().startsWith(testRoot))
        qFatal("HOME is not inside the test folder; refusing to run junk tests");
}

void TestJunk::init()
{
    QFETCH_GLOBAL(bool, eagerHandoff);
    FileTreeWalker::setEagerHandoffForTesting(eagerHandoff);
    // Named after the current function so each function has its own folder; it is removed first so
    // a previous row's leftovers are gone.
    m_base = QDir(testRoot).filePath(QStringLiteral("case-%1").arg(QTest::currentTestFunction()));
    QDir(m_base).removeRecursively();
    m_home = QDir::homePath();
    m_cache = m_home + "/.cache";
    // The home is emptied and recreated for every row, so each case starts from an empty home.
    QDir(m_home).removeRecursively();
    QVERIFY(QDir().mkpath(m_home));
    m_system = m_base + "/system";
    m_outside = m_base + "/outside";
    m_precious.clear();
    // The scans read these folders instead of the machine's own log, crash and package cache
    // folders.
    JunkPaths::setSystemFoldersForTesting(m_system + "/var/crash", m_system + "/var/log");
    PackageCommands::setCacheDirectoriesForTesting(m_system + "/apt/archives/", m_system + "/pacman/pkg/");
    // With no known manager the cache scan lists no package folder, as the "unknown" row of
    // cacheCategoryByPackageManager expects.
    PackageCommands::setManagerForTesting(PackageManagerKind::Unknown);
}

void TestJunk::cleanup()
{
    // The attributes must come off first: an immutable or append-only file, or a file in an
    // immutable folder, cannot be removed by removeRecursively.
    while (!m_locked.isEmpty())
        run("chattr", {"-i", "-a", m_locked.takeLast()});
    // Unmounting before the home is removed keeps removeRecursively from walking into a tmpfs or
    // into the bound outside tree.
    m_mounts.unmountAll();
    QDir(m_home).removeRecursively();
}

void TestJunk::mountAt(const QStringList &arguments, const QString &where)
{
    // The mount point has to exist before mount can use it.
    QVERIFY(QDir().mkpath(where));
    QVERIFY2(m_mounts.mount(arguments, where), qPrintable(where));
}

void TestJunk::bindFileAt(const QString &from, const QString &where)
{
    writeFile(where, QByteArray());
    QVERIFY2(m_mounts.mount({"--bind", from}, where), qPrintable(where));
}

void TestJunk::readOnlyBindOnItself(const QString &where)
{
    bindAt(where, where);
    // A bind mount cannot be made read-only in the same call; the remount with bind,ro changes
    // only this mount point.
    QVERIFY(run("mount", {"-o", "remount,bind,ro", where}));
}

// apt reads the first configured folder; dnf, yum and pacman all read the second; zypper and
// unknown read neither.
void TestJunk::cacheCategoryByPackageManager_data()
{
    QTest::addColumn<int>("manager");
    QTest::addColumn<QString>("packageFolder");
    QTest::newRow("apt") << int(PackageManagerKind::Apt) << "apt/archives";
    QTest::newRow("dnf") << int(PackageManagerKind::Dnf) << "pacman/pkg";
    QTest::newRow("yum") << int(PackageManagerKind::Yum) << "pacman/pkg";
    QTest::newRow("pacman") << int(PackageManagerKind::Pacman) << "pacman/pkg";
    QTest::newRow("zypper") << int(PackageManagerKind::Zypper) << "";
    QTest::newRow("unknown") << int(PackageManagerKind::Unknown) << "";
}

void TestJunk::cacheCategoryByPackageManager()
{
    QFETCH(int, manager);
    QFETCH(QString, packageFolder);
    PackageCommands::setManagerForTesting(PackageManagerKind(manager));

    // Both folders are filled in every row, so a row proves that only its manager's folder is
    // listed. Each gets a package, a "partial" folder and a link to the package.
    for (const QString &folder : {QStringLiteral("apt/archives"), QStringLiteral("pacman/pkg")}) {
        writeFile(m_system + '/' + folder + "/pkg.deb", "deb");
        QVERIFY(QDir().mkpath(m_system + '/' + folder + "/partial"));
        link(m_system + '/' + folder + "/pkg.deb", m_system + '/' + folder + "/linked.deb");
    }
    // Beside the listed folder and file, the cache holds a hidden file, the browser's folder, a
    // dangling link and a fifo, none of which this category lists.
    writeFile(m_cache + "/thumbnails/x.png", "png");
    writeFile(m_cache + "/file.bin", "bin");
    writeFile(m_cache + "/.hidden", "hidden");
    writeFile(m_cache + "/uosbrowser/Cache/data", "web");
    link(m_outside + "/nowhere", m_cache + "/dangling");
    QCOMPARE(mkfifo(QFile::encodeName(m_cache + "/fifo").constData(), 0600), 0);

    const JunkEntryList entries = JunkScanner::scan(OptionCache);
    QStringList packages;
    QStringList home;
    for (const JunkEntry &entry : entries) {
        QCOMPARE(entry.category, OptionCache);
        (entry.root == JunkRoot::HomeCache ? home : packages) << entry.path();
    }
    packages.sort();
    home.sort();
    QStringList expectedPackages;
    if (!packageFolder.isEmpty())
        expectedPackages << m_system + '/' + packageFolder + "/linked.deb"
                         << m_system + '/' + packageFolder + "/pkg.deb";
    QCOMPARE(packages, expectedPackages);
    // Only file.bin and thumbnails are listed from the home cache: the hidden file, uosbrowser,
    // the dangling link and the fifo are left out.
    QCOMPARE(home, (QStringList{m_cache + "/file.bin", m_cache + "/thumbnails"}));
    // The package entries come first.
    if (!packageFolder.isEmpty())
        QVERIFY(entries.first().root != JunkRoot::HomeCache);
}

void TestJunk::logBrowserAndTrashCategories()
{
    writeFile(m_system + "/var/crash/app.crash", "crash");
    QVERIFY(QDir().mkpath(m_system + "/var/crash/subdir"));
    writeFile(m_system + "/var/log/syslog", "log");
    writeFile(m_system + "/var/log/apt/history.log", "log");
    writeFile(m_system + "/var/log/.hidden", "log");
    link(m_system + "/nowhere", m_system + "/var/log/dangling");
    QCOMPARE(mkfifo(QFile::encodeName(m_system + "/var/log/fifo").constData(), 0600), 0);

    const JunkEntryList logs = JunkScanner::scan(OptionLog);
    // The crash file plus two log entries; the crash subfolder, the hidden log, the dangling link
    // and the fifo are not listed.
    QCOMPARE(logs.size(), 3);
    QCOMPARE(logs.first().path(), m_system + "/var/crash/app.crash");
    // mid(1) skips the crash entry, which the previous check placed first.
    QCOMPARE(names(logs.mid(1), true), (QStringList{"apt", "syslog"}));

    // The browser category holds its folder even when it is missing.
    JunkEntryList browser = JunkScanner::scan(OptionBrowser);
    QCOMPARE(browser.size(), 1);
    QCOMPARE(browser.first().path(), m_cache + "/uosbrowser");
    QCOMPARE(browser.first().size, quint64(0));
    QVERIFY(browser.first().removable);

    // The trash lists its "files" and "info", measured with hidden files.
    QVERIFY(JunkScanner::scan(OptionRecycleBin).isEmpty());
    writeFile(m_home + "/.local/share/Trash/files/old.txt", QByteArray(100, 'o'));
    writeFile(m_home + "/.local/share/Trash/files/folder/.hidden", QByteArray(10, 'h'));
    writeFile(m_home + "/.local/share/Trash/info/old.txt.trashinfo", QByteArray(20, 'i'));
    writeFile(m_home + "/.local/share/Trash/directorysizes", "kept");
    const JunkEntryList trash = JunkScanner::scan(OptionRecycleBin);
    QCOMPARE(names(trash, true), (QStringList{"files", "info"}));
    // The hidden file is counted with the rest; directorysizes lies beside files and info and is
    // not part of either entry.
    const quint64 trashBytes = allocated(m_home + "/.local/share/Trash/files/old.txt")
                               + allocated(m_home + "/.local/share/Trash/files/folder/.hidden")
                               + allocated(m_home + "/.local/share/Trash/info/old.txt.trashinfo");
    QVERIFY(trashBytes > 0);
    QCOMPARE(promisedBytes(trash), trashBytes);
    const JunkCleanReport report = JunkCleaner::clean(trash);
    QCOMPARE(report.bytesRemoved, trashBytes);
    QVERIFY(!exists(m_home + "/.local/share/Trash/files"));
    QVERIFY(!exists(m_home + "/.local/share/Trash/info"));
    QVERIFY(exists(m_home + "/.local/share/Trash/directorysizes"));
    // OptionEnd is no category, so nothing is listed for it.
    QVERIFY(JunkScanner::scan(OptionEnd).isEmpty());
}

// Each row names an arrangement and the category scanned, then what the scan must list, what it
// must promise, and what the clean must remove and leave, all relative to the category's root
// folder.
void TestJunk::attackLeavesEverythingElse_data()
{
    QTest::addColumn<int>("attack");
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("needsMounts");
    // Listed names, by what the scan says of them.
    QTest::addColumn<QStringList>("removable");
    QTest::addColumn<QStringList>("unremovable");
    // The files, below the category's folder, whose storage the scan
    // promises.
    QTest::addColumn<QStringList>("promised");
    // Paths below the category's folder that the clean removes, and that it
    // leaves.
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("stays");

    // Returns the row so the five lists can be streamed after the first three columns.
    auto row = [](const char *name, Attack attack, OptionType category, bool mounts) -> QTestData & {
        return QTest::newRow(name) << int(attack) << int(category) << mounts;
    };
    // The tmpfs inside the cache is listed but not removable, and the precious tree on it must
    // survive; only junk is promised and removed.
    row("selected entry is a tmpfs", Attack::SelectedTmpfs, OptionCache, true)
        << QStringList{"junk"} << QStringList{"mounted"} << QStringList{"junk"} << QStringList{"junk"}
        << QStringList{"mounted"};
    row("selected entry is a bind mount", Attack::SelectedBindMount, OptionCache, true)
        << QStringList{"junk"} << QStringList{"bound"} << QStringList{"junk"} << QStringList{"junk"}
        << QStringList{"bound"};
    // With files bound to the outside tree, only info is removable, and only its one file is
    // promised.
    row("Trash/files is a bind mount", Attack::TrashFilesBindMount, OptionRecycleBin, true)
        << QStringList{"info"} << QStringList{"files"} << QStringList{"info/x.trashinfo"} << QStringList{"info"}
        << QStringList{"files"};
    row("Trash/info is a bind mount", Attack::TrashInfoBindMount, OptionRecycleBin, true)
        << QStringList{"files"} << QStringList{"info"} << QStringList{"files/x"} << QStringList{"files"}
        << QStringList{"info"};
    // A refused folder is one greyed entry that names it.
    row("~/.cache links to the home folder", Attack::CacheLinksHome, OptionCache, false)
        << QStringList() << QStringList{".cache"} << QStringList() << QStringList()
        << QStringList{"Documents", "uosbrowser"};
    // A bind mount of the home on ~/.cache is refused like a link to it, and Documents stays.
    row("~/.cache is a bind mount of the home folder", Attack::CacheIsHomeBindMount, OptionCache, true)
        << QStringList() << QStringList{".cache"} << QStringList() << QStringList() << QStringList{"Documents"};
    // Through a ~/.cache that links to the home, the browser folder is ~/uosbrowser, a precious
    // tree, so it is listed but not removable.
    row("~/.cache/uosbrowser when ~/.cache links home", Attack::BrowserThroughCacheLinkingHome, OptionBrowser, false)
        << QStringList() << QStringList{"uosbrowser"} << QStringList() << QStringList() << QStringList{"uosbrowser"};
    // ~/.cache points at the test root, which holds the home folder itself, so nothing is listed
    // as removable.
    row("~/.cache links to a folder holding home", Attack::CacheLinksAncestor, OptionCache, false)
        << QStringList() << QStringList{".cache"} << QStringList() << QStringList() << QStringList{"home"};
    // The link itself is the removable entry and is gone after the clean; its promised size is
    // measured at the link's own path.
    row("~/.cache/root-link links to /", Attack::LinkToSlashInCache, OptionCache, false)
        << QStringList{"root-link"} << QStringList() << QStringList{"root-link"} << QStringList{"root-link"}
        << QStringList();
    // The scan lists the three names in the real cache; after the swap ~/.cache leads to the
    // outside tree holding the same names, which must all remain.
    row("~/.cache swapped for a link after the scan", Attack::CacheSwappedAfterScan, OptionCache, false)
        << QStringList{"deep", "document.txt", "photos"} << QStringList()
        << QStringList{"document.txt", "photos/x", "deep/y"} << QStringList()
        << QStringList{"deep", "document.txt", "photos"};
    // After the swap the trash leads into share-decoy, whose files folder is precious and must
    // remain.
    row("~/.local/share swapped for a link after the scan", Attack::LocalShareSwappedAfterScan, OptionRecycleBin, false)
        << QStringList{"files", "info"} << QStringList() << QStringList{"files/x", "info/x.trashinfo"} << QStringList()
        << QStringList{"files"};
    // Here the swapped link named photos is removed, while the outside photos folder it points to
    // must keep every byte.
    row("entry swapped for a link after the scan", Attack::EntrySwappedAfterScan, OptionCache, false)
        << QStringList{"junk", "photos"} << QStringList() << QStringList{"junk", "photos/x"}
        << QStringList{"junk", "photos"} << QStringList();
    // The selected folder's own file goes; the bound folder and the tmpfs below it remain, with
    // what is in them.
    row("mounts below a selected folder", Attack::MountsBelowSelection, OptionCache, true)
        << QStringList{"app"} << QStringList() << QStringList{"app/junk"} << QStringList{"app/junk"}
        << QStringList{"app/bound", "app/mounted"};
    // A link on the way to a category folder is judged as the folder itself
    // would be: a dotfiles setup is used, a link to the home folder is not.
    row("~/.local/share links to a dotfiles folder", Attack::ShareLinksDotfiles, OptionRecycleBin, false)
        << QStringList{"files", "info"} << QStringList() << QStringList{"files/x", "info/x.trashinfo"}
        << QStringList{"files", "info"} << QStringList();
    // Through ~/.local the trash would be inside the home itself, so the Trash entry is refused
    // and its folders stay.
    row("~/.local links to the home folder", Attack::LocalLinksHome, OptionRecycleBin, false)
        << QStringList() << QStringList{"Trash"} << QStringList() << QStringList() << QStringList{"files", "info"};
    // The trash is where its link leads, in the home folder too: its
    // "files" and "info" go, nothing else there.
    row("Trash links to a folder in home", Attack::TrashLinksIntoHome, OptionRecycleBin, false)
        << QStringList{"files", "info"} << QStringList() << QStringList{"files/x", "info/x.trashinfo"}
        << QStringList{"files", "info"} << QStringList{"letter.txt", "photos/1.jpg"};
}

// Each case puts files, links and mounts under the home or the test folder; precious trees added
// here join the ones the test made before calling.
void TestJunk::arrange(Attack attack)
{
    const QString trash = m_home + "/.local/share/Trash";
    switch (attack) {
    case Attack::SelectedTmpfs:
        writeFile(m_cache + "/junk", QByteArray(100, 'j'));
        tmpfsAt(m_cache + "/mounted");
        // The tmpfs is mounted first, so the precious tree is written onto the tmpfs and not into
        // the cache.
        m_precious << PreciousTree(m_cache + "/mounted");
        break;
    case Attack::SelectedBindMount:
        writeFile(m_cache + "/junk", QByteArray(100, 'j'));
        bindAt(m_outside, m_cache + "/bound");
        break;
    case Attack::TrashFilesBindMount:
    case Attack::TrashInfoBindMount: {
        // Which trash folder gets the bind mount; the other gets a file so it has something to
        // remove.
        const bool filesMounted = attack == Attack::TrashFilesBindMount;
        writeFile(trash + (filesMounted ? "/info/x.trashinfo" : "/files/x"), QByteArray(60, 't'));
        bindAt(m_outside, trash + (filesMounted ? "/files" : "/info"));
        break;
    }
    case Attack::CacheLinksHome:
    case Attack::BrowserThroughCacheLinkingHome:
        m_precious << PreciousTree(m_home + "/uosbrowser");
        // ~/.cache did not exist yet, since init emptied the home, so the link takes its name.
        link(m_home, m_cache);
        break;
    case Attack::CacheIsHomeBindMount:
        bindAt(m_home, m_cache);
        break;
    case Attack::CacheLinksAncestor:
        // The test root holds the home, so ~/.cache then leads to a folder that contains the home.
        link(testRoot, m_cache);
        break;
    case Attack::LinkToSlashInCache:
        QVERIFY(QDir().mkpath(m_cache));
        link("/", m_cache + "/root-link");
        break;
    case Attack::CacheSwappedAfterScan:
        // These are the top-level names of PreciousTree, so after interfere the outside tree holds
        // the same relative paths.
        for (const char *name : {"/document.txt", "/photos/x", "/deep/y"})
            writeFile(m_cache + name, QByteArray(100, 'c'));
        break;
    case Attack::LocalShareSwappedAfterScan:
        writeFile(trash + "/files/x", QByteArray(60, 'f'));
        writeFile(trash + "/info/x.trashinfo", QByteArray(60, 'i'));
        // Its files folder is where the trash leads once interfere swaps ~/.local/share for a link
        // to share-decoy.
        m_precious << PreciousTree(m_base + "/share-decoy/Trash/files");
        break;
    case Attack::EntrySwappedAfterScan:
        writeFile(m_cache + "/junk", QByteArray(100, 'j'));
        writeFile(m_cache + "/photos/x", QByteArray(100, 'p'));
        break;
    case Attack::MountsBelowSelection:
        writeFile(m_cache + "/app/junk", QByteArray(100, 'j'));
        bindAt(m_outside, m_cache + "/app/bound");
        tmpfsAt(m_cache + "/app/mounted");
        m_precious << PreciousTree(m_cache + "/app/mounted");
        break;
    case Attack::ShareLinksDotfiles:
        writeFile(m_home + "/dotfiles/share/Trash/files/x", QByteArray(60, 'f'));
        writeFile(m_home + "/dotfiles/share/Trash/info/x.trashinfo", QByteArray(60, 'i'));
        // ~/.local must exist before the link named share can be made inside it.
        QVERIFY(QDir().mkpath(m_home + "/.local"));
        link(m_home + "/dotfiles/share", m_home + "/.local/share");
        break;
    case Attack::LocalLinksHome:
        // Through the link, the trash would be ~/share/Trash.
        writeFile(m_home + "/share/Trash/files/x", QByteArray(60, 'f'));
        writeFile(m_home + "/share/Trash/info/x.trashinfo", QByteArray(60, 'i'));
        // Both trash folders reachable through the link are precious and must come through.
        m_precious << PreciousTree(m_home + "/share/Trash/files") << PreciousTree(m_home + "/share/Trash/info");
        link(m_home, m_home + "/.local");
        break;
    case Attack::TrashLinksIntoHome:
        writeFile(m_home + "/Papers/files/x", QByteArray(60, 'f'));
        writeFile(m_home + "/Papers/info/x.trashinfo", QByteArray(60, 'i'));
        writeFile(m_home + "/Papers/letter.txt", "the user's letter");
        writeFile(m_home + "/Papers/photos/1.jpg", QByteArray(4096, 'p'));
        // ~/.local/share has to exist for the Trash link to be made in it; the link points into
        // the user's own Papers folder.
        QVERIFY(QDir().mkpath(m_home + "/.local/share"));
        link(m_home + "/Papers", trash);
        break;
    }
}

// Runs after the scan and before the clean; other arrangements are left as built.
void TestJunk::interfere(Attack attack)
{
    switch (attack) {
    case Attack::CacheSwappedAfterScan:
        // The outside tree holds the very names the scan listed.
        QVERIFY(QDir().rename(m_cache, m_home + "/cache-before"));
        link(m_outside, m_cache);
        break;
    case Attack::LocalShareSwappedAfterScan:
        // The original folder is moved aside, not removed, so the swap is only of the name the
        // clean follows.
        QVERIFY(QDir().rename(m_home + "/.local/share", m_home + "/.local/share-before"));
        link(m_base + "/share-decoy", m_home + "/.local/share");
        break;
    case Attack::EntrySwappedAfterScan:
        QVERIFY(QDir().rename(m_cache + "/photos", m_home + "/photos-before"));
        // outside/photos belongs to the precious tree that attackLeavesEverythingElse made of the
        // outside folder.
        link(m_outside + "/photos", m_cache + "/photos");
        break;
    default:
        break;
    }
}

void TestJunk::attackLeavesEverythingElse()
{
    QFETCH(int, attack);
    QFETCH(int, category);
    QFETCH(bool, needsMounts);
    QFETCH(QStringList, removable);
    QFETCH(QStringList, unremovable);
    QFETCH(QStringList, promised);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, stays);
    // Rows that mount something skip without a private mount namespace.
    if (needsMounts && !mountsAllowed())
        QSKIP(noMounts);

    // Made before arrange so they are in place whatever the arrangement links or mounts.
    m_precious << PreciousTree(m_outside) << PreciousTree(m_home + "/Documents");
    arrange(Attack(attack));
    // A QVERIFY inside arrange returns only from arrange, so the failure flag is read here to stop
    // the case.
    if (QTest::currentTestFailed())
        return;
    const JunkEntryList entries = JunkScanner::scan(OptionType(category));
    QCOMPARE(names(entries, true), removable);
    QCOMPARE(names(entries, false), unremovable);
    // The category's root from the first entry, or the home cache root when nothing was listed;
    // rootPath gives encoded bytes, hence decodeName.
    const QString root = QFile::decodeName(
        JunkPaths::rootPath(entries.isEmpty() ? JunkRoot::HomeCache : entries.first().root));
    quint64 promisedSize = 0;
    // Measured before interfere: after a swap these paths may lead to other files.
    for (const QString &path : qAsConst(promised))
        promisedSize += allocated(root + '/' + path);
    QCOMPARE(promisedBytes(entries), promisedSize);

    interfere(Attack(attack));
    // Everything listed is handed to the clean, what the scan marked as
    // staying included, as a caller of the API might.
    const JunkCleanReport report = JunkCleaner::clean(entries);
    // A swap can legitimately leave less to remove than was promised, never more.
    QVERIFY(report.bytesRemoved <= promisedSize);

    for (const QString &path : qAsConst(gone))
        QVERIFY2(!exists(root + '/' + path), qPrintable(path));
    for (const QString &path : qAsConst(stays))
        QVERIFY2(exists(root + '/' + path), qPrintable(path));
    for (const PreciousTree &tree : qAsConst(m_precious))
        QVERIFY2(tree.intact(), qPrintable(tree.path()));
}

// Each arrangement is run twice, once per way of cleaning, with row names prefixed for the
// one-walk variant.
void TestJunk::freedSizeIsTheBytesGone_data()
{
    QTest::addColumn<int>("sizing");
    QTest::addColumn<bool>("needsMounts");
    QTest::addColumn<bool>("asNobody");
    // A scan and then a clean of what it listed, as the Clean page does, or
    // one walk that lists and removes, as the command line does.
    QTest::addColumn<bool>("oneWalk");
    // Entries read as a kernel before 5.8 tells them: mounts told by file handles.
    QTest::addColumn<bool>("oldKernel");
    for (const bool oneWalk : {false, true}) {
        const char *const way = oneWalk ? "one walk: " : "";
        // oldKernel defaults to false; only the nested-mount row sets it.
        auto row = [&](const char *name, Sizing sizing, bool needsMounts, bool asNobody, bool oldKernel = false) {
            QTest::addRow("%s%s", way, name) << int(sizing) << needsMounts << asNobody << oneWalk << oldKernel;
        };
        row("plain, hidden and special files", Sizing::Plain, false, false);
        row("folders this user may not write", Sizing::Unwritable, false, true);
        row("read-only mount", Sizing::ReadOnlyRoot, true, false);
        row("nested mount", Sizing::NestedMount, true, false);
        row("nested mount, kernel before 5.8", Sizing::NestedMount, true, false, true);
        row("links", Sizing::Links, false, false);
        row("hard link to a file outside", Sizing::HardLinkOut, false, false);
        row("hard links inside one entry", Sizing::HardLinksInside, false, false);
        row("sparse files", Sizing::Sparse, false, false);
        row("immutable and append-only files", Sizing::Locked, false, false);
    }
}

// Builds the case and returns the bytes a clean of all of ~/.cache releases.
quint64 TestJunk::arrange(Sizing sizing)
{
    // Each case returns the sum of allocated storage of exactly the files the clean should
    // release.
    switch (sizing) {
    case Sizing::Plain: {
        writeFile(m_cache + "/a.bin", QByteArray(11, 'a'));
        writeFile(m_cache + "/empty", QByteArray());
        writeFile(m_cache + "/app/b", QByteArray(22, 'b'));
        writeFile(m_cache + "/app/.hidden", QByteArray(33, 'h'));
        writeFile(m_cache + "/app/sub/.deeper/c", QByteArray(44, 'c'));
        QDir().mkpath(m_cache + "/app/empty-folder");
        mkfifo(QFile::encodeName(m_cache + "/app/fifo").constData(), 0600);
        mknod(QFile::encodeName(m_cache + "/app/null-device").constData(), S_IFCHR | 0600, makedev(1, 3));
        // Binding the socket leaves a socket file in the folder after the descriptor is closed.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(m_cache + "/app/socket");
        qstrncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        close(fd);
        // Only the four files with data count; the empty file, empty folder, fifo, device and
        // socket add nothing to the sum.
        return allocated(m_cache + "/a.bin") + allocated(m_cache + "/app/b") + allocated(m_cache + "/app/.hidden")
               + allocated(m_cache + "/app/sub/.deeper/c");
    }
    case Sizing::Unwritable:
        // ~/.cache and "mine" are the user's; "locked", "root-dir" and
        // "root-file" are root's, like the system's own logs. A selected
        // entry the user may not write stays ("root-file", "read-only");
        // inside a selected folder, read-only files go as rm -rf removes
        // them ("mine/read-only").
        writeFile(m_cache + "/mine/a", QByteArray(100, 'a'));
        writeFile(m_cache + "/mine/read-only", QByteArray(40, 'o'), QFile::ReadOwner);
        writeFile(m_cache + "/mine/locked/b", QByteArray(50, 'b'));
        writeFile(m_cache + "/root-file", QByteArray(30, 'r'));
        writeFile(m_cache + "/read-only", QByteArray(30, 'r'), QFile::ReadOwner);
        writeFile(m_cache + "/root-dir/c", QByteArray(20, 'c'));
        // Mode 0711 lets the nobody user pass through the test root to the home without listing
        // it.
        chmod(QFile::encodeName(testRoot).constData(), 0711);
        // Everything else stays root's, including mine/locked, so its file b and with it the
        // folder mine stay.
        for (const QString &path :
             {m_cache, m_cache + "/mine", m_cache + "/mine/a", m_cache + "/mine/read-only", m_cache + "/read-only"})
            chown(QFile::encodeName(path).constData(), nobody, nobody);
        return allocated(m_cache + "/mine/a") + allocated(m_cache + "/mine/read-only");
    case Sizing::ReadOnlyRoot:
        writeFile(m_cache + "/a.bin", QByteArray(11, 'a'));
        writeFile(m_cache + "/app/b", QByteArray(22, 'b'));
        readOnlyBindOnItself(m_cache);
        // Nothing can be removed from a read-only mount, so nothing is expected to be freed.
        return 0;
    case Sizing::NestedMount:
        writeFile(m_cache + "/app/a", QByteArray(10, 'a'));
        writeFile(m_cache + "/b", QByteArray(5, 'b'));
        tmpfsAt(m_cache + "/app/mounted");
        writeFile(m_cache + "/app/mounted/c", QByteArray(1000, 'c'));
        readOnlyBindOnItself(m_cache + "/app/ro");
        writeFile(m_outside + "/bound.txt", QByteArray(300, 'o'));
        // The same outside file is bound both below a folder and as a top-level entry; neither
        // binding nor the tmpfs and read-only mount below app adds to the sum.
        bindFileAt(m_outside + "/bound.txt", m_cache + "/app/bound-file");
        bindFileAt(m_outside + "/bound.txt", m_cache + "/bound-entry");
        return allocated(m_cache + "/app/a") + allocated(m_cache + "/b");
    case Sizing::Links: {
        PreciousTree outside(m_outside);
        m_precious << outside;
        writeFile(m_cache + "/app/f", QByteArray(25, 'f'));
        const QString target1 = m_outside;
        const QString target2 = m_outside + "/document.txt";
        link(target1, m_cache + "/to-folder");
        link(target2, m_cache + "/app/to-file");
        link("nowhere", m_cache + "/app/dangling");
        // The sum adds the three link paths beside the file; the outside tree they point at is
        // precious and must come through unchanged.
        return allocated(m_cache + "/app/f") + allocated(m_cache + "/to-folder") + allocated(m_cache + "/app/to-file")
               + allocated(m_cache + "/app/dangling");
    }
    case Sizing::HardLinkOut:
        // Removing the cache's name of the outside file releases nothing.
        writeFile(m_outside + "/big.iso", QByteArray(10 << 20, 'b'));
        writeFile(m_cache + "/app/own", QByteArray(5000, 'o'));
        hardLink(m_outside + "/big.iso", m_cache + "/app/big.iso");
        hardLink(m_outside + "/big.iso", m_cache + "/big.iso");
        return allocated(m_cache + "/app/own");
    case Sizing::HardLinksInside:
        // Both names go with the folder: the file is released once.
        writeFile(m_cache + "/app/one", QByteArray(9000, 'o'));
        QDir().mkpath(m_cache + "/app/sub");
        hardLink(m_cache + "/app/one", m_cache + "/app/sub/two");
        return allocated(m_cache + "/app/one");
    case Sizing::Sparse:
        // 1 TiB claimed, a few blocks written.
        sparseFile(m_cache + "/app/sparse.img", qint64(1) << 40);
        sparseFile(m_cache + "/sparse.img", qint64(1) << 40);
        return allocated(m_cache + "/app/sparse.img") + allocated(m_cache + "/sparse.img");
    case Sizing::Locked:
        // Not even root may remove them, nor anything from a locked folder.
        writeFile(m_cache + "/app/plain", QByteArray(3000, 'p'));
        writeFile(m_cache + "/app/immutable", QByteArray(3000, 'i'));
        writeFile(m_cache + "/append-only.log", QByteArray(3000, 'a'));
        writeFile(m_cache + "/locked-folder/inside", QByteArray(3000, 'l'));
        lockFile(m_cache + "/app/immutable", "+i");
        lockFile(m_cache + "/append-only.log", "+a");
        lockFile(m_cache + "/locked-folder", "+i");
        return allocated(m_cache + "/app/plain");
    }
    return 0;
}

void TestJunk::hardLink(const QString &from, const QString &to)
{
    // ::link is the system call, not the member of the same name, and makes a hard link.
    QVERIFY2(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0, qPrintable(to));
}

void TestJunk::sparseFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Resizing sets the apparent length without writing any blocks.
    QVERIFY(file.resize(size));
    QVERIFY(file.seek(size / 2));
    // 8192 bytes written in the middle give the file a few allocated blocks.
    QCOMPARE(file.write(QByteArray(8192, 's')), qint64(8192));
    file.close();
    QCOMPARE(QFileInfo(path).size(), size);
}

void TestJunk::lockFile(const QString &path, const char *attribute)
{
    QVERIFY2(run("chattr", {QLatin1String(attribute), path}), qPrintable(path));
    // Recorded so cleanup can take the attribute off again.
    m_locked << path;
}

void TestJunk::freedSizeIsTheBytesGone()
{
    QFETCH(int, sizing);
    QFETCH(bool, needsMounts);
    QFETCH(bool, asNobody);
    QFETCH(bool, oneWalk);
    QFETCH(bool, oldKernel);
    if (needsMounts && !mountsAllowed())
        QSKIP(noMounts);
    // Changing to another user needs root.
    if (asNobody && geteuid() != 0)
        QSKIP("needs root to act as another user");

    const quint64 expected = arrange(Sizing(sizing));
    if (QTest::currentTestFailed())
        return;
    // Bytes actually released are measured as the drop in storage under the whole test root.
    const quint64 before = allocatedOnDisk(testRoot);
    JunkEntryList entries;
    JunkCleanReport report;
    {
        // The block ends the changed identity before the checks and cleanup run as root again.
        RunAs user(asNobody ? nobody : 0);
        QVERIFY(!asNobody || user.ok());
        // Switched on only around the walk and off again, so later cases read entries the usual
        // way.
        NodeInfo::setOldStatxForTesting(oldKernel);
        if (oneWalk) {
            report = JunkCleaner::cleanCategories({OptionCache}, &entries);
        } else {
            entries = JunkScanner::scan(OptionCache);
            report = JunkCleaner::clean(entries);
        }
        NodeInfo::setOldStatxForTesting(false);
    }
    const quint64 gone = before - allocatedOnDisk(testRoot);
    // The report carries one result per listed entry.
    QCOMPARE(report.results.size(), entries.size());
    // One walk lists what it removed: its sizes are what a preview promised.
    QCOMPARE(promisedBytes(entries), expected);
    QCOMPARE(report.bytesRemoved, expected);
    QCOMPARE(gone, expected);
    for (const PreciousTree &tree : qAsConst(m_precious))
        QVERIFY2(tree.intact(), qPrintable(tree.path()));
    // Only the nobody row loosened the test root's mode, so only it restores 0700.
    if (asNobody)
        chmod(QFile::encodeName(testRoot).constData(), 0700);
}

void TestJunk::oddNamesAreListedAndRemoved()
{
    const QByteArray cache = QFile::encodeName(m_cache);
    QVERIFY(QDir().mkpath(m_cache));
    // These bytes are not valid UTF-8, so the name cannot round-trip through QString.
    const QByteArray badFile = QByteArray("bad-\xff\xfe-name");
    const QByteArray badFolder = QByteArray("folder-\xc3(");
    int fd = open((cache + '/' + badFile).constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "thirteen byte", 13), ssize_t(13));
    // Measured through the descriptor, since a Qt path cannot name this file reliably.
    quint64 expected = allocatedOf(fd);
    close(fd);
    QCOMPARE(mkdir((cache + '/' + badFolder).constData(), 0755), 0);
    QCOMPARE(mkdir((cache + '/' + badFolder + "/\x80\x81").constData(), 0755), 0);
    fd = open((cache + '/' + badFolder + "/\x80\x81/\xfe").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "0123456789", 10), ssize_t(10));
    expected += allocatedOf(fd);
    close(fd);
    // A name with markup characters, which must be listed as it is.
    writeFile(m_cache + "/<b>bold&lt;", QByteArray(1, 'h'));

    const JunkEntryList entries = JunkScanner::scan(OptionCache);
    QCOMPARE(entries.size(), 3);
    QSet<QByteArray> listed;
    for (const JunkEntry &entry : entries) {
        listed.insert(entry.name);
        // The native path is the raw bytes of the cache path and the name, unchanged by any
        // decoding.
        QCOMPARE(entry.nativePath, cache + '/' + entry.name);
        // Even a name that cannot be decoded gets a displayable file name.
        QVERIFY(!entry.fileName().isEmpty());
    }
    QCOMPARE(listed, (QSet<QByteArray>{badFile, badFolder, "<b>bold&lt;"}));
    expected += allocated(m_cache + "/<b>bold&lt;");
    QCOMPARE(promisedBytes(entries), expected);

    const JunkCleanReport report = JunkCleaner::clean(entries);
    QCOMPARE(report.bytesRemoved, expected);
    QCOMPARE(report.leftCount(), 0);
    // The cache folder must be empty, hidden and special entries included.
    QVERIFY(QDir(m_cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

void TestJunk::treeBeyondThePathLimit()
{
    // 3,000 levels of 30-byte names: paths of about 93,000 bytes, far beyond
    // PATH_MAX. A file every 250 levels and at the bottom, a side folder at
    // every level, and at the levels with a file enough side folders that a
    // helper is worth waking.
    QVERIFY(QDir().mkpath(m_cache));
    // The tree is built relative to open descriptors because its full paths are far longer than
    // any path call accepts.
    int folder = open(QFile::encodeName(m_cache).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(folder >= 0);
    QCOMPARE(mkdirat(folder, "deep", 0755), 0);
    int level = openat(folder, "deep", O_RDONLY | O_DIRECTORY);
    close(folder);
    quint64 expected = 0;
    constexpr int depth = 3000;
    for (int i = 0; i < depth; ++i) {
        // Levels 0, 250, …, 2750 and the last one, 2999, get a file: 13 files in all.
        if (i % 250 == 0 || i == depth - 1) {
            const int file = openat(level, "data", O_WRONLY | O_CREAT, 0644);
            QVERIFY(file >= 0);
            QCOMPARE(write(file, "seven b", 7), ssize_t(7));
            expected += allocatedOf(file);
            close(file);
            for (const char *side : {"side1", "side2", "side3", "side4", "side5", "side6", "side7", "side8"})
                QCOMPARE(mkdirat(level, side, 0755), 0);
        }
        QCOMPARE(mkdirat(level, "side", 0755), 0);
        // Index padded on the left with 'd' to 30 bytes; index 7 gives 29 'd' characters and then
        // "7".
        const QByteArray name = QByteArray::number(i).rightJustified(30, 'd');
        QCOMPARE(mkdirat(level, name.constData(), 0755), 0);
        const int next = openat(level, name.constData(), O_RDONLY | O_DIRECTORY);
        close(level);
        level = next;
        QVERIFY(level >= 0);
    }
    close(level);

    // Few descriptors to spare: a walk that kept one per level would fail,
    // and so would as many helpers as the walker has (several per core)
    // each holding its window of folders. Room for about two walks' windows.
    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    // The descriptors open now are counted from /proc/self/fd, and the limit leaves 96 more.
    const int openNow = int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(openNow + 96);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Read before the walk so the check at the end proves helpers took work during this case.
    const quint64 handoffsBefore = FileTreeWalker::handoffsForTesting();
    const JunkEntryList entries = JunkScanner::scan(OptionCache);
    const JunkCleanReport report = JunkCleaner::clean(entries);
    // The limit is restored before the checks, so a failing check does not leave it tight.
    setrlimit(RLIMIT_NOFILE, &saved);

    // Everything lies below the one folder "deep", which is the single entry.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().size, expected);
    QCOMPARE(entries.first().obstacle, JunkObstacle::None);
    QCOMPARE(report.bytesRemoved, expected);
    QVERIFY(report.results.first().gone);
    QVERIFY(!exists(m_cache + "/deep"));
    QVERIFY(FileTreeWalker::handoffsForTesting() > handoffsBefore);
}

void TestJunk::lowDescriptorLimitBoundsTheHelpers_data()
{
    QTest::addColumn<bool>("oneWalk");
    QTest::newRow("scan, then clean") << false;
    QTest::newRow("one walk") << true;
}

// Each chain ends in a file of six bytes; expected sums their allocated storage.
void TestJunk::lowDescriptorLimitBoundsTheHelpers()
{
    // Sixteen entries, each a chain of 200 folders: every walk that takes
    // one fills its whole window of open folders. The walker has several
    // helpers per core; all of them at once would need more descriptors
    // than this limit leaves.
    QFETCH(bool, oneWalk);
    QVERIFY(QDir().mkpath(m_cache));
    const int cache = open(QFile::encodeName(m_cache).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(cache >= 0);
    constexpr int entryCount = 16;
    quint64 expected = 0;
    for (int entry = 0; entry < entryCount; ++entry) {
        const QByteArray name = "chain-" + QByteArray::number(entry);
        QCOMPARE(mkdirat(cache, name.constData(), 0755), 0);
        int level = openat(cache, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The loop stops early if a folder cannot be opened; the check after it catches that.
        for (int depth = 0; depth < 200 && level >= 0; ++depth) {
            QCOMPARE(mkdirat(level, "d", 0755), 0);
            const int next = openat(level, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(level);
            level = next;
        }
        QVERIFY(level >= 0);
        const int file = openat(level, "data", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(file >= 0);
        QCOMPARE(write(file, "bottom", 6), ssize_t(6));
        expected += allocatedOf(file);
        close(file);
        close(level);
    }
    close(cache);

    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    const int openNow = int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    rlimit tight = saved;
    // 120 descriptors more than those open now.
    tight.rlim_cur = rlim_t(openNow + 120);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
    JunkEntryList entries;
    JunkCleanReport report;
    if (oneWalk) {
        report = JunkCleaner::cleanCategories({OptionCache}, &entries);
    } else {
        entries = JunkScanner::scan(OptionCache);
        // In the two-step way the preview is checked as well.
        QCOMPARE(promisedBytes(entries), expected);
        report = JunkCleaner::clean(entries);
    }
    setrlimit(RLIMIT_NOFILE, &saved);

    QCOMPARE(entries.size(), entryCount);
    for (const JunkEntry &entry : qAsConst(entries))
        QVERIFY2(entry.obstacle == JunkObstacle::None, entry.nativePath.constData());
    QCOMPARE(report.bytesRemoved, expected);
    QCOMPARE(report.leftCount(), 0);
    QVERIFY(QDir(m_cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

void TestJunk::swappedFolderCannotRedirectRemoval()
{
    // While the removal runs, another thread keeps exchanging a real folder
    // inside the selection with a link to the precious tree. Whatever the
    // interleaving, the precious tree must survive.
    PreciousTree precious(m_outside);
    // A descriptor of the base folder; each round's selected folder is removed through it by name.
    const int cache = open(QFile::encodeName(m_base).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(cache >= 0);
    for (int round = 0; round < 40; ++round) {
        const QString selected = m_base + QStringLiteral("/race%1").arg(round);
        for (int i = 0; i < 50; ++i)
            writeFile(selected + QStringLiteral("/sub/f%1").arg(i), "x");
        for (int i = 0; i < 50; ++i)
            writeFile(selected + QStringLiteral("/g%1").arg(i), "y");
        // Each round starts with swap as a link to the precious tree and sub as a real folder.
        link(precious.path(), selected + "/swap");

        std::atomic_bool done{false};
        const QByteArray sub = QFile::encodeName(selected + "/sub");
        const QByteArray swap = QFile::encodeName(selected + "/swap");
        std::thread swapper([&] {
            while (!done)
                renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE);
        });
        FileTreeWalker::remove(cache, QFile::encodeName(QFileInfo(selected).fileName()));
        // Set only after remove returns, so the swapping goes on through the whole removal.
        done = true;
        swapper.join();
        QVERIFY2(precious.intact(), qPrintable(QStringLiteral("round %1").arg(round)));
        // Whatever the interleaving left behind is removed before the next round.
        QDir(selected).removeRecursively();
    }
    close(cache);
}

void TestJunk::folderMovedAboveTheDescriptorWindowStopsTheClimb()
{
    // The walk keeps descriptors for the 16 nearest folders only and climbs
    // back to the ones above through "..". Here, while it removes the files
    // 40 levels down, another thread moves the folder at level 10 into a
    // tree outside the selection whose folders carry the names of the ones
    // still to walk beside it. The ".." it then climbs through leads into
    // that tree; the walk must notice and stop there.
    const QStringList siblings{"s1", "s2", "s3", "s4", "s5"};
    const QString decoy = m_outside + "/decoy";
    QList<PreciousTree> precious;
    for (const QString &sibling : siblings)
        precious << PreciousTree(decoy + "/" + sibling);

    const int base = open(QFile::encodeName(m_base).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(base >= 0);
    bool movedInTime = false;
    // A busy machine may wake the mover only once the walk has climbed past
    // the folder; such a round proves nothing and is made again.
    for (int round = 0; round < 5 && !movedInTime; ++round) {
        const QString selected = QStringLiteral("selected%1").arg(round);
        QString level = m_base + "/" + selected;
        QString moved;
        for (int i = 0; i < 40; ++i) {
            if (i == 10) {
                for (const QString &sibling : siblings)
                    writeFile(level + "/" + sibling + "/junk", "j");
                moved = level + "/L10";
            }
            level += QStringLiteral("/L%1").arg(i);
        }
        QVERIFY(QDir().mkpath(level));
        const int bottom = open(QFile::encodeName(level).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(bottom >= 0);
        // Enough files that the walk is still down there when the move is done.
        for (int i = 0; i < 20000; ++i) {
            const int file = openat(bottom, QByteArray("f" + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT,
                                    0644);
            QVERIFY(file >= 0);
            close(file);
        }
        close(bottom);

        const int watch = inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // The first deletion in the bottom folder shows the walk is down there and wakes the
        // mover.
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(level).constData(), IN_DELETE) >= 0);
        std::thread mover([&] {
            pollfd ready{watch, POLLIN, 0};
            // Waits up to ten seconds; movedInTime is set only if the rename then succeeds.
            if (poll(&ready, 1, 10000) == 1)
                movedInTime = rename(QFile::encodeName(moved).constData(),
                                     QFile::encodeName(decoy + "/L10").constData())
                              == 0;
        });
        // The move takes L10, thirty levels above the bottom, out of the selection into the decoy
        // beside s1 to s5.
        FileTreeWalker::remove(base, QFile::encodeName(selected));
        mover.join();
        close(watch);
        QDir(m_base + "/" + selected).removeRecursively();
    }
    close(base);

    // At least one round must have moved the folder in time, or the case proved nothing.
    QVERIFY(movedInTime);
    for (const PreciousTree &tree : qAsConst(precious))
        QVERIFY2(tree.intact(), qPrintable(tree.path()));
}

void TestJunk::hugeSizesSaturateAndStayExact_data()
{
    QTest::addColumn<quint64>("first");
    QTest::addColumn<quint64>("second");
    QTest::addColumn<quint64>("sum");
    const quint64 most = std::numeric_limits<quint64>::max();
    // 3 GiB plus 3 GiB is 6 GiB, past 32 bits.
    QTest::newRow("above 4 GiB") << (quint64(3) << 30) << (quint64(3) << 30) << (quint64(6) << 30);
    // 2^53 + 1 is exact as an integer but has no exact double.
    QTest::newRow("above 2^53, odd") << (quint64(1) << 53) << quint64(1) << (quint64(1) << 53) + 1;
    // One below the largest plus one reaches the largest exactly; the rows after it would pass it
    // and must stop there.
    QTest::newRow("just below 2^64") << most - 1 << quint64(1) << most;
    QTest::newRow("past 2^64") << most - 1 << quint64(2) << most;
    QTest::newRow("two of the largest") << most << most << most;
}

// Sums stop at the largest count instead of wrapping, and the JSON preview
// writes every count as the exact integer (a double rounds above 2^53).
void TestJunk::hugeSizesSaturateAndStayExact()
{
    QFETCH(quint64, first);
    QFETCH(quint64, second);
    QFETCH(quint64, sum);
    QCOMPARE(addBytes(first, second), sum);
    // Both orders must give the same sum.
    QCOMPARE(addBytes(second, first), sum);

    QString text;
    QTextStream out(&text);
    JunkJsonWriter writer(out);
    writer.beginCategory("cache", "应用缓存", sum);
    writer.entry("/a", first, false, 0, QString());
    // A path with a backslash and quotes and a reason with a newline must come out escaped and
    // parse back unchanged.
    writer.entry("/b\\\"quoted\"", second, true, sum, "reason\n");
    writer.endCategory();
    writer.finish(sum);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The whole text must parse as JSON; the error message and the text are printed on failure.
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + text));
    const QJsonArray entries = document.object()["categories"].toArray().first().toObject()["entries"].toArray();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(1).toObject()["path"].toString(), QStringLiteral("/b\\\"quoted\""));
    QCOMPARE(entries.at(1).toObject()["reason"].toString(), QStringLiteral("reason\n"));
    // The counts are looked for as written text, so a count rounded through a double, or printed
    // in another form, would not match.
    QVERIFY2(text.contains(QStringLiteral("{\"path\": \"/a\", \"bytes\": %1}").arg(first)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\"keptBytes\": %1,").arg(sum)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\"bytes\": %1,\n").arg(sum)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\"totalBytes\": %1\n").arg(sum)), qPrintable(text));
}

void TestJunk::obstaclesAreNamed_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<bool>("asNobody");
    // The listed entry the case is about, what the scan says of it, and a
    // path below ~/.cache that the clean must leave.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("obstacle");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<QString>("stays");

    // Returns the row so the entry, obstacle, removable flag and path that stays can be streamed
    // after.
    auto row = [](const char *name, Situation situation, bool asNobody) -> QTestData & {
        return QTest::newRow(name) << int(situation) << asNobody;
    };
    row("the user's own read-only file at the top", Situation::OwnReadOnlyAtTop, true)
        << "mine.txt" << int(JunkObstacle::NotWritable) << false << "mine.txt";
    row("root's file at the top", Situation::RootsFileAtTop, true)
        << "root.txt" << int(JunkObstacle::NotWritable) << false << "root.txt";
    row("the user's own read-only folder at the top", Situation::OwnReadOnlyFolderAtTop, true)
        << "frozen" << int(JunkObstacle::NotWritable) << false << "frozen/f";
    row("a folder below without search permission", Situation::FolderWithoutSearch, true)
        << "app" << int(JunkObstacle::NotSearchable) << true << "app/closed/f";
    row("an immutable file at the top", Situation::ImmutableAtTop, false)
        << "frozen.bin" << int(JunkObstacle::Immutable) << false << "frozen.bin";
    row("an append-only file at the top", Situation::AppendOnlyAtTop, false)
        << "journal.log" << int(JunkObstacle::Immutable) << false << "journal.log";
    row("an immutable file in a folder", Situation::ImmutableInside, false)
        << "app" << int(JunkObstacle::Immutable) << true << "app/frozen";
}

void TestJunk::obstaclesAreNamed()
{
    QFETCH(int, situation);
    QFETCH(bool, asNobody);
    QFETCH(QString, entry);
    QFETCH(int, obstacle);
    QFETCH(bool, removable);
    QFETCH(QString, stays);
    if (asNobody && geteuid() != 0)
        QSKIP("needs root to act as another user");

    // Paths handed to the nobody user; the cache and the other file always are, so the rest of the
    // cache stays removable for that user.
    QStringList nobodys{m_cache};
    writeFile(m_cache + "/other", QByteArray(100, 'o'));
    nobodys << m_cache + "/other";
    switch (Situation(situation)) {
    case Situation::OwnReadOnlyAtTop:
        writeFile(m_cache + "/mine.txt", QByteArray(100, 'm'), QFile::ReadOwner | QFile::ReadGroup);
        nobodys << m_cache + "/mine.txt";
        break;
    case Situation::RootsFileAtTop:
        // Left owned by root, so the nobody user cannot remove it.
        writeFile(m_cache + "/root.txt", QByteArray(100, 'r'));
        break;
    case Situation::OwnReadOnlyFolderAtTop:
        writeFile(m_cache + "/frozen/f", QByteArray(100, 'f'));
        nobodys << m_cache + "/frozen" << m_cache + "/frozen/f";
        break;
    case Situation::FolderWithoutSearch:
        writeFile(m_cache + "/app/plain", QByteArray(100, 'p'));
        writeFile(m_cache + "/app/closed/f", QByteArray(100, 'f'));
        nobodys << m_cache + "/app" << m_cache + "/app/plain" << m_cache + "/app/closed" << m_cache + "/app/closed/f";
        break;
    case Situation::ImmutableAtTop:
        writeFile(m_cache + "/frozen.bin", QByteArray(100, 'f'));
        lockFile(m_cache + "/frozen.bin", "+i");
        break;
    case Situation::AppendOnlyAtTop:
        writeFile(m_cache + "/journal.log", QByteArray(100, 'j'));
        lockFile(m_cache + "/journal.log", "+a");
        break;
    case Situation::ImmutableInside:
        writeFile(m_cache + "/app/plain", QByteArray(100, 'p'));
        writeFile(m_cache + "/app/frozen", QByteArray(100, 'f'));
        lockFile(m_cache + "/app/frozen", "+i");
        break;
    }
    if (QTest::currentTestFailed())
        return;
    if (asNobody) {
        // Mode 0711 lets the nobody user pass through the test root without listing it.
        chmod(QFile::encodeName(testRoot).constData(), 0711);
        for (const QString &path : qAsConst(nobodys))
            QCOMPARE(chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
        // These chmod calls fail without effect where the situation made no such folder; 0600
        // takes away search permission on closed.
        chmod(QFile::encodeName(m_cache + "/frozen").constData(), 0555);
        chmod(QFile::encodeName(m_cache + "/app/closed").constData(), 0600);
    }

    JunkEntryList entries;
    JunkCleanReport report;
    {
        RunAs user(asNobody ? nobody : 0);
        QVERIFY(!asNobody || user.ok());
        // Scan and clean both run as the chosen user.
        entries = JunkScanner::scan(OptionCache);
        report = JunkCleaner::clean(entries);
    }
    // Modes are restored before the checks, which read below these folders.
    chmod(QFile::encodeName(testRoot).constData(), 0700);
    chmod(QFile::encodeName(m_cache + "/frozen").constData(), 0755);
    chmod(QFile::encodeName(m_cache + "/app/closed").constData(), 0755);

    int found = -1;
    // Names are unique here, so the last match is the only one.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).fileName() == entry)
            found = i;
    }
    QVERIFY2(found >= 0, qPrintable(entry));
    const JunkEntry &listed = entries.at(found);
    QCOMPARE(int(listed.obstacle), obstacle);
    QCOMPARE(listed.removable, removable);
    // A folder that cannot be entered cannot be measured either.
    QVERIFY(listed.keptSize > 0 || listed.obstacle == JunkObstacle::NotSearchable);
    QVERIFY(!JunkEntry::obstacleText(listed.obstacle).isEmpty());
    // What the preview promised of it is what went, and the rest stays.
    QCOMPARE(report.results.at(found).bytesRemoved, listed.removable ? listed.size : 0);
    // Not gone even when removable, since what the obstacle protects keeps the entry's folder.
    QVERIFY(!report.results.at(found).gone);
    QCOMPARE(int(report.results.at(found).obstacle), obstacle);
    QVERIFY2(exists(m_cache + '/' + stays), qPrintable(stays));
    // The rest of the cache went all the same.
    QVERIFY(!exists(m_cache + "/other"));
}

// With no descriptor to spare, a folder below the entry cannot be opened:
// the entry says so instead of "删除失败".
void TestJunk::usedUpDescriptorsAreNamed()
{
    writeFile(m_cache + "/app/sub/f", QByteArray(100, 'f'));
    const int cache = open(QFile::encodeName(m_cache).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(cache >= 0);
    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    // With the limit one above cache, no descriptor numbers remain above it.
    none.rlim_cur = rlim_t(cache + 1);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
    // Fill whatever free numbers are left below the limit.
    QVector<int> fillers;
    // dup takes the lowest free number each time until none is left below the limit.
    for (int fd = dup(cache); fd >= 0; fd = dup(cache))
        fillers << fd;
    const FileTreeWalker::Tally measured = FileTreeWalker::measure(cache, "app");
    const FileTreeWalker::Tally removed = FileTreeWalker::remove(cache, "app");
    // The fillers are closed and the limit restored before the checks, so a failure cannot leave
    // the process without descriptors.
    for (int fd : qAsConst(fillers))
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    close(cache);
    QCOMPARE(measured.obstacle, JunkObstacle::TooManyOpenFiles);
    QCOMPARE(removed.obstacle, JunkObstacle::TooManyOpenFiles);
    QVERIFY(!removed.gone);
    // The file below the entry must be untouched.
    QCOMPARE(readAll(m_cache + "/app/sub/f"), QByteArray(100, 'f'));
}

void TestJunk::browserStartedAfterTheScanKeepsItsCache_data()
{
    // Each row gives a file in a browser's cache and the lock that browser holds while running,
    // for both plain and Flatpak installs.
    QTest::addColumn<QString>("cacheFile");
    QTest::addColumn<QString>("lock");
    QTest::newRow("Chromium") << "/.cache/chromium/Default/Cache/data_0"
                              << "/.config/chromium/SingletonLock";
    QTest::newRow("Firefox") << "/.cache/mozilla/firefox/p.default/cache2/x"
                             << "/.mozilla/firefox/p.default/lock";
    QTest::newRow("Flatpak Firefox") << "/.var/app/org.mozilla.firefox/cache/mozilla/firefox/p/cache2/x"
                                     << "/.var/app/org.mozilla.firefox/.mozilla/firefox/p/lock";
    QTest::newRow("Flatpak Chromium") << "/.var/app/org.chromium.Chromium/cache/chromium/data_0"
                                      << "/.var/app/org.chromium.Chromium/config/chromium/SingletonLock";
}

// The lock is looked at again when the clean comes: a browser started
// after the scan keeps its cache.
void TestJunk::browserStartedAfterTheScanKeepsItsCache()
{
    QFETCH(QString, cacheFile);
    QFETCH(QString, lock);
    writeFile(m_home + cacheFile, QByteArray(5000, 'c'));
    const JunkEntryList entries = JunkScanner::scan(OptionBrowser);
    int found = -1;
    for (int i = 0; i < entries.size(); ++i) {
        // The trailing slash keeps a sibling whose name merely starts with the entry's from
        // matching.
        if ((m_home + cacheFile).startsWith(entries.at(i).path() + '/'))
            found = i;
    }
    QVERIFY(found >= 0);
    QVERIFY(entries.at(found).removable);
    QVERIFY(entries.at(found).size > 0);
    QVERIFY(QDir().mkpath(QFileInfo(m_home + lock).path()));
    // The lock appears as a link only after the scan, so only a check at clean time can see it.
    link(QStringLiteral("host-4242"), m_home + lock);

    const JunkCleanReport report = JunkCleaner::clean(entries);
    QCOMPARE(report.results.at(found).obstacle, JunkObstacle::BrowserRunning);
    QVERIFY(!report.results.at(found).gone);
    QCOMPARE(readAll(m_home + cacheFile), QByteArray(5000, 'c'));
}

void TestJunk::stopLeavesTheRestUnreached()
{
    writeFile(m_cache + "/a", "a");
    const JunkEntryList entries = JunkScanner::scan(OptionCache);
    // Set before the clean starts, so no entry is reached.
    const std::atomic_bool stop{true};
    const JunkCleanReport report = JunkCleaner::clean(entries, &stop);
    QVERIFY(report.stopped);
    QCOMPARE(report.bytesRemoved, quint64(0));
    QVERIFY(!report.results.first().reached);
    // Unreached entries are not counted as left.
    QCOMPARE(report.leftCount(), 0);
    QVERIFY(exists(m_cache + "/a"));
}

void TestJunk::homeThatIsNoAbsolutePathIsLeftAlone_data()
{
    QTest::addColumn<bool>("unset");
    QTest::addColumn<QByteArray>("home");
    QTest::newRow("unset") << true << QByteArray();
    QTest::newRow("empty") << false << QByteArray();
    QTest::newRow("relative") << false << QByteArray("home");
}

// Qt takes "/" for a missing HOME and reads a relative one from the working
// folder: neither names the user's junk, so nothing under it is listed as
// removable and a clean of what was listed removes nothing.
void TestJunk::homeThatIsNoAbsolutePathIsLeftAlone()
{
    QFETCH(bool, unset);
    QFETCH(QByteArray, home);
    // Were the code to take "/" for the home folder, it would reach these.
    if (home.isEmpty() && (QFileInfo::exists("/.cache") || QFileInfo::exists("/.local")))
        QSKIP("the machine has /.cache or /.local, which this case could reach if it failed");
    const QString workingFolder = m_base + "/working";
    // A relative HOME of "home" resolves into the working folder, so these files lie where such a
    // HOME would lead.
    writeFile(workingFolder + "/home/.cache/app/data", QByteArray(40, 'd'));
    writeFile(workingFolder + "/home/.local/share/Trash/files/old", QByteArray(30, 't'));
    const QString previousFolder = QDir::currentPath();
    const QByteArray previousHome = qgetenv("HOME");
    // The working folder is changed so a relative HOME resolves to the files above.
    QVERIFY(QDir::setCurrent(workingFolder));
    if (unset)
        qunsetenv("HOME");
    else
        qputenv("HOME", home);

    JunkEntryList entries;
    // The three categories that are found under the home.
    for (OptionType type : {OptionCache, OptionBrowser, OptionRecycleBin})
        entries += JunkScanner::scan(type);
    const JunkCleanReport report = JunkCleaner::clean(entries);

    // HOME and the working folder are restored before any check, so a failing check cannot leave
    // them changed.
    qputenv("HOME", previousHome);
    QVERIFY(QDir::setCurrent(previousFolder));
    for (const JunkEntry &entry : entries)
        QVERIFY2(!entry.removable, qPrintable(entry.path()));
    QCOMPARE(report.bytesRemoved, quint64(0));
    QCOMPARE(readAll(workingFolder + "/home/.cache/app/data"), QByteArray(40, 'd'));
    QCOMPARE(readAll(workingFolder + "/home/.local/share/Trash/files/old"), QByteArray(30, 't'));
}

// A test main with no GUI application object.
QTEST_GUILESS_MAIN(TestJunk)
#include "tst_junk.moc"
