// SPDX-License-Identifier: GPL-3.0-or-later
// The app store client against our stand-in daemon on a private session bus.
#include "core/appstoreservice.h"
#include "standinprocess.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

const QString serviceName = QStringLiteral("com.deepin.AppStore.Daemon");

QString fixture(const char *name)
{
    return QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures/appstore/%1").arg(QLatin1String(name));
}

QStringList ids(const InstalledAppInfoList &apps)
{
    QStringList result;
    for (const InstalledAppInfo &app : apps)
        result << app.id + '/' + app.name;
    return result;
}

} // namespace

class TestAppStoreService : public QObject
{
    Q_OBJECT
private slots:
    void recordsWithoutDesktopFileAreDropped_data();
    void recordsWithoutDesktopFileAreDropped();
    void recordSurvivesTheVariantRoundTrip();
    void loadDesktopInfo_data();
    void loadDesktopInfo();
    void removalIsFollowedThroughTheJobList();
    void absentDaemon();
    void daemonAnsweringWrongTypes();
    void listArrivesWithoutWaiting();
    void hungDaemonCostsABoundedWait();
};

void TestAppStoreService::recordsWithoutDesktopFileAreDropped_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("second of three") << fixture("three.json") << QStringList{"alpha/alpha-pkg", "gamma/gamma-pkg"};
    QTest::newRow("last three of six") << fixture("six.json") << QStringList{"a1/a1", "a2/a2", "a3/a3"};
}

void TestAppStoreService::recordsWithoutDesktopFileAreDropped()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", file}, serviceName));
    AppStoreService service;
    QCOMPARE(ids(service.listInstalled()), expected);
}

void TestAppStoreService::recordSurvivesTheVariantRoundTrip()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json")}, serviceName));
    AppStoreService service;
    const InstalledAppInfoList apps = service.listInstalled();
    QCOMPARE(apps.size(), 2);

    const InstalledAppInfo gamma = QVariant::fromValue(apps.at(1)).value<InstalledAppInfo>();
    QCOMPARE(gamma.id, QStringLiteral("gamma"));
    QCOMPARE(gamma.name, QStringLiteral("gamma-pkg"));
    QCOMPARE(gamma.extra, QStringLiteral("3.0"));
    QVERIFY(gamma.desktopFile.endsWith(QLatin1String("/gamma.desktop")));
    QCOMPARE(gamma.value1, std::numeric_limits<qint64>::max());
    QCOMPARE(gamma.value2, std::numeric_limits<qint64>::min());
    QCOMPARE(gamma.flag, false);
    QCOMPARE(gamma.properties, (QMap<QString, QString>{{"m", "mid"}, {"z", "last"}}));
    QVERIFY(gamma.displayName.isEmpty() && gamma.iconName.isEmpty());

    const InstalledAppInfo alpha = QVariant::fromValue(apps.at(0)).value<InstalledAppInfo>();
    QCOMPARE(alpha.value1, qint64(1));
    QCOMPARE(alpha.value2, qint64(-2));
    QCOMPARE(alpha.flag, true);
    QCOMPARE(alpha.properties.value("k1"), QStringLiteral("v1"));
}

void TestAppStoreService::loadDesktopInfo_data()
{
    QTest::addColumn<QString>("desktopFile");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("iconName");
    QTest::newRow("empty Chinese name") << fixture("applications/alpha.desktop") << "Foo"
                                        << "alpha-icon";
    QTest::newRow("Chinese name") << fixture("applications/gamma.desktop") << "伽马"
                                  << "/usr/share/icons/gamma.png";
    QTest::newRow("name with a comma") << fixture("applications/comma.desktop") << "Notes, Lists and Tasks"
                                       << "notes";
    QTest::newRow("no name at all") << fixture("applications/noname.desktop") << ""
                                    << "";
    QTest::newRow("missing file") << fixture("applications/missing.desktop") << ""
                                  << "";
    QTest::newRow("no desktop file") << ""
                                     << "the-name"
                                     << "the-id";
    // The daemon names the file: it must not block or be read.
    QTest::newRow("device") << "/dev/zero"
                            << ""
                            << "";
    QTest::newRow("FIFO") << "@fifo"
                          << ""
                          << "";
}

void TestAppStoreService::loadDesktopInfo()
{
    QFETCH(QString, desktopFile);
    QFETCH(QString, displayName);
    QFETCH(QString, iconName);
    if (desktopFile == QLatin1String("@fifo")) {
        desktopFile = QDir::temp().filePath(QStringLiteral("app.desktop"));
        QFile::remove(desktopFile);
        QCOMPARE(mkfifo(QFile::encodeName(desktopFile).constData(), 0644), 0);
    }
    InstalledAppInfo app;
    app.id = QStringLiteral("the-id");
    app.name = QStringLiteral("the-name");
    app.desktopFile = desktopFile;
    app.loadDesktopInfo();
    QCOMPARE(app.displayName, displayName);
    QCOMPARE(app.iconName, iconName);

    // Filled once: a second call changes nothing.
    app.desktopFile = fixture("applications/gamma.desktop");
    if (!displayName.isEmpty())
        QCOMPARE(app.loadDesktopInfo().displayName, displayName);
}

void TestAppStoreService::removalIsFollowedThroughTheJobList()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json"), "--job-ms", "1000"}, serviceName));
    AppStoreService service;
    const InstalledAppInfo alpha = service.listInstalled().constFirst();
    const QString job = service.remove(alpha);
    QVERIFY2(job.startsWith(QLatin1Char('/')), qPrintable(job));
    QVERIFY(service.hasRunningJob({job}));
    QVERIFY(!service.hasRunningJob({}));
    QVERIFY(!service.hasRunningJob({job + "/other"}));
    QTRY_VERIFY_WITH_TIMEOUT(!service.hasRunningJob({job}), 10000);
    QCOMPARE(ids(service.listInstalled()), QStringList{"gamma/gamma-pkg"});
}

void TestAppStoreService::absentDaemon()
{
    AppStoreService service;
    QVERIFY(service.listInstalled().isEmpty());
    InstalledAppInfo app;
    app.id = app.name = QStringLiteral("x");
    QVERIFY(service.remove(app).isEmpty());
    QVERIFY(!service.hasRunningJob({QString()}));
}

void TestAppStoreService::daemonAnsweringWrongTypes()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json"), "--wrong-type"}, serviceName));
    AppStoreService service;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("answered"));
    QVERIFY(service.listInstalled().isEmpty());
    InstalledAppInfo app;
    app.id = app.name = QStringLiteral("alpha");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("answered"));
    QVERIFY(service.remove(app).isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("answered"));
    QVERIFY(!service.hasRunningJob({QStringLiteral("/com/deepin/AppStore/Backend/Job/1")}));
}

void TestAppStoreService::listArrivesWithoutWaiting()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json")}, serviceName));
    AppStoreService service;
    QSignalSpy listed(&service, &AppStoreService::installedListed);
    service.requestInstalled();
    QCOMPARE(listed.count(), 0);
    QVERIFY(listed.wait());
    QCOMPARE(ids(listed.constFirst().constFirst().value<InstalledAppInfoList>()),
             (QStringList{"alpha/alpha-pkg", "gamma/gamma-pkg"}));
}

// The daemon owns its name and never answers, not even to introspection:
// every call gives up after its bounded wait with the empty answer.
void TestAppStoreService::hungDaemonCostsABoundedWait()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json"), "--hang"}, serviceName));
    QElapsedTimer timer;
    timer.start();
    AppStoreService service;
    QSignalSpy listed(&service, &AppStoreService::installedListed);
    service.requestInstalled();
    const qint64 constructAndRequestMs = timer.elapsed();
    QCOMPARE(listed.count(), 0);

    timer.restart();
    QVERIFY(service.listInstalled().isEmpty());
    const qint64 listMs = timer.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 10000);
    QVERIFY(listed.constFirst().constFirst().value<InstalledAppInfoList>().isEmpty());
    InstalledAppInfo app;
    app.id = app.name = QStringLiteral("alpha");
    QVERIFY(service.remove(app).isEmpty());
    QVERIFY(!service.hasRunningJob({QStringLiteral("/com/deepin/AppStore/Backend/Job/1")}));
    qInfo().noquote() << QStringLiteral("hung daemon: construction and request %1 ms, ListInstalled %2 ms")
                             .arg(constructAndRequestMs)
                             .arg(listMs);
}

QTEST_GUILESS_MAIN(TestAppStoreService)
#include "tst_appstoreservice.moc"
