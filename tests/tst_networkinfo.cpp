// SPDX-License-Identifier: GPL-3.0-or-later
// Which interface the network counters follow, and how its counter files read.
#include "core/system/networkinfo.h"

#include <QtTest>

namespace {

// Fixture tree laid out like /sys/class/net; NetworkInfo reads its counter files under this root
// instead of the real sysfs, so every expected count below comes from these files.
const QString netRoot = QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures/sysfs/class/net");

constexpr QNetworkInterface::InterfaceFlags upRunning = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
// Up, running and loopback: the "only loopback" row shows that such an interface is not chosen
// even though nothing else is offered.
constexpr QNetworkInterface::InterfaceFlags loopback = upRunning | QNetworkInterface::IsLoopBack;

} // namespace

using Interfaces = QList<NetworkInfo::Interface>;
// Registers the list type with the meta-type system so a QTest column can carry it.
Q_DECLARE_METATYPE(Interfaces)

class TestNetworkInfo : public QObject
{
    Q_OBJECT
private slots:
    void choosesInterfaceAndReadsItsCounters_data();
    void choosesInterfaceAndReadsItsCounters();
};

// Each row gives the interfaces as reported, the name expected to be chosen (empty when none
// qualifies) and the receive and send counts read for it.
void TestNetworkInfo::choosesInterfaceAndReadsItsCounters_data()
{
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<qint64>("rx");
    QTest::addColumn<qint64>("tx");

    // The fixture folder holds counters for lo, enp3s0, wlan0 and bad0.
    QTest::newRow("only loopback") << Interfaces{{"lo", loopback}} << "" << qint64(0) << qint64(0);
    // enp3s0 is up but not running, so the choice skips it and takes wlan0, whose fixture counters
    // hold 1234 and 5678.
    QTest::newRow("wired without carrier, wireless running")
        << Interfaces{{"lo", loopback},
                      {"enp3s0", QNetworkInterface::IsUp | QNetworkInterface::CanBroadcast},
                      {"wlan0", upRunning | QNetworkInterface::CanBroadcast}}
        << "wlan0" << qint64(1234) << qint64(5678);
    QTest::newRow("first running interface wins")
        << Interfaces{{"enp3s0", upRunning}, {"wlan0", upRunning}} << "enp3s0" << qint64(111) << qint64(222);
    QTest::newRow("running but not up") << Interfaces{{"enp3s0", QNetworkInterface::IsRunning}} << "" << qint64(0)
                                        << qint64(0);
    QTest::newRow("no interfaces") << Interfaces{} << "" << qint64(0) << qint64(0);
    // bad0 is still chosen, but its counter files are unreadable or absent, so both counts fall
    // back to 0.
    QTest::newRow("garbage and missing counter") << Interfaces{{"bad0", upRunning}} << "bad0" << qint64(0) << qint64(0);
    // usb0 has no folder under the fixture root: the name still comes back and both counters read
    // 0.
    QTest::newRow("interface gone") << Interfaces{{"usb0", upRunning}} << "usb0" << qint64(0) << qint64(0);
}

void TestNetworkInfo::choosesInterfaceAndReadsItsCounters()
{
    QFETCH(Interfaces, interfaces);
    QFETCH(QString, chosen);
    QFETCH(qint64, rx);
    QFETCH(qint64, tx);

    // The static choice and the instance built over the fixture root must name the same interface.
    QCOMPARE(NetworkInfo::chooseInterface(interfaces), chosen);
    const NetworkInfo network(interfaces, netRoot);
    QCOMPARE(network.interfaceName(), chosen);
    QCOMPARE(network.rxBytes(), rx);
    QCOMPARE(network.txBytes(), tx);
}

QTEST_GUILESS_MAIN(TestNetworkInfo)
#include "tst_networkinfo.moc"
