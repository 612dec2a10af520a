// SPDX-License-Identifier: GPL-3.0-or-later
// The junk scan and clean on a fixture home and fixture system folders,
// tried the way an attacker on the same machine would: mounts and links at
// every level, swaps between the scan and the clean, odd names and deep
// trees. Every clean is checked against trees of precious files that must
// come through byte for byte, and against the bytes really gone.
#include "core/filetreewalker.h"
#include "core/junkcleaner.h"
#include "core/junkpaths.h"
#include "core/junkscanner.h"
#include "core/packagecommands.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include "testfiles.h"

#include <atomic>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const QString testRoot = qEnvironmentVariable("TIDVARN_TEST_ROOT");
constexpr uid_t nobody = 65534;

bool mountsAllowed()
{
    return !qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS");
}

const char *const noMounts = "needs a private mount namespace: run as root through tests/run-test.sh --mount-ns";

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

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

quint64 promisedBytes(const JunkEntryList &entries)
{
    quint64 total = 0;
    for (const JunkEntry &entry : entries)
        total += entry.removable ? entry.size : 0;
    return total;
}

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
    explicit PreciousTree(const QString &root)
        : m_root(root)
    {
        writeFile(root + "/document.txt", "the user's document\n");
        writeFile(root + "/photos/1.jpg", QByteArray(4096, '\x5a'));
        writeFile(root + "/photos/.hidden", "hidden but precious");
        writeFile(root + "/deep/a/b/c.dat", QByteArray(1000, '\x01'));
        m_digest = digest();
    }
    QString path() const { return m_root; }
    bool intact() const { return digest() == m_digest; }

private:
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
    explicit RunAs(uid_t uid)
        : m_ok(setegid(uid) == 0 && seteuid(uid) == 0)
    {
    }
    ~RunAs()
    {
        (void)seteuid(0);
        (void)setegid(0);
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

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
};

enum class Sizing { Plain, Unwritable, ReadOnlyRoot, NestedMount, Links };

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
    void swappedFolderCannotRedirectRemoval();
    void sizesAbove4GiBAddUp();
    void stopLeavesTheRestUnreached();
    void homeThatIsNoAbsolutePathIsLeftAlone_data();
    void homeThatIsNoAbsolutePathIsLeftAlone();

private:
    // The one fixture builder: files, links and mounts, undone afterwards.
    void mountAt(const QStringList &arguments, const QString &where);
    void tmpfsAt(const QString &where) { mountAt({"-t", "tmpfs", "tmpfs"}, where); }
    void bindAt(const QString &from, const QString &where) { mountAt({"--bind", from}, where); }
    void readOnlyBindOnItself(const QString &where);
    void bindFileAt(const QString &from, const QString &where);
    void link(const QString &target, const QString &link) { QVERIFY2(QFile::link(target, link), qPrintable(link)); }
    void arrange(Attack attack);
    void interfere(Attack attack);
    quint64 arrange(Sizing sizing);

    QString m_base;
    QString m_home;
    QString m_cache;
    QString m_system;
    QString m_outside;
    QStringList m_mounts;
    QList<PreciousTree> m_precious;
};

// Every case runs twice: with helper threads taking work when it pays, and
// with helpers taking every folder and entry they can.
void TestJunk::initTestCase_data()
{
    QTest::addColumn<bool>("eagerHandoff");
    QTest::newRow("helpers when it pays") << false;
    QTest::newRow("helpers take all") << true;
}

void TestJunk::initTestCase()
{
    // A clean here runs as root in CI: refuse to work anywhere but in the
    // test's own folder.
    QVERIFY(!testRoot.isEmpty());
    if (!QDir::homePath().startsWith(testRoot))
        qFatal("HOME is not inside the test folder; refusing to run junk tests");
}

void TestJunk::init()
{
    QFETCH_GLOBAL(bool, eagerHandoff);
    FileTreeWalker::setEagerHandoffForTesting(eagerHandoff);
    m_base = QDir(testRoot).filePath(QStringLiteral("case-%1").arg(QTest::currentTestFunction()));
    QDir(m_base).removeRecursively();
    m_home = QDir::homePath();
    m_cache = m_home + "/.cache";
    QDir(m_home).removeRecursively();
    QVERIFY(QDir().mkpath(m_home));
    m_system = m_base + "/system";
    m_outside = m_base + "/outside";
    m_precious.clear();
    JunkPaths::setSystemFoldersForTesting(m_system + "/var/crash", m_system + "/var/log");
    PackageCommands::setCacheDirectoriesForTesting(m_system + "/apt/archives/", m_system + "/pacman/pkg/");
    PackageCommands::setManagerForTesting(PackageManagerKind::Unknown);
}

void TestJunk::cleanup()
{
    while (!m_mounts.isEmpty())
        run("umount", {"-l", m_mounts.takeLast()});
    QDir(m_home).removeRecursively();
}

void TestJunk::mountAt(const QStringList &arguments, const QString &where)
{
    QVERIFY(QDir().mkpath(where));
    QVERIFY2(run("mount", arguments + QStringList{where}), qPrintable(where));
    m_mounts << where;
}

void TestJunk::bindFileAt(const QString &from, const QString &where)
{
    writeFile(where, QByteArray());
    QVERIFY2(run("mount", {"--bind", from, where}), qPrintable(where));
    m_mounts << where;
}

void TestJunk::readOnlyBindOnItself(const QString &where)
{
    bindAt(where, where);
    QVERIFY(run("mount", {"-o", "remount,bind,ro", where}));
}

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

    for (const QString &folder : {QStringLiteral("apt/archives"), QStringLiteral("pacman/pkg")}) {
        writeFile(m_system + '/' + folder + "/pkg.deb", "deb");
        QVERIFY(QDir().mkpath(m_system + '/' + folder + "/partial"));
        link(m_system + '/' + folder + "/pkg.deb", m_system + '/' + folder + "/linked.deb");
    }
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
    QCOMPARE(logs.size(), 3);
    QCOMPARE(logs.first().path(), m_system + "/var/crash/app.crash");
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
    QCOMPARE(promisedBytes(trash), quint64(130));
    const JunkCleanReport report = JunkCleaner::clean(trash);
    QCOMPARE(report.bytesRemoved, quint64(130));
    QVERIFY(!exists(m_home + "/.local/share/Trash/files"));
    QVERIFY(!exists(m_home + "/.local/share/Trash/info"));
    QVERIFY(exists(m_home + "/.local/share/Trash/directorysizes"));
    QVERIFY(JunkScanner::scan(OptionEnd).isEmpty());
}

void TestJunk::attackLeavesEverythingElse_data()
{
    QTest::addColumn<int>("attack");
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("needsMounts");
    // Listed names, by what the scan says of them.
    QTest::addColumn<QStringList>("removable");
    QTest::addColumn<QStringList>("unremovable");
    QTest::addColumn<qint64>("promised");
    // Paths below the category's folder that the clean removes, and that it
    // leaves.
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("stays");

    auto row = [](const char *name, Attack attack, OptionType category, bool mounts) -> QTestData & {
        return QTest::newRow(name) << int(attack) << int(category) << mounts;
    };
    row("selected entry is a tmpfs", Attack::SelectedTmpfs, OptionCache, true)
        << QStringList{"junk"} << QStringList{"mounted"} << qint64(100) << QStringList{"junk"}
        << QStringList{"mounted"};
    row("selected entry is a bind mount", Attack::SelectedBindMount, OptionCache, true)
        << QStringList{"junk"} << QStringList{"bound"} << qint64(100) << QStringList{"junk"} << QStringList{"bound"};
    row("Trash/files is a bind mount", Attack::TrashFilesBindMount, OptionRecycleBin, true)
        << QStringList{"info"} << QStringList{"files"} << qint64(60) << QStringList{"info"} << QStringList{"files"};
    row("Trash/info is a bind mount", Attack::TrashInfoBindMount, OptionRecycleBin, true)
        << QStringList{"files"} << QStringList{"info"} << qint64(60) << QStringList{"files"} << QStringList{"info"};
    row("~/.cache links to the home folder", Attack::CacheLinksHome, OptionCache, false)
        << QStringList() << QStringList() << qint64(0) << QStringList() << QStringList{"Documents", "uosbrowser"};
    row("~/.cache is a bind mount of the home folder", Attack::CacheIsHomeBindMount, OptionCache, true)
        << QStringList() << QStringList() << qint64(0) << QStringList() << QStringList{"Documents"};
    row("~/.cache/uosbrowser when ~/.cache links home", Attack::BrowserThroughCacheLinkingHome, OptionBrowser, false)
        << QStringList() << QStringList{"uosbrowser"} << qint64(0) << QStringList() << QStringList{"uosbrowser"};
    row("~/.cache links to a folder holding home", Attack::CacheLinksAncestor, OptionCache, false)
        << QStringList() << QStringList() << qint64(0) << QStringList() << QStringList{"home"};
    row("~/.cache/root-link links to /", Attack::LinkToSlashInCache, OptionCache, false)
        << QStringList{"root-link"} << QStringList() << qint64(1) << QStringList{"root-link"} << QStringList();
    row("~/.cache swapped for a link after the scan", Attack::CacheSwappedAfterScan, OptionCache, false)
        << QStringList{"deep", "document.txt", "photos"} << QStringList() << qint64(300) << QStringList()
        << QStringList{"deep", "document.txt", "photos"};
    row("~/.local/share swapped for a link after the scan", Attack::LocalShareSwappedAfterScan, OptionRecycleBin, false)
        << QStringList{"files", "info"} << QStringList() << qint64(120) << QStringList() << QStringList{"files"};
    row("entry swapped for a link after the scan", Attack::EntrySwappedAfterScan, OptionCache, false)
        << QStringList{"junk", "photos"} << QStringList() << qint64(200) << QStringList{"junk", "photos"}
        << QStringList();
    row("mounts below a selected folder", Attack::MountsBelowSelection, OptionCache, true)
        << QStringList{"app"} << QStringList() << qint64(100) << QStringList{"app/junk"}
        << QStringList{"app/bound", "app/mounted"};
}

void TestJunk::arrange(Attack attack)
{
    const QString trash = m_home + "/.local/share/Trash";
    switch (attack) {
    case Attack::SelectedTmpfs:
        writeFile(m_cache + "/junk", QByteArray(100, 'j'));
        tmpfsAt(m_cache + "/mounted");
        m_precious << PreciousTree(m_cache + "/mounted");
        break;
    case Attack::SelectedBindMount:
        writeFile(m_cache + "/junk", QByteArray(100, 'j'));
        bindAt(m_outside, m_cache + "/bound");
        break;
    case Attack::TrashFilesBindMount:
    case Attack::TrashInfoBindMount: {
        const bool filesMounted = attack == Attack::TrashFilesBindMount;
        writeFile(trash + (filesMounted ? "/info/x.trashinfo" : "/files/x"), QByteArray(60, 't'));
        bindAt(m_outside, trash + (filesMounted ? "/files" : "/info"));
        break;
    }
    case Attack::CacheLinksHome:
    case Attack::BrowserThroughCacheLinkingHome:
        m_precious << PreciousTree(m_home + "/uosbrowser");
        link(m_home, m_cache);
        break;
    case Attack::CacheIsHomeBindMount:
        bindAt(m_home, m_cache);
        break;
    case Attack::CacheLinksAncestor:
        link(testRoot, m_cache);
        break;
    case Attack::LinkToSlashInCache:
        QVERIFY(QDir().mkpath(m_cache));
        link("/", m_cache + "/root-link");
        break;
    case Attack::CacheSwappedAfterScan:
        for (const char *name : {"/document.txt", "/photos/x", "/deep/y"})
            writeFile(m_cache + name, QByteArray(100, 'c'));
        break;
    case Attack::LocalShareSwappedAfterScan:
        writeFile(trash + "/files/x", QByteArray(60, 'f'));
        writeFile(trash + "/info/x.trashinfo", QByteArray(60, 'i'));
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
    }
}

void TestJunk::interfere(Attack attack)
{
    switch (attack) {
    case Attack::CacheSwappedAfterScan:
        // The outside tree holds the very names the scan listed.
        QVERIFY(QDir().rename(m_cache, m_home + "/cache-before"));
        link(m_outside, m_cache);
        break;
    case Attack::LocalShareSwappedAfterScan:
        QVERIFY(QDir().rename(m_home + "/.local/share", m_home + "/.local/share-before"));
        link(m_base + "/share-decoy", m_home + "/.local/share");
        break;
    case Attack::EntrySwappedAfterScan:
        QVERIFY(QDir().rename(m_cache + "/photos", m_home + "/photos-before"));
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
    QFETCH(qint64, promised);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, stays);
    if (needsMounts && !mountsAllowed())
        QSKIP(noMounts);

    m_precious << PreciousTree(m_outside) << PreciousTree(m_home + "/Documents");
    arrange(Attack(attack));
    if (QTest::currentTestFailed())
        return;
    const JunkEntryList entries = JunkScanner::scan(OptionType(category));
    QCOMPARE(names(entries, true), removable);
    QCOMPARE(names(entries, false), unremovable);
    QCOMPARE(qint64(promisedBytes(entries)), promised);

    interfere(Attack(attack));
    // Everything listed is handed to the clean, what the scan marked as
    // staying included, as a caller of the API might.
    const JunkCleanReport report = JunkCleaner::clean(entries);
    QVERIFY(report.bytesRemoved <= quint64(promised));

    const QString root = QFile::decodeName(
        JunkPaths::rootPath(entries.isEmpty() ? JunkRoot::HomeCache : entries.first().root));
    for (const QString &path : qAsConst(gone))
        QVERIFY2(!exists(root + '/' + path), qPrintable(path));
    for (const QString &path : qAsConst(stays))
        QVERIFY2(exists(root + '/' + path), qPrintable(path));
    for (const PreciousTree &tree : qAsConst(m_precious))
        QVERIFY2(tree.intact(), qPrintable(tree.path()));
}

void TestJunk::freedSizeIsTheBytesGone_data()
{
    QTest::addColumn<int>("sizing");
    QTest::addColumn<bool>("needsMounts");
    QTest::addColumn<bool>("asNobody");
    QTest::newRow("plain, hidden and special files") << int(Sizing::Plain) << false << false;
    QTest::newRow("folders this user may not write") << int(Sizing::Unwritable) << false << true;
    QTest::newRow("read-only mount") << int(Sizing::ReadOnlyRoot) << true << false;
    QTest::newRow("nested mount") << int(Sizing::NestedMount) << true << false;
    QTest::newRow("links") << int(Sizing::Links) << false << false;
}

// Builds the case and returns the bytes a clean of all of ~/.cache removes.
quint64 TestJunk::arrange(Sizing sizing)
{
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
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(m_cache + "/app/socket");
        qstrncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        close(fd);
        return 11 + 22 + 33 + 44;
    }
    case Sizing::Unwritable:
        // ~/.cache and "mine" are the user's; "locked" and "root-dir" are
        // root's, like the system's own logs.
        writeFile(m_cache + "/mine/a", QByteArray(100, 'a'));
        writeFile(m_cache + "/mine/locked/b", QByteArray(50, 'b'));
        writeFile(m_cache + "/root-file", QByteArray(30, 'r'));
        writeFile(m_cache + "/root-dir/c", QByteArray(20, 'c'));
        chmod(QFile::encodeName(testRoot).constData(), 0711);
        for (const QString &path : {m_cache, m_cache + "/mine", m_cache + "/mine/a"})
            chown(QFile::encodeName(path).constData(), nobody, nobody);
        return 100 + 30;
    case Sizing::ReadOnlyRoot:
        writeFile(m_cache + "/a.bin", QByteArray(11, 'a'));
        writeFile(m_cache + "/app/b", QByteArray(22, 'b'));
        readOnlyBindOnItself(m_cache);
        return 0;
    case Sizing::NestedMount:
        writeFile(m_cache + "/app/a", QByteArray(10, 'a'));
        writeFile(m_cache + "/b", QByteArray(5, 'b'));
        tmpfsAt(m_cache + "/app/mounted");
        writeFile(m_cache + "/app/mounted/c", QByteArray(1000, 'c'));
        readOnlyBindOnItself(m_cache + "/app/ro");
        writeFile(m_outside + "/bound.txt", QByteArray(300, 'o'));
        bindFileAt(m_outside + "/bound.txt", m_cache + "/app/bound-file");
        bindFileAt(m_outside + "/bound.txt", m_cache + "/bound-entry");
        return 10 + 5;
    case Sizing::Links: {
        PreciousTree outside(m_outside);
        m_precious << outside;
        writeFile(m_cache + "/app/f", QByteArray(25, 'f'));
        const QString target1 = m_outside;
        const QString target2 = m_outside + "/document.txt";
        link(target1, m_cache + "/to-folder");
        link(target2, m_cache + "/app/to-file");
        link("nowhere", m_cache + "/app/dangling");
        return 25 + quint64(QFile::encodeName(target1).size() + QFile::encodeName(target2).size()) + 7;
    }
    }
    return 0;
}

void TestJunk::freedSizeIsTheBytesGone()
{
    QFETCH(int, sizing);
    QFETCH(bool, needsMounts);
    QFETCH(bool, asNobody);
    if (needsMounts && !mountsAllowed())
        QSKIP(noMounts);
    if (asNobody && geteuid() != 0)
        QSKIP("needs root to act as another user");

    const quint64 expected = arrange(Sizing(sizing));
    if (QTest::currentTestFailed())
        return;
    const quint64 before = bytesOnDisk(m_base) + bytesOnDisk(m_home);
    JunkEntryList entries;
    JunkCleanReport report;
    {
        RunAs user(asNobody ? nobody : 0);
        QVERIFY(!asNobody || user.ok());
        entries = JunkScanner::scan(OptionCache);
        report = JunkCleaner::clean(entries);
    }
    const quint64 gone = before - bytesOnDisk(m_base) - bytesOnDisk(m_home);
    QCOMPARE(promisedBytes(entries), expected);
    QCOMPARE(report.bytesRemoved, expected);
    QCOMPARE(gone, expected);
    for (const PreciousTree &tree : qAsConst(m_precious))
        QVERIFY2(tree.intact(), qPrintable(tree.path()));
    if (asNobody)
        chmod(QFile::encodeName(testRoot).constData(), 0700);
}

void TestJunk::oddNamesAreListedAndRemoved()
{
    const QByteArray cache = QFile::encodeName(m_cache);
    QVERIFY(QDir().mkpath(m_cache));
    const QByteArray badFile = QByteArray("bad-\xff\xfe-name");
    const QByteArray badFolder = QByteArray("folder-\xc3(");
    int fd = open((cache + '/' + badFile).constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "thirteen byte", 13), ssize_t(13));
    close(fd);
    QCOMPARE(mkdir((cache + '/' + badFolder).constData(), 0755), 0);
    QCOMPARE(mkdir((cache + '/' + badFolder + "/\x80\x81").constData(), 0755), 0);
    fd = open((cache + '/' + badFolder + "/\x80\x81/\xfe").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "0123456789", 10), ssize_t(10));
    close(fd);
    writeFile(m_cache + "/<b>bold&lt;", QByteArray(1, 'h'));

    const JunkEntryList entries = JunkScanner::scan(OptionCache);
    QCOMPARE(entries.size(), 3);
    QSet<QByteArray> listed;
    for (const JunkEntry &entry : entries) {
        listed.insert(entry.name);
        QCOMPARE(entry.nativePath, cache + '/' + entry.name);
        QVERIFY(!entry.fileName().isEmpty());
    }
    QCOMPARE(listed, (QSet<QByteArray>{badFile, badFolder, "<b>bold&lt;"}));
    QCOMPARE(promisedBytes(entries), quint64(13 + 10 + 1));

    const JunkCleanReport report = JunkCleaner::clean(entries);
    QCOMPARE(report.bytesRemoved, quint64(24));
    QCOMPARE(report.leftCount(), 0);
    QVERIFY(QDir(m_cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

void TestJunk::treeBeyondThePathLimit()
{
    // 3,000 levels of 30-byte names: paths of about 93,000 bytes, far beyond
    // PATH_MAX. A file every 250 levels and at the bottom, and a side folder
    // at every level so that helpers have something to take.
    QVERIFY(QDir().mkpath(m_cache));
    int folder = open(QFile::encodeName(m_cache).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(folder >= 0);
    QCOMPARE(mkdirat(folder, "deep", 0755), 0);
    int level = openat(folder, "deep", O_RDONLY | O_DIRECTORY);
    close(folder);
    quint64 expected = 0;
    constexpr int depth = 3000;
    for (int i = 0; i < depth; ++i) {
        if (i % 250 == 0 || i == depth - 1) {
            const int file = openat(level, "data", O_WRONLY | O_CREAT, 0644);
            QVERIFY(file >= 0);
            QCOMPARE(write(file, "seven b", 7), ssize_t(7));
            close(file);
            expected += 7;
        }
        QCOMPARE(mkdirat(level, "side", 0755), 0);
        const QByteArray name = QByteArray::number(i).rightJustified(30, 'd');
        QCOMPARE(mkdirat(level, name.constData(), 0755), 0);
        const int next = openat(level, name.constData(), O_RDONLY | O_DIRECTORY);
        close(level);
        level = next;
        QVERIFY(level >= 0);
    }
    close(level);

    // Few descriptors to spare: a walk that kept one per level would fail.
    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    const int openNow = int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(openNow + 48);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const quint64 handoffsBefore = FileTreeWalker::handoffsForTesting();
    const JunkEntryList entries = JunkScanner::scan(OptionCache);
    const JunkCleanReport report = JunkCleaner::clean(entries);
    setrlimit(RLIMIT_NOFILE, &saved);

    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().size, expected);
    QCOMPARE(entries.first().obstacle, JunkObstacle::None);
    QCOMPARE(report.bytesRemoved, expected);
    QVERIFY(report.results.first().gone);
    QVERIFY(!exists(m_cache + "/deep"));
    QVERIFY(FileTreeWalker::handoffsForTesting() > handoffsBefore);
}

void TestJunk::swappedFolderCannotRedirectRemoval()
{
    // While the removal runs, another thread keeps exchanging a real folder
    // inside the selection with a link to the precious tree. Whatever the
    // interleaving, the precious tree must survive.
    PreciousTree precious(m_outside);
    const int cache = open(QFile::encodeName(m_base).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(cache >= 0);
    for (int round = 0; round < 40; ++round) {
        const QString selected = m_base + QStringLiteral("/race%1").arg(round);
        for (int i = 0; i < 50; ++i)
            writeFile(selected + QStringLiteral("/sub/f%1").arg(i), "x");
        for (int i = 0; i < 50; ++i)
            writeFile(selected + QStringLiteral("/g%1").arg(i), "y");
        link(precious.path(), selected + "/swap");

        std::atomic_bool done{false};
        const QByteArray sub = QFile::encodeName(selected + "/sub");
        const QByteArray swap = QFile::encodeName(selected + "/swap");
        std::thread swapper([&] {
            while (!done)
                renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE);
        });
        FileTreeWalker::remove(cache, QFile::encodeName(QFileInfo(selected).fileName()));
        done = true;
        swapper.join();
        QVERIFY2(precious.intact(), qPrintable(QStringLiteral("round %1").arg(round)));
        QDir(selected).removeRecursively();
    }
    close(cache);
}

void TestJunk::sizesAbove4GiBAddUp()
{
    QVERIFY(QDir().mkpath(m_cache));
    for (const char *name : {"/big1.img", "/big2.img"}) {
        QFile file(m_cache + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(3) << 30)); // sparse: no disk space used
    }
    const JunkEntryList entries = JunkScanner::scan(OptionCache);
    QCOMPARE(promisedBytes(entries), quint64(6) << 30);
    QCOMPARE(JunkCleaner::clean(entries).bytesRemoved, quint64(6) << 30);
}

void TestJunk::stopLeavesTheRestUnreached()
{
    writeFile(m_cache + "/a", "a");
    const JunkEntryList entries = JunkScanner::scan(OptionCache);
    const std::atomic_bool stop{true};
    const JunkCleanReport report = JunkCleaner::clean(entries, &stop);
    QVERIFY(report.stopped);
    QCOMPARE(report.bytesRemoved, quint64(0));
    QVERIFY(!report.results.first().reached);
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
    writeFile(workingFolder + "/home/.cache/app/data", QByteArray(40, 'd'));
    writeFile(workingFolder + "/home/.local/share/Trash/files/old", QByteArray(30, 't'));
    const QString previousFolder = QDir::currentPath();
    const QByteArray previousHome = qgetenv("HOME");
    QVERIFY(QDir::setCurrent(workingFolder));
    if (unset)
        qunsetenv("HOME");
    else
        qputenv("HOME", home);

    JunkEntryList entries;
    for (OptionType type : {OptionCache, OptionBrowser, OptionRecycleBin})
        entries += JunkScanner::scan(type);
    const JunkCleanReport report = JunkCleaner::clean(entries);

    qputenv("HOME", previousHome);
    QVERIFY(QDir::setCurrent(previousFolder));
    for (const JunkEntry &entry : entries)
        QVERIFY2(!entry.removable, qPrintable(entry.path()));
    QCOMPARE(report.bytesRemoved, quint64(0));
    QCOMPARE(readAll(workingFolder + "/home/.cache/app/data"), QByteArray(40, 'd'));
    QCOMPARE(readAll(workingFolder + "/home/.local/share/Trash/files/old"), QByteArray(30, 't'));
}

QTEST_GUILESS_MAIN(TestJunk)
#include "tst_junk.moc"
