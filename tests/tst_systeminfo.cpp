// SPDX-License-Identifier: GPL-3.0-or-later
// Memory, processor, board and disk facts, read from fixture files, fake
// programs and a stand-in system information service on a private system bus.
#include "core/system/diskinfo.h"
#include "core/system/hostinfo.h"
#include "core/system/infocenter.h"
#include "core/system/memoryinfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Fixture folder in the source tree, its root fixed when the test is built.
const QString fixtures = QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures");
const QString systemInfoService = QStringLiteral("com.deepin.system.SystemInfo");
constexpr qint64 KiB = 1024;
constexpr qint64 GiB = 1024 * 1024 * 1024;

bool systemInfoServiceOwned()
{
    return QDBusConnection::systemBus().interface()->isServiceRegistered(systemInfoService);
}

// Fields in order: device, total bytes, available bytes.
DiskInfo::MountedVolume volume(const char *device, qint64 total, qint64 available)
{
    return {QByteArray(device), total, available};
}

} // namespace

using Volumes = QList<DiskInfo::MountedVolume>;
Q_DECLARE_METATYPE(Volumes)

class TestSystemInfo : public QObject
{
    Q_OBJECT
private slots:
    // Ends the run at once unless a system bus is reachable and the service name is free.
    void initTestCase();
    void cleanup();

    void memoryFigures_data();
    void memoryFigures();
    void memTotalAsksTheServiceAndFallsBack_data();
    void memTotalAsksTheServiceAndFallsBack();
    void hangingServiceIsLeftAloneForAWhile();

    void serviceAnswerIsKeptBetweenAsks();
    void parseLscpu_data();
    void parseLscpu();
    void processorFromLscpuCommand_data();
    void processorFromLscpuCommand();
    void userName_data();
    void userName();

    void boardTitle_data();
    void boardTitle();
    void usedBytes_data();
    void usedBytes();
    void disksFromBlockFolder();

    void infoCenterPassesFactsOn();

private:
    void startStandIn(const QStringList &arguments);

    std::unique_ptr<QProcess> m_standIn;
};

void TestSystemInfo::initTestCase()
{
    QVERIFY2(QDBusConnection::systemBus().isConnected(), "the test needs the private system bus");
    QVERIFY(!systemInfoServiceOwned());
}

void TestSystemInfo::cleanup()
{
    if (m_standIn) {
        m_standIn->terminate();
        m_standIn->waitForFinished(5000);
        m_standIn.reset();
        // Waits, by default up to five seconds, until the bus has dropped the name, so the next
        // test starts with it free.
        QTRY_VERIFY(!systemInfoServiceOwned());
    }
}

void TestSystemInfo::startStandIn(const QStringList &arguments)
{
    m_standIn = std::make_unique<QProcess>();
    m_standIn->setProcessChannelMode(QProcess::ForwardedChannels);
    m_standIn->start(QStringLiteral(TIDVARN_SYSTEMINFO_STANDIN), arguments);
    QVERIFY2(m_standIn->waitForStarted(), qPrintable(m_standIn->errorString()));
    // Stops waiting as soon as the process exits, instead of sitting out the full ten seconds; the
    // next check tells the two outcomes apart.
    QTRY_VERIFY_WITH_TIMEOUT(systemInfoServiceOwned() || m_standIn->state() == QProcess::NotRunning, 10000);
    QVERIFY2(m_standIn->state() == QProcess::Running, "the stand-in ended before owning its name");
}

// Figures in KiB, as the file writes them.
void TestSystemInfo::memoryFigures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<qint64>>("kib"); // total, free, buffers, shmem, sreclaimable, swap total, swap free
    QTest::addColumn<qint64>("cachedKib");
    QTest::addColumn<qint64>("usedKib");
    QTest::addColumn<qint64>("swapUsedKib");

    // By the formulas below, this row's cached 3731100 KiB means a Cached line of 3821100 KiB,
    // since 3821100 + 210000 − 300000 = 3731100; used is 8056140 − 1203548 − 312456 − 3821100 −
    // 210000 + 300000 = 2809036, and swap used is 2097148 − 2000000 = 97148.
    const QList<qint64> desktop{8056140, 1203548, 312456, 210000, 300000, 2097148, 2000000};
    // cached = Cached + Shmem - SReclaimable; used = total - free - buffers - Cached - Shmem + SReclaimable
    QTest::newRow("old kernel") << "meminfo/old-kernel" << desktop << qint64(3731100) << qint64(2809036)
                                << qint64(97148);
    // ShmemHugePages and ShmemPmdMapped come after SReclaimable and must not
    // be taken for Shmem.
    QTest::newRow("recent kernel") << "meminfo/recent-kernel" << desktop << qint64(3731100) << qint64(2809036)
                                   << qint64(97148);
    // No Buffers line: Cached must stay Cached, not slide into Buffers.
    QTest::newRow("short file") << "meminfo/short" << QList<qint64>{4000000, 1000000, 0, 0, 0, 0, 0} << qint64(500000)
                                << qint64(2500000) << qint64(0);
    // Letters, a missing value, a negative value, a value too big to hold in
    // bytes, binary bytes and everything after a NUL count 0.
    QTest::newRow("garbage") << "meminfo/garbage" << QList<qint64>{16384, 0, 0, 0, 0, 0, 0} << qint64(0)
                             << qint64(16384) << qint64(0);
    // Counts up to 2^50 KiB are taken; even at that limit, in the worst mix,
    // no sum or difference overflows. One KiB more counts 0.
    const qint64 limit = qint64(1) << 50;
    // Cached here equals the limit L, so cached is L + L − 0 = 2L, used is L − 0 − L − L − L + 0 =
    // −2L and swap used is 0 − L; 2^50 KiB is 2^60 bytes, so 2L stays below qint64's 2^63.
    QTest::newRow("exbibyte limit") << "meminfo/exbibyte" << QList<qint64>{limit, 0, limit, limit, 0, 0, limit}
                                    << 2 * limit << -2 * limit << -limit;
    // Found by fuzz_meminfo: the largest count that fits in bytes, then any
    // subtraction, overflowed.
    QTest::newRow("fuzz: free memory beyond the limit")
        << "fuzz/meminfo-overflow" << QList<qint64>{0, 0, 0, 0, 0, 0, 0} << qint64(5) << qint64(-5) << qint64(0);
    // A file that cannot be opened gives 0 for every figure, derived ones included.
    QTest::newRow("missing file") << "meminfo/does-not-exist" << QList<qint64>{0, 0, 0, 0, 0, 0, 0} << qint64(0)
                                  << qint64(0) << qint64(0);
}

void TestSystemInfo::memoryFigures()
{
    QFETCH(QString, file);
    QFETCH(QList<qint64>, kib);
    QFETCH(qint64, cachedKib);
    QFETCH(qint64, usedKib);
    QFETCH(qint64, swapUsedKib);

    MemoryInfo memory(fixtures + QLatin1Char('/') + file);
    // Every figure is read after update(); the KiB columns are compared as bytes, times 1024.
    memory.update();
    QCOMPARE(memory.total(), kib[0] * KiB);
    QCOMPARE(memory.memFree(), kib[1] * KiB);
    QCOMPARE(memory.buffers(), kib[2] * KiB);
    QCOMPARE(memory.shmem(), kib[3] * KiB);
    QCOMPARE(memory.sReclaimable(), kib[4] * KiB);
    QCOMPARE(memory.swapTotal(), kib[5] * KiB);
    QCOMPARE(memory.swapFree(), kib[6] * KiB);
    QCOMPARE(memory.cached(), cachedKib * KiB);
    QCOMPARE(memory.memUsed(), usedKib * KiB);
    QCOMPARE(memory.swapUsed(), swapUsedKib * KiB);
}

void TestSystemInfo::memTotalAsksTheServiceAndFallsBack_data()
{
    QTest::addColumn<bool>("withService");
    QTest::addColumn<QStringList>("standInArguments");
    QTest::addColumn<bool>("expectService");

    // 17179869184 bytes is the 16 GiB the service rows expect; any row that falls back gets
    // MemTotal from the file, 8056140 KiB.
    const QString size = QStringLiteral("17179869184");
    QTest::newRow("no service") << false << QStringList() << false;
    QTest::newRow("service answers") << true << QStringList{QStringLiteral("--memory-size"), size} << true;
    // A zero size and an answer of the wrong type are both refused, so these rows fall back to the
    // file.
    QTest::newRow("service answers zero")
        << true << QStringList{QStringLiteral("--memory-size"), QStringLiteral("0")} << false;
    QTest::newRow("service answers a string")
        << true << QStringList{QStringLiteral("--wrong-type"), QStringLiteral("--memory-size"), size} << false;
    QTest::newRow("service never answers") << true << QStringList{QStringLiteral("--hang")} << false;
}

void TestSystemInfo::memTotalAsksTheServiceAndFallsBack()
{
    QFETCH(bool, withService);
    QFETCH(QStringList, standInArguments);
    QFETCH(bool, expectService);

    if (withService)
        startStandIn(standInArguments);

    MemoryInfo memory(fixtures + QStringLiteral("/meminfo/old-kernel"));
    memory.update();
    QElapsedTimer elapsed;
    elapsed.start();
    const quint64 total = memory.memTotal();
    // The time is only logged, so a slow fallback shows in the output without failing the row.
    qInfo() << "memTotal() took" << elapsed.elapsed() << "ms";
    QCOMPARE(total, expectService ? quint64(16) * GiB : quint64(8056140) * KiB);
}

void TestSystemInfo::hangingServiceIsLeftAloneForAWhile()
{
    startStandIn({QStringLiteral("--hang")});
    MemoryInfo memory(fixtures + QStringLiteral("/meminfo/old-kernel"));
    memory.update();
    const quint64 fallback = quint64(8056140) * KiB;
    // The reader must warn about the service: QtTest fails the test if an ignored message never
    // comes, and the match is on that text only.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("System information service")));
    QCOMPARE(memory.memTotal(), fallback);

    // The service recovers, but the reader does not ask again before the
    // retry time is up: every call in between costs nothing.
    m_standIn->terminate();
    m_standIn->waitForFinished(5000);
    QTRY_VERIFY(!systemInfoServiceOwned());
    startStandIn({QStringLiteral("--memory-size"), QStringLiteral("17179869184")});
    // The same reader stays on the fallback although the service now answers; the fresh reader,
    // never updated, can get 16 GiB only from the service.
    QCOMPARE(memory.memTotal(), fallback);
    MemoryInfo fresh(fixtures + QStringLiteral("/meminfo/old-kernel"));
    QCOMPARE(fresh.memTotal(), quint64(16) * GiB);
}

void TestSystemInfo::serviceAnswerIsKeptBetweenAsks()
{
    startStandIn({QStringLiteral("--memory-size"), QStringLiteral("17179869184")});
    MemoryInfo memory(fixtures + QStringLiteral("/meminfo/old-kernel"));
    memory.update();
    QCOMPARE(memory.memTotal(), quint64(16) * GiB);

    // Asked once a second by the speed ball, the reader must not go to the
    // bus every time: the answer outlives the service until the retry time.
    m_standIn->terminate();
    m_standIn->waitForFinished(5000);
    QTRY_VERIFY(!systemInfoServiceOwned());
    // The service is gone, yet the kept 16 GiB is returned rather than the file's figure.
    QCOMPARE(memory.memTotal(), quint64(16) * GiB);
}

void TestSystemInfo::parseLscpu_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("clock");

    // The model stops before " @", and CPU max MHz wins over CPU MHz: 3800 MHz gives 3.8GHz.
    QTest::newRow("model cut at @, max clock wins")
        << "Model name:          Intel(R) Core(TM) i5-7500 CPU @ 3.40GHz\nCPU MHz:             800.024\n"
           "CPU max MHz:         3800.0000\n"
        << "Intel(R) Core(TM) i5-7500 CPU"
        << "3.8GHz";
    // Without a max line the current clock is used: 2195.842 MHz is 2.195842 GHz, shown to six
    // significant digits as 2.19584.
    QTest::newRow("current clock without max")
        << "Model name:          AMD Ryzen 5 3600 6-Core Processor\nCPU MHz:             2195.842\n"
        << "AMD Ryzen 5 3600 6-Core Processor"
        << "2.19584GHz";
    // Tabs and runs of spaces inside become one space and the ends are trimmed; no trailing
    // newline is needed.
    QTest::newRow("white space collapsed") << "Model name:\t  Phytium   FT-2000/4  \nCPU max MHz:  2600.0000"
                                           << "Phytium FT-2000/4"
                                           << "2.6GHz";
    // Lines beginning with BIOS are not taken, so the 9 is ignored and the clock stays 0GHz.
    QTest::newRow("only lines that start with the label")
        << "BIOS Model name:     Default string\nModel name:          Loongson-3A5000\nBIOS CPU max MHz: 9\n"
        << "Loongson-3A5000"
        << "0GHz";
    // A clock that is not a number gives 0GHz, and with no model line the model is the fixed error
    // text.
    QTest::newRow("unreadable clock") << "CPU max MHz:         unknown\n"
                                      << "error missing model"
                                      << "0GHz";
    QTest::newRow("no output") << ""
                               << "error missing model"
                               << "0GHz";
}

void TestSystemInfo::parseLscpu()
{
    QFETCH(QString, output);
    QFETCH(QString, model);
    QFETCH(QString, clock);

    const HostInfo::Processor processor = HostInfo::parseLscpu(output);
    QCOMPARE(processor.model, model);
    QCOMPARE(processor.clock, clock);
}

void TestSystemInfo::processorFromLscpuCommand_data()
{
    QTest::addColumn<QString>("fakeOutput");
    QTest::addColumn<bool>("lscpuOnPath");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("count");

    QTest::newRow("lscpu answers") << fixtures + QStringLiteral("/lscpu/intel-i5-7500") << true
                                   << "Intel(R) Core(TM) i5-7500 CPU"
                                   << "3.8GHz"
                                   << "4";
    // Without a usable answer the count falls back to QThread::idealThreadCount().
    QTest::newRow("lscpu prints nothing") << QString() << true << "error missing model"
                                          << "0GHz" << QString::number(QThread::idealThreadCount());
    QTest::newRow("no lscpu") << QString() << false << "error missing model"
                              << "0GHz" << QString::number(QThread::idealThreadCount());
}

void TestSystemInfo::processorFromLscpuCommand()
{
    QFETCH(QString, fakeOutput);
    QFETCH(bool, lscpuOnPath);
    QFETCH(QString, model);
    QFETCH(QString, clock);
    QFETCH(QString, count);

    // A user name is at hand, so that no whoami runs on the narrowed PATH.
    const QByteArray savedPath = qgetenv("PATH");
    const QByteArray savedUser = qgetenv("USER");
    qputenv("USER", "tester");
    QTemporaryDir onlyBash;
    QVERIFY(onlyBash.isValid());
    if (!lscpuOnPath) {
        // A PATH on which bash is found but lscpu is not.
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("bash")), onlyBash.filePath("bash")));
        // PATH then holds only that folder, so neither a fake nor a system lscpu can be found.
        qputenv("PATH", QFile::encodeName(onlyBash.path()));
    }
    if (fakeOutput.isEmpty())
        qunsetenv("FAKE_LSCPU_OUTPUT");
    else
        qputenv("FAKE_LSCPU_OUTPUT", QFile::encodeName(fakeOutput));
    // Empties the log that FAKEBIN_LOG names, so only this row's runs are compared at the end.
    QFile::resize(qEnvironmentVariable("FAKEBIN_LOG"), 0);

    // HostInfo must gather its facts while being constructed: the environment is restored before
    // any getter is called.
    const HostInfo host;
    qputenv("PATH", savedPath);
    qputenv("USER", savedUser);
    qunsetenv("FAKE_LSCPU_OUTPUT");

    QCOMPARE(host.processorModel(), model);
    QCOMPARE(host.processorClock(), clock);
    QCOMPARE(host.processorCount(), count);

    QFile log(qEnvironmentVariable("FAKEBIN_LOG"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Exactly one lscpu line when it is on PATH and nothing otherwise, so lscpu runs once per
    // HostInfo.
    QCOMPARE(QString::fromUtf8(log.readAll()), lscpuOnPath ? QStringLiteral("lscpu LANG=nl_NL.UTF-8\n") : QString());
}

void TestSystemInfo::userName_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("expected");

    // The login name from id -un is what the last row must get when both variables are empty.
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    QVERIFY(id.waitForFinished());
    const QString whoami = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    QVERIFY(!whoami.isEmpty());

    QTest::newRow("USER") << "anna"
                          << "bert"
                          << "anna";
    // qputenv with an empty value leaves the variable set but empty, which is the case these rows
    // name.
    QTest::newRow("USERNAME when USER is empty") << ""
                                                 << "bert"
                                                 << "bert";
    QTest::newRow("whoami when both are empty") << ""
                                                << "" << whoami;
}

void TestSystemInfo::userName()
{
    QFETCH(QString, user);
    QFETCH(QString, userName);
    QFETCH(QString, expected);

    const QByteArray savedUser = qgetenv("USER");
    const QByteArray savedUserName = qgetenv("USERNAME");
    qputenv("USER", user.toUtf8());
    qputenv("USERNAME", userName.toUtf8());
    const HostInfo host;
    qputenv("USER", savedUser);
    qputenv("USERNAME", savedUserName);

    QCOMPARE(host.userName(), expected);
}

void TestSystemInfo::boardTitle_data()
{
    QTest::addColumn<QString>("dmiRoot");
    QTest::addColumn<QString>("title");

    QTest::newRow("vendor's first word and board")
        << fixtures + QStringLiteral("/sysfs/class/dmi/id") << "ASUSTeK PRIME B250M-A";
    // With no readable files the title is exactly one space.
    QTest::newRow("unreadable files") << fixtures + QStringLiteral("/sysfs/class/dmi/none") << " ";
}

void TestSystemInfo::boardTitle()
{
    QFETCH(QString, dmiRoot);
    QFETCH(QString, title);

    QCOMPARE(HostInfo::boardTitle(dmiRoot), title);
}

void TestSystemInfo::usedBytes_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<Volumes>("volumes");
    QTest::addColumn<double>("used");

    // Used is total minus available per partition: (40 − 20) + (60 − 30) = 50 GiB.
    QTest::newRow("two partitions") << "/dev/sda"
                                    << Volumes{volume("/dev/sda1", 40 * GiB, 20 * GiB),
                                               volume("/dev/sda2", 60 * GiB, 30 * GiB)}
                                    << double(50 * GiB);
    // The repeated /dev/sda2 adds nothing, so the sum stays 50 GiB.
    QTest::newRow("partition mounted twice counts once")
        << "/dev/sda"
        << Volumes{volume("/dev/sda1", 40 * GiB, 20 * GiB), volume("/dev/sda2", 60 * GiB, 30 * GiB),
                   volume("/dev/sda2", 60 * GiB, 30 * GiB)}
        << double(50 * GiB);
    // NVMe partitions take a p before their number: 4 − 1 = 3 GiB.
    QTest::newRow("nvme partitions") << "/dev/nvme0n1" << Volumes{volume("/dev/nvme0n1p1", 4 * GiB, 1 * GiB)}
                                     << double(3 * GiB);
    QTest::newRow("file system on the whole disk")
        << "/dev/loop1" << Volumes{volume("/dev/loop1", GiB, 0)} << double(GiB);
    // /dev/sdaa1 is another disk's partition, not sda's, so nothing is counted.
    QTest::newRow("disk whose name extends ours")
        << "/dev/sda" << Volumes{volume("/dev/sdaa1", 40 * GiB, 20 * GiB), volume("/dev/sdb1", GiB, 0)} << 0.0;
    // Neither /dev/loop10 nor /dev/loop1p, a p with no number, is taken for /dev/loop1.
    QTest::newRow("loop device whose number extends ours")
        << "/dev/loop1" << Volumes{volume("/dev/loop10", GiB, 0), volume("/dev/loop1p", GiB, 0)} << 0.0;
    // tmpfs and an empty name add nothing, and the sda1 entry with −1 total and −1 available adds
    // 0.
    QTest::newRow("volumes without a device")
        << "/dev/sda" << Volumes{volume("tmpfs", GiB, 0), volume("", GiB, 0), volume("/dev/sda1", -1, -1)} << 0.0;
}

void TestSystemInfo::usedBytes()
{
    QFETCH(QString, disk);
    QFETCH(Volumes, volumes);
    QFETCH(double, used);

    QCOMPARE(DiskInfo::usedBytes(disk, volumes), used);
}

void TestSystemInfo::disksFromBlockFolder()
{
    // Expected below: sda used 20 + 30 GiB with the repeated sda2 counted once, loop10 its whole
    // 128 MiB, nvme0n1 1 GiB − 256 MiB = 768 MiB, and loop1, with no volume, 0; tmpfs belongs to
    // no disk.
    const Volumes volumes{
        volume("/dev/sda1", 50 * GiB, 30 * GiB),  volume("/dev/sda2", 50 * GiB, 20 * GiB),
        volume("/dev/sda2", 50 * GiB, 20 * GiB),  volume("/dev/loop10", 128 << 20, 0),
        volume("/dev/nvme0n1p1", GiB, 256 << 20), volume("tmpfs", GiB, GiB / 2),
    };
    const QList<DiskRecord> records = DiskInfo::disks(fixtures + QStringLiteral("/sysfs/class/block"), volumes);

    // Partitions, the empty loop device and the device without readable
    // files give no record.
    QMap<QString, DiskRecord> byDevice;
    for (const DiskRecord &record : records)
        byDevice.insert(record.device, record);
    // QMap keys come sorted, so this order holds whatever order disks() returns.
    QCOMPARE(byDevice.keys(), (QStringList{"/dev/loop1", "/dev/loop10", "/dev/nvme0n1", "/dev/sda"}));
    // The map would hide a device listed twice; the count catches it.
    QCOMPARE(records.size(), 4);

    const struct {
        const char *device;
        double size;
        double used;
    } expected[] = {
        {"/dev/sda", double(100 * GiB), double(50 * GiB)},
        {"/dev/loop1", double(64 << 20), 0},
        {"/dev/loop10", double(128 << 20), double(128 << 20)},
        {"/dev/nvme0n1", double(2 * GiB), double(768 << 20)},
    };
    for (const auto &disk : expected) {
        const DiskRecord record = byDevice.value(QLatin1String(disk.device));
        QCOMPARE(record.size, disk.size);
        QCOMPARE(record.used, disk.used);
        // Free must be size minus used for each disk.
        QCOMPARE(record.free, disk.size - disk.used);
    }
}

void TestSystemInfo::infoCenterPassesFactsOn()
{
    // The fake lscpu output is in place only around this first instance() of the run, so the model
    // checked below can only have been read while the center was built.
    qputenv("FAKE_LSCPU_OUTPUT", QFile::encodeName(fixtures + QStringLiteral("/lscpu/intel-i5-7500")));
    InfoCenter *center = InfoCenter::instance();
    qunsetenv("FAKE_LSCPU_OUTPUT");
    QCOMPARE(InfoCenter::instance(), center);
    QCOMPARE(center->cpuModel(), QStringLiteral("Intel(R) Core(TM) i5-7500 CPU"));

    startStandIn({QStringLiteral("--memory-size"), QStringLiteral("17179869184")});
    QCOMPARE(center->memTotal(), quint64(16) * GiB);
}

// Runs the tests under a QCoreApplication; nothing here needs widgets.
QTEST_GUILESS_MAIN(TestSystemInfo)
#include "tst_systeminfo.moc"
