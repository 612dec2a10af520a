// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appcore/cleanstatistics.h"
#include "core/system/sizeformat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "testfiles.h"
#include "testprocess.h"

// QtTest runs these slots in the order declared, and the statistics store is a single instance
// kept alive across all of them, so each slot sees what earlier slots did to it unless init()
// clears the disk first.
class TestCleanStatistics : public QObject
{
    Q_OBJECT
private slots:
    // Refuses to run unless the configuration home lies inside the private test root, so no slot
    // can touch a real account's statistics.
    void initTestCase();
    // Runs before every slot.
    void init();
    // Runs first, so the store is built over a missing file.
    void freshAccountReadsZero();
    void twoCleansAddUp();
    void emptyCleanIsRecorded();
    void cleanOfAnotherProcessCounts();
    void largeSizesDoNotWrap_data();
    void largeSizesDoNotWrap();
    void malformedFileReadsZeroAndIsRewritten_data();
    void malformedFileReadsZeroAndIsRewritten();
    void hostileFileIsNeverFollowedNorBlocksOn_data();
    void hostileFileIsNeverFollowedNorBlocksOn();
    void failedRecordLeavesTheFileAndSaysWhy_data();
    void failedRecordLeavesTheFileAndSaysWhy();
    void commandLineReportsAFailedRecord();
    void recordsOfTwoProcessesAllCount();
};

namespace {

// Empty when the variable is unset; initTestCase() then fails, so later slots never build paths
// from an empty root.
QString configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

// Must match the organization and application names set in main(), because the store derives its
// file from them.
QString settingsPath()
{
    return configHome() + QStringLiteral("/tarvoni/Korrimo/settings.ini");
}

// QSettings objects on one file share their cache, and sync() rereads a file
// that changed on disk: this makes the store see what the test wrote.
void reloadStore()
{
    // Building a QSettings here and syncing it makes the shared cache drop or reread what it held
    // for the path.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.sync();
}

// A failed QVERIFY here returns only from this helper; the failure is still recorded, and the
// calling slot goes on.
void writeSettingsFile(const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();
    reloadStore();
}

// Status starts as AccessError and the strings start empty, so a file that could not be copied
// reads as an error rather than as a file holding empty values.
struct DiskValues {
    QSettings::Status status = QSettings::AccessError;
    QString lastSize;
    QString lastTime;
    QString totalSize;
};

// Reads what is on disk now. A second QSettings on the same path would share
// the store's unsaved values, so read a copy of the file instead.
DiskValues readDisk()
{
    DiskValues values;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    // On a missing settings file or an unusable temporary folder, the defaults above are returned.
    if (!dir.isValid() || !QFile::copy(settingsPath(), copy))
        return values;
    QSettings settings(copy, QSettings::IniFormat);
    values.status = settings.status();
    values.lastSize = settings.value(QLatin1String(CleanStatisticsKeys::LastCleanSize)).toString();
    values.lastTime = settings.value(QLatin1String(CleanStatisticsKeys::LastCleanTime)).toString();
    values.totalSize = settings.value(QLatin1String(CleanStatisticsKeys::TotalCleanSize)).toString();
    return values;
}

} // namespace

void TestCleanStatistics::initTestCase()
{
    // Never write the statistics of the real account.
    const QString root = qEnvironmentVariable("TIDVARN_TEST_ROOT");
    // The trailing slash keeps a sibling folder whose name merely starts with the root's name from
    // passing the check.
    QVERIFY2(!root.isEmpty() && configHome().startsWith(root + QLatin1Char('/')),
             "run through run-test.sh so that XDG_CONFIG_HOME is private");
}

void TestCleanStatistics::init()
{
    // Remove the whole folder: the store must create it again itself.
    QVERIFY(QDir(configHome() + QStringLiteral("/tarvoni")).removeRecursively());
    // Without this the shared QSettings cache could still hold the previous slot's values after
    // the files are gone.
    reloadStore();
}

void TestCleanStatistics::freshAccountReadsZero()
{
    CleanStatistics *statistics = CleanStatistics::instance();
    // A second call must hand back the same object.
    QCOMPARE(CleanStatistics::instance(), statistics);
    // Zero bytes is shown as "0 Byte" by the size text.
    QCOMPARE(statistics->lastCleanSizeText(), QStringLiteral("0 Byte"));
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("0 Byte"));
    QCOMPARE(statistics->lastCleanTime(), quint64(0));
    // Reading alone leaves the disk untouched.
    QVERIFY(!QFile::exists(settingsPath()));
}

void TestCleanStatistics::twoCleansAddUp()
{
    CleanStatistics *statistics = CleanStatistics::instance();
    statistics->recordClean(100);
    // Taken after the first record, so the bounds below only hold the second record's time, in
    // whole seconds.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    statistics->recordClean(50);
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    QCOMPARE(statistics->lastCleanSizeText(), QStringLiteral("50 Byte"));
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("150 Byte"));
    QVERIFY(statistics->lastCleanTime() >= quint64(before));
    QVERIFY(statistics->lastCleanTime() <= quint64(after));

    // Saved at once, with no event loop run since.
    const DiskValues disk = readDisk();
    QCOMPARE(disk.status, QSettings::NoError);
    QCOMPARE(disk.lastSize, QStringLiteral("50"));
    QCOMPARE(disk.totalSize, QStringLiteral("150"));
    // The time is stored as a plain decimal number of seconds.
    QCOMPARE(disk.lastTime, QString::number(statistics->lastCleanTime()));
}

void TestCleanStatistics::emptyCleanIsRecorded()
{
    // Seeds last size 100, time 1000 and total 300, so the zero record can be seen changing the
    // last size and time while leaving the total.
    writeSettingsFile("[General]\nLastCleanSize=100\nLastCleanTime=1000\nTotalCleanSize=300\n");
    CleanStatistics *statistics = CleanStatistics::instance();
    QCOMPARE(statistics->lastCleanSizeText(), QStringLiteral("100 Byte"));
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("300 Byte"));
    QCOMPARE(statistics->lastCleanTime(), quint64(1000));

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // A clean of zero bytes still counts: the last size becomes 0, the time moves to now and the
    // total stays 300 + 0 = 300.
    statistics->recordClean(0);
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    QCOMPARE(statistics->lastCleanSizeText(), QStringLiteral("0 Byte"));
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("300 Byte"));
    QVERIFY(statistics->lastCleanTime() >= quint64(before));
    QVERIFY(statistics->lastCleanTime() <= quint64(after));
    const DiskValues disk = readDisk();
    QCOMPARE(disk.lastSize, QStringLiteral("0"));
    QCOMPARE(disk.totalSize, QStringLiteral("300"));
    QCOMPARE(disk.lastTime, QString::number(statistics->lastCleanTime()));
}

// The command line records its clean from a process of its own while the
// window's store is alive: the store must add to that, not to its old total.
void TestCleanStatistics::cleanOfAnotherProcessCounts()
{
    CleanStatistics *statistics = CleanStatistics::instance();
    statistics->recordClean(100);
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("100 Byte"));

    // Written past QSettings, as another process writes it.
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file now claims a total of 1100. The reads below show that the store takes its values
    // from the file rather than from what it recorded itself.
    file.write("[General]\nLastCleanSize=1000\nLastCleanTime=2000\nTotalCleanSize=1100\n");
    file.close();
    QCOMPARE(statistics->lastCleanSizeText(), SizeFormat::formatSize(1000));
    QCOMPARE(statistics->totalCleanSizeText(), SizeFormat::formatSize(1100));
    QCOMPARE(statistics->lastCleanTime(), quint64(2000));

    // Adds to the total it read from the file: 1100 + 50 = 1150. Adding to its own earlier total
    // would give 100 + 50 = 150.
    statistics->recordClean(50);
    const DiskValues disk = readDisk();
    QCOMPARE(disk.lastSize, QStringLiteral("50"));
    QCOMPARE(disk.totalSize, QStringLiteral("1150"));
}

void TestCleanStatistics::largeSizesDoNotWrap_data()
{
    QTest::addColumn<quint64>("first");
    QTest::addColumn<quint64>("second");
    QTest::addColumn<quint64>("total");

    // gib is 2^30 bytes; half is 2^63, one past the largest qint64.
    constexpr quint64 gib = quint64(1) << 30;
    constexpr quint64 half = quint64(1) << 63;
    // 5 GiB + 3 GiB = 8 GiB, which needs more than 32 bits.
    QTest::newRow("beyond 32 bits") << 5 * gib << 3 * gib << 8 * gib;
    // (2^63 - 10) + 100 = 2^63 + 90, which a signed 64-bit sum could not hold.
    QTest::newRow("beyond signed 64 bits") << half - 10 << quint64(100) << half + 90;
    // 2^63 + (2^63 - 1) = 2^64 - 1, the largest quint64, reached exactly with no wrap.
    QTest::newRow("largest total") << half << half - 1 << ~quint64(0);
}

void TestCleanStatistics::largeSizesDoNotWrap()
{
    QFETCH(quint64, first);
    QFETCH(quint64, second);
    QFETCH(quint64, total);

    CleanStatistics *statistics = CleanStatistics::instance();
    statistics->recordClean(first);
    statistics->recordClean(second);

    // Compared through formatSize so the test does not depend on the unit the formatter picks for
    // large sizes.
    QCOMPARE(statistics->lastCleanSizeText(), SizeFormat::formatSize(second));
    QCOMPARE(statistics->totalCleanSizeText(), SizeFormat::formatSize(total));
    const DiskValues disk = readDisk();
    QCOMPARE(disk.status, QSettings::NoError);
    // On disk, sizes are kept as unsigned decimal text, so the sum from the last row reads back as
    // 18446744073709551615.
    QCOMPARE(disk.lastSize, QString::number(second));
    QCOMPARE(disk.totalSize, QString::number(total));
}

void TestCleanStatistics::malformedFileReadsZeroAndIsRewritten_data()
{
    QTest::addColumn<QByteArray>("content");

    static const char garbage[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x00\x01[\x02\x03\n\0\0\xc3\x28\xa0\xa1\n";
    // The length is the array size minus the terminator the literal adds, so the embedded NUL
    // bytes are kept.
    QTest::newRow("binary garbage") << QByteArray(garbage, sizeof garbage - 1);
    // Text, bytes that are not UTF-8 and a number followed by a unit must all read as zero.
    QTest::newRow("values not numbers") << QByteArray(
        "[General]\nLastCleanSize=abc\nLastCleanTime=\xff\xfe\nTotalCleanSize=12 KB\n");
    QTest::newRow("negative values") << QByteArray(
        "[General]\nLastCleanSize=-1\nLastCleanTime=-5\nTotalCleanSize=-100\n");
    // A section header with no closing bracket, an empty value, a key with no equals sign and an
    // equals sign with no key.
    QTest::newRow("unclosed section") << QByteArray("[General\nLastCleanSize=\nTotalCleanSize\n=");
}

void TestCleanStatistics::malformedFileReadsZeroAndIsRewritten()
{
    QFETCH(QByteArray, content);

    writeSettingsFile(content);
    CleanStatistics *statistics = CleanStatistics::instance();
    // Whatever the file held, every value reads as zero.
    QCOMPARE(statistics->lastCleanSizeText(), QStringLiteral("0 Byte"));
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("0 Byte"));
    QCOMPARE(statistics->lastCleanTime(), quint64(0));

    // Starting from zero, the total becomes 70, so nothing from the bad file is added in.
    statistics->recordClean(70);
    QCOMPARE(statistics->lastCleanSizeText(), QStringLiteral("70 Byte"));
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("70 Byte"));
    QVERIFY(statistics->lastCleanTime() > 0);
    const DiskValues disk = readDisk();
    QCOMPARE(disk.status, QSettings::NoError);
    QCOMPARE(disk.lastSize, QStringLiteral("70"));
    QCOMPARE(disk.totalSize, QStringLiteral("70"));
    QCOMPARE(disk.lastTime, QString::number(statistics->lastCleanTime()));
}

// What another program may have left where the statistics live. None of
// it is read through or waited on; each record replaces it with a file of
// our own, and a file it pointed to is left as it was.
void TestCleanStatistics::hostileFileIsNeverFollowedNorBlocksOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a user's text file") << "link";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to /dev/zero") << "link to zero";
}

void TestCleanStatistics::hostileFileIsNeverFollowedNorBlocksOn()
{
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
    const QString target = configHome() + QStringLiteral("/notes.txt");
    // The notes contain lines that look like keys, so reading through the link would give a total
    // of 7 instead of zero.
    const QByteArray notes = "LastCleanSize=5\nTotalCleanSize=7\nmy own notes\n";
    writeFile(target, notes);
    const QByteArray native = QFile::encodeName(settingsPath());
    const QString fifo = configHome() + QStringLiteral("/fifo");
    QFile::remove(fifo);
    // The spare FIFO is made for every row; it is the link target in one row and is checked at the
    // end to still be a FIFO.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    if (kind == "fifo")
        QCOMPARE(mkfifo(native.constData(), 0644), 0);
    else if (kind == "link")
        QVERIFY(QFile::link(target, settingsPath()));
    else if (kind == "link to fifo")
        QVERIFY(QFile::link(fifo, settingsPath()));
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), settingsPath()));

    // These reads must return at once. Opening a FIFO, or reading /dev/zero to its end, would hang
    // here.
    CleanStatistics *statistics = CleanStatistics::instance();
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("0 Byte"));
    QCOMPARE(statistics->lastCleanTime(), quint64(0));
    QString error;
    // The error text is passed in so a failure shows the store's reason.
    QVERIFY2(statistics->recordClean(40, &error), qPrintable(error));
    QVERIFY(statistics->recordClean(2));

    struct stat st;
    // lstat looks at the path itself and does not follow a link; after recording, a regular file
    // must be there.
    QCOMPARE(lstat(native.constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    // 40 + 2 = 42. Nothing is taken from the notes file, the FIFO or /dev/zero.
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("42 Byte"));
    QCOMPARE(readDisk().totalSize, QStringLiteral("42"));
    // The file the link pointed to is left byte for byte as it was.
    QCOMPARE(readAll(target), notes);
    QCOMPARE(lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

// A record that cannot be saved says so, and the file keeps what it held.
void TestCleanStatistics::failedRecordLeavesTheFileAndSaysWhy_data()
{
    QTest::addColumn<QString>("kind");
    // A text that the error message must contain, naming the path that blocked the record.
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder in its place") << "folder"
                                           << "settings.ini";
    QTest::newRow("lock file is a FIFO") << "lock fifo"
                                         << "settings.ini.lock";
    QTest::newRow("read-only folder") << "read-only"
                                      << "settings.ini";
    QTest::newRow("full folder") << "full"
                                 << "settings.ini";
}

void TestCleanStatistics::failedRecordLeavesTheFileAndSaysWhy()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString dir = QFileInfo(settingsPath()).path();
    const QByteArray before = "[General]\nLastCleanSize=10\nLastCleanTime=1000\nTotalCleanSize=30\n";
    if (kind == "folder") {
        // The folder sits where the settings file belongs and holds an entry, and it is checked
        // below to still be there.
        QVERIFY(QDir().mkpath(settingsPath() + QStringLiteral("/inside")));
    } else {
        writeSettingsFile(before);
    }
    if (kind == "lock fifo")
        QCOMPARE(mkfifo(QFile::encodeName(settingsPath() + QStringLiteral(".lock")).constData(), 0644), 0);

    MountGuard mounts;
    if (kind == "read-only" || kind == "full") {
        // As root every folder is writable; only a mount is not.
        if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
            QSKIP("needs a private mount namespace (root and unshare)");
        if (kind == "read-only") {
            QVERIFY(mounts.bindReadOnly(dir));
        } else {
            // A 64 KiB tmpfs over the folder hides the file written earlier, so it is written
            // again inside the mount.
            QVERIFY(mounts.mount({"-t", "tmpfs", "-o", "size=64k", "tmpfs"}, dir));
            writeSettingsFile(before);
            // Fills the rest of the folder.
            QFile filler(dir + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Writes 4 KiB blocks until a write comes up short or a flush fails, which happens
            // once the tmpfs is full.
            while (filler.write(block) == block.size() && filler.flush()) { }
            filler.close();
            QVERIFY(filler.size() > 0);
        }
    }

    QString error;
    // The record must fail and report why.
    QVERIFY(!CleanStatistics::instance()->recordClean(70, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    if (kind == "folder") {
        QVERIFY(QFileInfo(settingsPath() + QStringLiteral("/inside")).isDir());
    } else {
        // The file keeps its bytes, and the total still reads 30 from it, not 30 + 70.
        QCOMPARE(readAll(settingsPath()), before);
        QCOMPARE(CleanStatistics::instance()->totalCleanSizeText(), QStringLiteral("30 Byte"));
    }
    // Nothing of ours is left beside it.
    const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        QVERIFY2(!name.startsWith(QLatin1String(".tidvarn-")), qPrintable(name));
}

// The command line's clean exits with 3 and the reason when its record fails.
void TestCleanStatistics::commandLineReportsAFailedRecord()
{
    // A folder in place of the settings file makes the command line's record fail.
    QVERIFY(QDir().mkpath(settingsPath() + QStringLiteral("/inside")));
    QProcess program;
    // The program's path comes from a macro defined at build time.
    program.start(QStringLiteral(TIDVARN_BINARY), {"clean", "--run", "trash"});
    QVERIFY(program.waitForFinished(60000));
    const QString error = QString::fromUtf8(program.readAllStandardError());
    // Exit code 3 marks a clean whose record failed, and standard error must name the settings
    // file.
    QCOMPARE(program.exitCode(), 3);
    QVERIFY2(error.contains(settingsPath()), qPrintable(error));
}

// Two processes record at once, as the window and the command line may:
// every record counts.
void TestCleanStatistics::recordsOfTwoProcessesAllCount()
{
    // 2 processes × 20 records × 1000 bytes should give a total of 40000.
    const int records = 20;
    QList<QProcess *> children;
    for (int i = 0; i < 2; ++i) {
        auto *child = new QProcess(this);
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts this test executable again; main() sees --record and records instead of running
        // the tests.
        child->start(QCoreApplication::applicationFilePath(), {"--record", QString::number(records), "1000"});
        children << child;
    }
    for (QProcess *child : qAsConst(children)) {
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);
        delete child;
    }
    // Any record lost to the two processes overwriting each other would leave the total below
    // 40000.
    QCOMPARE(readDisk().totalSize, QString::number(2 * records * 1000));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Where the program keeps its settings: tarvoni/Korrimo/settings.ini.
    app.setOrganizationName(QStringLiteral("tarvoni"));
    // These names decide where the store keeps its file, matching settingsPath().
    app.setApplicationName(QStringLiteral("Korrimo"));
    // A second process of the concurrency test: --record COUNT BYTES.
    if (argc == 4 && qstrcmp(argv[1], "--record") == 0) {
        // atoi() returns 0 for text that is not a number, so such a count records nothing.
        for (int i = 0; i < atoi(argv[2]); ++i) {
            // Exits with 1 at the first failed record, which fails the parent's exit-code check.
            if (!CleanStatistics::instance()->recordClean(quint64(atoll(argv[3]))))
                return 1;
        }
        return 0;
    }
    // Any other command line runs the test slots.
    TestCleanStatistics test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cleanstatistics.moc"
