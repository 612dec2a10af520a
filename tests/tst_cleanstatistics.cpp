// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cleanstatistics.h"
#include "core/sizeformat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestCleanStatistics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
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
};

namespace {

QString configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

QString settingsPath()
{
    return configHome() + QStringLiteral("/tarvoni/Korrimo/settings.ini");
}

// QSettings objects on one file share their cache, and sync() rereads a file
// that changed on disk: this makes the store see what the test wrote.
void reloadStore()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.sync();
}

void writeSettingsFile(const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();
    reloadStore();
}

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
    QVERIFY2(!root.isEmpty() && configHome().startsWith(root + QLatin1Char('/')),
             "run through run-test.sh so that XDG_CONFIG_HOME is private");
}

void TestCleanStatistics::init()
{
    // Remove the whole folder: the store must create it again itself.
    QVERIFY(QDir(configHome() + QStringLiteral("/tarvoni")).removeRecursively());
    reloadStore();
}

void TestCleanStatistics::freshAccountReadsZero()
{
    CleanStatistics *statistics = CleanStatistics::instance();
    QCOMPARE(CleanStatistics::instance(), statistics);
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
    QCOMPARE(disk.lastTime, QString::number(statistics->lastCleanTime()));
}

void TestCleanStatistics::emptyCleanIsRecorded()
{
    writeSettingsFile("[General]\nLastCleanSize=100\nLastCleanTime=1000\nTotalCleanSize=300\n");
    CleanStatistics *statistics = CleanStatistics::instance();
    QCOMPARE(statistics->lastCleanSizeText(), QStringLiteral("100 Byte"));
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("300 Byte"));
    QCOMPARE(statistics->lastCleanTime(), quint64(1000));

    const qint64 before = QDateTime::currentSecsSinceEpoch();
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
    file.write("[General]\nLastCleanSize=1000\nLastCleanTime=2000\nTotalCleanSize=1100\n");
    file.close();
    QCOMPARE(statistics->lastCleanSizeText(), SizeFormat::formatSize(1000));
    QCOMPARE(statistics->totalCleanSizeText(), SizeFormat::formatSize(1100));
    QCOMPARE(statistics->lastCleanTime(), quint64(2000));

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

    constexpr quint64 gib = quint64(1) << 30;
    constexpr quint64 half = quint64(1) << 63;
    QTest::newRow("beyond 32 bits") << 5 * gib << 3 * gib << 8 * gib;
    QTest::newRow("beyond signed 64 bits") << half - 10 << quint64(100) << half + 90;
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

    QCOMPARE(statistics->lastCleanSizeText(), SizeFormat::formatSize(second));
    QCOMPARE(statistics->totalCleanSizeText(), SizeFormat::formatSize(total));
    const DiskValues disk = readDisk();
    QCOMPARE(disk.status, QSettings::NoError);
    QCOMPARE(disk.lastSize, QString::number(second));
    QCOMPARE(disk.totalSize, QString::number(total));
}

void TestCleanStatistics::malformedFileReadsZeroAndIsRewritten_data()
{
    QTest::addColumn<QByteArray>("content");

    static const char garbage[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x00\x01[\x02\x03\n\0\0\xc3\x28\xa0\xa1\n";
    QTest::newRow("binary garbage") << QByteArray(garbage, sizeof garbage - 1);
    QTest::newRow("values not numbers") << QByteArray(
        "[General]\nLastCleanSize=abc\nLastCleanTime=\xff\xfe\nTotalCleanSize=12 KB\n");
    QTest::newRow("negative values") << QByteArray(
        "[General]\nLastCleanSize=-1\nLastCleanTime=-5\nTotalCleanSize=-100\n");
    QTest::newRow("unclosed section") << QByteArray("[General\nLastCleanSize=\nTotalCleanSize\n=");
}

void TestCleanStatistics::malformedFileReadsZeroAndIsRewritten()
{
    QFETCH(QByteArray, content);

    writeSettingsFile(content);
    CleanStatistics *statistics = CleanStatistics::instance();
    QCOMPARE(statistics->lastCleanSizeText(), QStringLiteral("0 Byte"));
    QCOMPARE(statistics->totalCleanSizeText(), QStringLiteral("0 Byte"));
    QCOMPARE(statistics->lastCleanTime(), quint64(0));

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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Where the program keeps its settings: tarvoni/Korrimo/settings.ini.
    app.setOrganizationName(QStringLiteral("tarvoni"));
    app.setApplicationName(QStringLiteral("Korrimo"));
    TestCleanStatistics test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cleanstatistics.moc"
