// The junk sources and the clean, on a fixture home and fixture system
// folders. Every clean is checked against a tree of precious files outside
// the selection that must come through byte for byte.
#include "core/fileaccess.h"
#include "core/junkcleaner.h"
#include "core/junkpaths.h"
#include "core/packagecommands.h"
#include "core/saferemover.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include "testfiles.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString testRoot = qEnvironmentVariable("TIDVARN_TEST_ROOT");

void makeDir(const QString &path)
{
    QVERIFY2(QDir().mkpath(path), qPrintable(path));
}

void makeLink(const QString &target, const QString &link)
{
    QVERIFY2(QFile::link(target, link), qPrintable(link));
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList names(const QFileInfoList &list)
{
    QStringList result;
    for (const QFileInfo &info : list)
        result << info.absoluteFilePath();
    return result;
}

// A tree of files whose every byte is remembered.
class PreciousTree
{
public:
    explicit PreciousTree(const QString &root) : m_root(root)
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
        QDirIterator it(m_root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString &file : qAsConst(files)) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            hash.addData(file.toUtf8());
            hash.addData(f.readAll());
        }
        return hash.result();
    }
    QString m_root;
    QByteArray m_digest;
};

} // namespace

class TestJunk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void cacheCategoryByPackageManager_data();
    void cacheCategoryByPackageManager();
    void logBrowserAndTrashCategories();

    void cleanRemovesSelectionButNothingBeyond();
    void cleanOfTrashOnlyCountsNothing();
    void trashThatIsALinkIsNotFollowed();
    void unwritablePathStaysButCounts();
    void mountBelowSelectionIsNotEntered();
    void swappedDirectoryCannotRedirectRemoval();
    void sizesAbove4GiBAddUp();
    void stopRequestLeavesTheRestAlone();

private:
    QString m_home;
    QString m_system;
    QString m_outside;
};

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
    const QString base = QDir(testRoot).filePath(QStringLiteral("case-%1").arg(QTest::currentTestFunction()));
    QDir(base).removeRecursively();
    m_home = QDir::homePath();
    QDir(m_home).removeRecursively();
    makeDir(m_home);
    m_system = base + "/system";
    m_outside = base + "/outside";
    JunkPaths::setSystemFoldersForTesting(m_system + "/var/crash", m_system + "/var/log");
    PackageCommands::setCacheDirectoriesForTesting(m_system + "/apt/archives/", m_system + "/pacman/pkg/");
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
        makeDir(m_system + '/' + folder + "/partial");
    }
    writeFile(m_home + "/.cache/thumbnails/x.png", "png");
    writeFile(m_home + "/.cache/file.bin", "bin");
    writeFile(m_home + "/.cache/.hidden", "hidden");
    writeFile(m_home + "/.cache/uosbrowser/Cache/data", "web");

    const QStringList entries = names(JunkPaths::categoryEntries(OptionCache));
    QStringList expectedHome{m_home + "/.cache/file.bin", m_home + "/.cache/thumbnails"};
    QStringList expected;
    if (!packageFolder.isEmpty())
        expected << m_system + '/' + packageFolder + "/pkg.deb";
    QCOMPARE(entries.mid(0, expected.size()), expected);
    QStringList home = entries.mid(expected.size());
    home.sort();
    QCOMPARE(home, expectedHome);
}

void TestJunk::logBrowserAndTrashCategories()
{
    writeFile(m_system + "/var/crash/app.crash", "crash");
    makeDir(m_system + "/var/crash/subdir");
    writeFile(m_system + "/var/log/syslog", "log");
    writeFile(m_system + "/var/log/apt/history.log", "log");
    writeFile(m_system + "/var/log/.hidden", "log");
    makeLink(m_system + "/nowhere", m_system + "/var/log/dangling");
    QCOMPARE(mkfifo(QFile::encodeName(m_system + "/var/log/fifo").constData(), 0600), 0);

    QStringList logs = names(JunkPaths::categoryEntries(OptionLog));
    QCOMPARE(logs.takeFirst(), m_system + "/var/crash/app.crash");
    logs.sort();
    QCOMPARE(logs, (QStringList{m_system + "/var/log/apt", m_system + "/var/log/syslog"}));

    // The browser and trash categories hold their folder even when it is missing.
    QCOMPARE(names(JunkPaths::categoryEntries(OptionBrowser)), QStringList{m_home + "/.cache/uosbrowser"});
    QCOMPARE(JunkPaths::categoryEntries(OptionRecycleBin).size(), 1);
    QCOMPARE(JunkPaths::categoryEntries(OptionRecycleBin).first().filePath(), m_home + "/.local/share/Trash/");
    QVERIFY(JunkPaths::categoryEntries(OptionEnd).isEmpty());
}

void TestJunk::cleanRemovesSelectionButNothingBeyond()
{
    PreciousTree precious(m_outside);
    const QString cache = m_home + "/.cache";
    writeFile(cache + "/plain.bin", QByteArray(10, 'p'));
    makeLink(precious.path(), cache + "/link-to-precious");
    writeFile(cache + "/app/data", QByteArray(20, 'd'));
    makeLink(precious.path(), cache + "/app/link-inside");
    makeLink(precious.path() + "/document.txt", cache + "/app/file-link-inside");
    writeFile(cache + "/hidden-only/.secret", QByteArray(30, 's'));
    writeFile(cache + "/kept.bin", "not selected");

    JunkSelection selection;
    selection.paths = QStringList{cache + "/plain.bin", cache + "/link-to-precious", cache + "/app",
                                  cache + "/hidden-only", cache + "/missing"};
    for (const QString &path : qAsConst(selection.paths))
        QVERIFY(path.startsWith(testRoot));
    const std::atomic_bool stop{false};
    const quint64 total = JunkCleaner::clean(selection, stop);

    // The link counts what it points at (measured before removal), the
    // hidden-only folder counts nothing but goes whole.
    const quint64 preciousSize = quint64(FileAccess::totalSize(precious.path()));
    QCOMPARE(total, 10 + preciousSize + (20 + preciousSize + 20) + 0);
    for (const QString &path : qAsConst(selection.paths))
        QVERIFY2(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), qPrintable(path));
    QVERIFY(QFile::exists(cache + "/kept.bin"));
    QVERIFY(precious.intact());
}

void TestJunk::cleanOfTrashOnlyCountsNothing()
{
    PreciousTree precious(m_outside);
    const QString trash = m_home + "/.local/share/Trash";
    writeFile(trash + "/files/old.txt", QByteArray(100, 'o'));
    writeFile(trash + "/files/folder/.hidden", "x");
    makeLink(precious.path(), trash + "/files/link-out");
    writeFile(trash + "/info/old.txt.trashinfo", "[Trash Info]");
    writeFile(trash + "/directorysizes", "keep");

    JunkSelection selection;
    selection.trash = true;
    const std::atomic_bool stop{false};
    QCOMPARE(JunkCleaner::clean(selection, stop), quint64(0));
    QVERIFY(!QFileInfo::exists(trash + "/files"));
    QVERIFY(!QFileInfo::exists(trash + "/info"));
    QVERIFY(QFileInfo::exists(trash + "/directorysizes"));
    QVERIFY(precious.intact());
}

void TestJunk::trashThatIsALinkIsNotFollowed()
{
    writeFile(m_outside + "/files/x", "inside the linked trash");
    writeFile(m_outside + "/info/x.trashinfo", "[Trash Info]");
    PreciousTree precious(m_outside);
    makeDir(m_home + "/.local/share");
    makeLink(precious.path(), m_home + "/.local/share/Trash");

    JunkSelection selection;
    selection.trash = true;
    const std::atomic_bool stop{false};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Not emptying the trash")));
    JunkCleaner::clean(selection, stop);
    QVERIFY(precious.intact());
    QVERIFY(QFileInfo(m_home + "/.local/share/Trash").isSymLink());
}

void TestJunk::unwritablePathStaysButCounts()
{
    if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
        QSKIP("needs a private mount namespace (root and unshare)");
    const QString readOnly = m_system + "/var/log";
    writeFile(readOnly + "/root-owned.log", QByteArray(64, 'l'));
    writeFile(readOnly + "/old/rotated.log.1", QByteArray(36, 'r'));
    QVERIFY(run("mount", {"--bind", readOnly, readOnly}));
    QVERIFY(run("mount", {"-o", "remount,bind,ro", readOnly}));

    JunkSelection selection;
    selection.paths = QStringList{readOnly + "/root-owned.log", readOnly + "/old"};
    const std::atomic_bool stop{false};
    const quint64 total = JunkCleaner::clean(selection, stop);
    QVERIFY(run("umount", {readOnly}));

    QCOMPARE(total, quint64(64 + 36));
    QVERIFY(QFile::exists(readOnly + "/root-owned.log"));
    QVERIFY(QFile::exists(readOnly + "/old/rotated.log.1"));
}

void TestJunk::mountBelowSelectionIsNotEntered()
{
    if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
        QSKIP("needs a private mount namespace (root and unshare)");
    PreciousTree precious(m_outside);
    const QString selected = m_home + "/.cache/app";
    writeFile(selected + "/junk", "junk");
    makeDir(selected + "/bound");
    makeDir(selected + "/tmpfs");
    // A bind mount of the same file system, and a file system of its own.
    QVERIFY(run("mount", {"--bind", precious.path(), selected + "/bound"}));
    QVERIFY(run("mount", {"-t", "tmpfs", "tmpfs", selected + "/tmpfs"}));
    writeFile(selected + "/tmpfs/other-fs-file", "on another file system");

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("another file system")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("another file system")));
    QVERIFY(!SafeRemover::remove(selected));
    QVERIFY(!QFileInfo::exists(selected + "/junk"));
    QVERIFY(QFileInfo::exists(selected + "/tmpfs/other-fs-file"));
    QVERIFY(precious.intact());
    QVERIFY(run("umount", {selected + "/bound"}));
    QVERIFY(run("umount", {selected + "/tmpfs"}));
    QVERIFY(precious.intact());
}

void TestJunk::swappedDirectoryCannotRedirectRemoval()
{
    // While the removal runs, another thread keeps exchanging a real folder
    // inside the selection with a link to the precious tree. Whatever the
    // interleaving, the precious tree must survive.
    PreciousTree precious(m_outside);
    for (int round = 0; round < 40; ++round) {
        const QString selected = m_home + QStringLiteral("/.cache/race%1").arg(round);
        for (int i = 0; i < 50; ++i)
            writeFile(selected + QStringLiteral("/sub/f%1").arg(i), "x");
        for (int i = 0; i < 50; ++i)
            writeFile(selected + QStringLiteral("/g%1").arg(i), "y");
        makeLink(precious.path(), selected + "/swap");

        std::atomic_bool done{false};
        const QByteArray sub = QFile::encodeName(selected + "/sub");
        const QByteArray swap = QFile::encodeName(selected + "/swap");
        std::thread swapper([&] {
            while (!done)
                renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE);
        });
        SafeRemover::remove(selected);
        done = true;
        swapper.join();
        QVERIFY2(precious.intact(), qPrintable(QStringLiteral("round %1").arg(round)));
        QDir(selected).removeRecursively();
    }
}

void TestJunk::sizesAbove4GiBAddUp()
{
    const QString cache = m_home + "/.cache";
    makeDir(cache);
    const qint64 threeGiB = qint64(3) << 30;
    for (const char *name : {"/big1.img", "/big2.img"}) {
        QFile file(cache + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(threeGiB)); // sparse: no disk space used
    }
    JunkSelection selection;
    selection.paths = QStringList{cache + "/big1.img", cache + "/big2.img"};
    const std::atomic_bool stop{false};
    QCOMPARE(JunkCleaner::clean(selection, stop), quint64(6) << 30);
}

void TestJunk::stopRequestLeavesTheRestAlone()
{
    writeFile(m_home + "/.cache/a", "a");
    JunkSelection selection;
    selection.paths = QStringList{m_home + "/.cache/a"};
    const std::atomic_bool stop{true};
    QCOMPARE(JunkCleaner::clean(selection, stop), quint64(0));
    QVERIFY(QFile::exists(m_home + "/.cache/a"));
}

QTEST_GUILESS_MAIN(TestJunk)
#include "tst_junk.moc"
