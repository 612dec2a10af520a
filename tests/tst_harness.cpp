// SPDX-License-Identifier: GPL-3.0-or-later
// Checks that run-test.sh seals a test off from the machine it runs on: a
// private home, a private session and system bus, and the fake programs first
// on PATH. Later tests rely on all of these.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestHarness : public QObject
{
    Q_OBJECT
private slots:
    void homeAndTempAreInsideTheTestRoot();
    void busesArePrivateAndDistinct();
    void fakePkexecRecordsArgumentsAndRunsNothing();
};

void TestHarness::homeAndTempAreInsideTheTestRoot()
{
    const QString root = qEnvironmentVariable("TIDVARN_TEST_ROOT");
    QVERIFY(!root.isEmpty());
    QVERIFY(QDir::homePath().startsWith(root));
    QVERIFY(QDir::tempPath().startsWith(root));
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(root));
}

void TestHarness::busesArePrivateAndDistinct()
{
    const QString root = qEnvironmentVariable("TIDVARN_TEST_ROOT");
    QVERIFY(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS").contains(root));

    QDBusConnection session = QDBusConnection::sessionBus();
    QDBusConnection system = QDBusConnection::systemBus();
    QVERIFY(session.isConnected());
    QVERIFY(system.isConnected());

    // A name owned on the system bus must not be visible on the session bus.
    const QString name = QStringLiteral("com.tarvoni.test.Harness");
    QVERIFY(system.registerService(name));
    QVERIFY(system.interface()->isServiceRegistered(name));
    QVERIFY(!session.interface()->isServiceRegistered(name));
}

void TestHarness::fakePkexecRecordsArgumentsAndRunsNothing()
{
    const QString log = qEnvironmentVariable("FAKEBIN_LOG");
    QVERIFY(!log.isEmpty());
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("pkexec")),
             QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fakebin/pkexec"));

    const QString victim = QDir::temp().filePath(QStringLiteral("must stay"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QProcess process;
    process.start(QStringLiteral("pkexec"), {QStringLiteral("rm"), QStringLiteral("-f"), victim});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFile::exists(victim));

    QFile recorded(log);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(recorded.readAll()),
             QStringLiteral("pkexec rm -f %1\n").arg(QString(victim).replace(QLatin1Char(' '), QLatin1String("\\ "))));
}

QTEST_GUILESS_MAIN(TestHarness)
#include "tst_harness.moc"
