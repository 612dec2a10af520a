// SPDX-License-Identifier: GPL-3.0-or-later
// The app store client and the Uninstaller's backend on it, against our
// stand-in daemon on a private session bus.
#include "core/packages/appstoreservice.h"
#include "core/packages/appstorebackend.h"
#include "standinprocess.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

const QString serviceName = QStringLiteral("com.deepin.AppStore.Daemon");

QString fixture(const char *name)
{
    // For example, fixture("three.json") gives
    // TIDVARN_SOURCE_DIR/tests/fixtures/appstore/three.json.
    return QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures/appstore/%1").arg(QLatin1String(name));
}

QStringList ids(const InstalledAppInfoList &apps)
{
    // Each record becomes "id/name", so one comparison checks both fields and their order.
    QStringList result;
    for (const InstalledAppInfo &app : apps)
        result << app.id + '/' + app.name;
    return result;
}

// The first emission of a signal, waited for on the event loop.
template <typename Sender, typename Signal>
QList<QVariant> nextEmission(Sender *sender, Signal signal, int timeoutMs = 15000)
{
    // The spy is made only after the caller has sent its request. This relies on the service
    // emitting from the event loop, not inside the request call, which listArrivesWithoutWaiting
    // checks. A timeout gives an empty list, which callers read as no emission.
    QSignalSpy spy(sender, signal);
    if (!spy.wait(timeoutMs))
        return {};
    return spy.takeFirst();
}

struct Listed {
    InstalledAppInfoList apps;
    // The defaults stand for a missing emission: no apps and NoReply.
    AppStoreService::Answer answer = AppStoreService::Answer::NoReply;
};

Listed listInstalled(AppStoreService &service)
{
    service.requestInstalled();
    const QList<QVariant> emission = nextEmission(&service, &AppStoreService::installedListed);
    if (emission.isEmpty())
        return {};
    // installedListed carries the list as its first argument and the Answer as its second.
    return {emission.at(0).value<InstalledAppInfoList>(), emission.at(1).value<AppStoreService::Answer>()};
}

// The job path Remove answered, or "" when it failed.
QString removeApp(AppStoreService &service, const InstalledAppInfo &app, int timeoutMs = 5000)
{
    service.requestRemoval(app, timeoutMs);
    const QList<QVariant> emission = nextEmission(&service, &AppStoreService::removalRequested);
    // The job path is the signal's second argument. "(no signal)" fails both the tests that expect
    // a path and those that expect an empty string.
    return emission.isEmpty() ? QStringLiteral("(no signal)") : emission.at(1).toString();
}

struct Jobs {
    QStringList paths;
    AppStoreService::Answer answer = AppStoreService::Answer::NoReply;
};

Jobs listJobs(AppStoreService &service)
{
    service.requestJobs();
    const QList<QVariant> emission = nextEmission(&service, &AppStoreService::jobsListed, 30000);
    if (emission.isEmpty())
        return {};
    return {emission.at(0).toStringList(), emission.at(1).value<AppStoreService::Answer>()};
}

// Everything a backend said, in order.
struct BackendLog {
    // Every spy is attached when the log is built, so it must exist before list, simulate or
    // remove is called, or early signals are lost.
    explicit BackendLog(PackageBackend *backend)
        : found(backend, &PackageBackend::applicationsFound)
        , finished(backend, &PackageBackend::listFinished)
        , simulated(backend, &PackageBackend::simulated)
        , progress(backend, &PackageBackend::progressChanged)
        , removed(backend, &PackageBackend::removed)
        , failed(backend, &PackageBackend::failed)
    {
    }
    RemovableAppList apps() const
    {
        RemovableAppList all;
        // applicationsFound may come in several batches. The first argument of each is joined in
        // arrival order.
        for (const QList<QVariant> &batch : found)
            all += batch.constFirst().value<RemovableAppList>();
        return all;
    }
    QSignalSpy found, finished, simulated, progress, removed, failed;
};

QStringList names(const RemovableAppList &apps)
{
    QStringList result;
    for (const RemovableApp &app : apps)
        result << app.name;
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

    void backendListsWithNamesAndIcons();
    void backendWaitsForASlowList();
    void backendSaysWhenNoDaemonAnswers_data();
    void backendSaysWhenNoDaemonAnswers();
    void backendPlanIsTheTickedApplications();
    void backendFollowsASlowRemovalToItsEnd();
    void backendRefusesAnApplicationNoLongerListed();
};

void TestAppStoreService::recordsWithoutDesktopFileAreDropped_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // The expected ids are the records that remain once those without a desktop file are dropped.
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
    const Listed listed = listInstalled(service);
    QCOMPARE(listed.answer, AppStoreService::Answer::Ok);
    QCOMPARE(ids(listed.apps), expected);
}

void TestAppStoreService::recordSurvivesTheVariantRoundTrip()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json")}, serviceName));
    AppStoreService service;
    const InstalledAppInfoList apps = listInstalled(service).apps;
    QCOMPARE(apps.size(), 2);

    // Each record is put into a QVariant and taken out again. Every field must survive, down to
    // the qint64 extremes and the map of properties.
    const InstalledAppInfo gamma = QVariant::fromValue(apps.at(1)).value<InstalledAppInfo>();
    QCOMPARE(gamma.id, QStringLiteral("gamma"));
    QCOMPARE(gamma.name, QStringLiteral("gamma-pkg"));
    QCOMPARE(gamma.extra, QStringLiteral("3.0"));
    QVERIFY(gamma.desktopFile.endsWith(QLatin1String("/gamma.desktop")));
    QCOMPARE(gamma.value1, std::numeric_limits<qint64>::max());
    QCOMPARE(gamma.value2, std::numeric_limits<qint64>::min());
    QCOMPARE(gamma.flag, false);
    QCOMPARE(gamma.properties, (QMap<QString, QString>{{"m", "mid"}, {"z", "last"}}));
    // The listing leaves the display name and icon name empty; loadDesktopInfo is what fills them.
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
    // Each row gives a desktop file and the display name and icon name expected from it. A missing
    // or unreadable file gives two empty strings.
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
    // With no desktop file, the display name falls back to the record's name and the icon name to
    // its id.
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
    // "@fifo" is replaced by a fresh FIFO in the temp folder. A leftover from an earlier run is
    // removed first, because mkfifo fails on an existing path.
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
    const InstalledAppInfo alpha = listInstalled(service).apps.constFirst();
    const QString job = removeApp(service, alpha);
    // A job is a D-Bus object path, so a real answer starts with '/'.
    QVERIFY2(job.startsWith(QLatin1Char('/')), qPrintable(job));
    const Jobs running = listJobs(service);
    QCOMPARE(running.answer, AppStoreService::Answer::Ok);
    // Right after Remove, the job list holds exactly the returned path.
    QCOMPARE(running.paths, QStringList{job});
    // Each poll is a full request through the service, repeated until no job is left or 10 s have
    // passed.
    QTRY_VERIFY_WITH_TIMEOUT(listJobs(service).paths.isEmpty(), 10000);
    // Once its job is done, alpha is no longer installed.
    QCOMPARE(ids(listInstalled(service).apps), QStringList{"gamma/gamma-pkg"});
}

void TestAppStoreService::absentDaemon()
{
    AppStoreService service;
    const Listed listed = listInstalled(service);
    QCOMPARE(listed.answer, AppStoreService::Answer::NoService);
    QVERIFY(listed.apps.isEmpty());
    InstalledAppInfo app;
    app.id = app.name = QStringLiteral("x");
    QVERIFY(removeApp(service, app).isEmpty());
    QCOMPARE(listJobs(service).answer, AppStoreService::Answer::NoService);
}

void TestAppStoreService::daemonAnsweringWrongTypes()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json"), "--wrong-type"}, serviceName));
    AppStoreService service;
    // The service warns with a message containing "answered" once for each malformed reply. Each
    // call therefore expects its own warning before it is made.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("answered"));
    const Listed listed = listInstalled(service);
    QCOMPARE(listed.answer, AppStoreService::Answer::Invalid);
    QVERIFY(listed.apps.isEmpty());
    InstalledAppInfo app;
    app.id = app.name = QStringLiteral("alpha");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("answered"));
    QVERIFY(removeApp(service, app).isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("answered"));
    const Jobs jobs = listJobs(service);
    QCOMPARE(jobs.answer, AppStoreService::Answer::Invalid);
    QVERIFY(jobs.paths.isEmpty());
}

void TestAppStoreService::listArrivesWithoutWaiting()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json")}, serviceName));
    AppStoreService service;
    QSignalSpy listed(&service, &AppStoreService::installedListed);
    service.requestInstalled();
    // Nothing is emitted inside requestInstalled; the list comes only once the event loop runs.
    QCOMPARE(listed.count(), 0);
    QVERIFY(listed.wait());
    // The first emission, then its first argument, the list.
    QCOMPARE(ids(listed.constFirst().constFirst().value<InstalledAppInfoList>()),
             (QStringList{"alpha/alpha-pkg", "gamma/gamma-pkg"}));
}

// The daemon owns its name and never answers, not even to introspection:
// every call ends after its own wait with "no reply", and asking costs the
// caller nothing.
void TestAppStoreService::hungDaemonCostsABoundedWait()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json"), "--hang"}, serviceName));
    // The timer covers the service's construction and all three requests. The time is only logged,
    // to show that asking did not block.
    QElapsedTimer timer;
    timer.start();
    AppStoreService service;
    QSignalSpy listed(&service, &AppStoreService::installedListed);
    // Each request passes its own 1000 ms limit, so all three end after about a second of event
    // loop time.
    service.requestInstalled(1000);
    InstalledAppInfo app;
    app.id = app.name = QStringLiteral("alpha");
    QSignalSpy removal(&service, &AppStoreService::removalRequested);
    service.requestRemoval(app, 1000);
    QSignalSpy jobs(&service, &AppStoreService::jobsListed);
    service.requestJobs(1000);
    const qint64 askMs = timer.elapsed();
    QCOMPARE(listed.count(), 0);

    // All three signals must arrive within 10 s, each after its own limit.
    QTRY_COMPARE_WITH_TIMEOUT(listed.count() + removal.count() + jobs.count(), 3, 10000);
    QCOMPARE(listed.constFirst().at(1).value<AppStoreService::Answer>(), AppStoreService::Answer::NoReply);
    QVERIFY(listed.constFirst().at(0).value<InstalledAppInfoList>().isEmpty());
    // removalRequested carries the Answer as its third argument, while the other two signals carry
    // it as their second.
    QCOMPARE(removal.constFirst().at(2).value<AppStoreService::Answer>(), AppStoreService::Answer::NoReply);
    QCOMPARE(jobs.constFirst().at(1).value<AppStoreService::Answer>(), AppStoreService::Answer::NoReply);
    qInfo().noquote() << QStringLiteral("hung daemon: construction and three requests %1 ms").arg(askMs);
}

void TestAppStoreService::backendListsWithNamesAndIcons()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json")}, serviceName));
    AppStoreBackend backend;
    QCOMPARE(backend.kind(), PackageBackend::Kind::AppStore);
    BackendLog log(&backend);
    backend.list();
    // list() emits nothing synchronously; the result comes from the event loop.
    QCOMPARE(log.found.count(), 0);
    QVERIFY(log.finished.wait());
    QCOMPARE(log.failed.count(), 0);
    const RemovableAppList apps = log.apps();
    QCOMPARE(apps.size(), 2);
    QCOMPARE(apps.at(0).id, QStringLiteral("alpha"));
    // No Chinese name in the file: its plain Name.
    QCOMPARE(apps.at(0).name, QStringLiteral("Foo"));
    QCOMPARE(apps.at(0).iconName, QStringLiteral("alpha-icon"));
    // An app's packages hold just its store id.
    QCOMPARE(apps.at(0).packages, QStringList{"alpha"});
    QCOMPARE(apps.at(1).name, QStringLiteral("伽马"));
}

// Slower than the old 2 s limit, yet an answer: the list is shown.
void TestAppStoreService::backendWaitsForASlowList()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("five.json"), "--reply-ms", "3000"}, serviceName));
    AppStoreBackend backend;
    BackendLog log(&backend);
    backend.list();
    // The margin is 2 s above the service's list limit, so a reply after 3 s must still arrive as
    // a list.
    QVERIFY(log.finished.wait(AppStoreService::listTimeoutMs + 2000));
    QCOMPARE(log.failed.count(), 0);
    QCOMPARE(log.apps().size(), 5);
}

void TestAppStoreService::backendSaysWhenNoDaemonAnswers_data()
{
    QTest::addColumn<QStringList>("daemonArguments");
    QTest::addColumn<PackageError>("error");
    QTest::addColumn<QString>("message");
    // Each way of failing maps to its own error and user message. failed carries the error as its
    // first argument and the message as its second.
    QTest::newRow("absent") << QStringList() << PackageError::NoService << "应用商店服务已退出。";
    QTest::newRow("owns its name, never answers") << QStringList{"--appstore", fixture("three.json"), "--hang"}
                                                  << PackageError::Failed << "应用商店服务没有应答。";
    QTest::newRow("answers nonsense") << QStringList{"--appstore", fixture("three.json"), "--wrong-type"}
                                      << PackageError::Failed << "应用商店服务的应答无法识别。";
}

void TestAppStoreService::backendSaysWhenNoDaemonAnswers()
{
    QFETCH(QStringList, daemonArguments);
    QFETCH(PackageError, error);
    QFETCH(QString, message);
    StandInProcess daemon;
    if (!daemonArguments.isEmpty())
        QVERIFY(daemon.start(daemonArguments, serviceName));
    AppStoreBackend backend;
    BackendLog log(&backend);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No list from the app store"));
    backend.list();
    // The 5 s margin covers the hang row, which fails only once the service's own list limit has
    // run out.
    QVERIFY(log.failed.wait(AppStoreService::listTimeoutMs + 5000));
    QCOMPARE(log.failed.constFirst().at(0).value<PackageError>(), error);
    QCOMPARE(log.failed.constFirst().at(1).toString(), message);
    QCOMPARE(log.found.count(), 0);
    // A failed listing emits neither a batch nor the end of the list.
    QCOMPARE(log.finished.count(), 0);
}

void TestAppStoreService::backendPlanIsTheTickedApplications()
{
    AppStoreBackend backend;
    BackendLog log(&backend);
    RemovableApp big;
    big.id = QStringLiteral("big");
    big.name = QStringLiteral("Big");
    // (max - 1) + 5 would wrap round to 3. The total must stop at the maximum instead.
    big.bytes = std::numeric_limits<quint64>::max() - 1;
    RemovableApp small = big;
    small.id = QStringLiteral("small");
    small.name = QStringLiteral("Small");
    small.bytes = 5;
    backend.simulate({big, small});
    // The plan comes from the event loop, not from inside simulate.
    QCOMPARE(log.simulated.count(), 0);
    QVERIFY(log.simulated.wait());
    const RemovalPlan plan = log.simulated.constFirst().constFirst().value<RemovalPlan>();
    QCOMPARE(plan.packages.size(), 2);
    // The plan keeps the order of the apps given, each with its id, name and bytes.
    QCOMPARE(plan.packages.at(1).id, QStringLiteral("small"));
    QCOMPARE(plan.packages.at(1).name, QStringLiteral("Small"));
    QCOMPARE(plan.packages.at(1).bytes, quint64(5));
    // Every app passed to simulate is marked as requested.
    QVERIFY(plan.packages.at(0).requested && plan.packages.at(1).requested);
    // The sum saturates instead of wrapping round to a small number.
    QCOMPARE(plan.totalBytes, std::numeric_limits<quint64>::max());
}

// Remove answers after 6 s, longer than the old 5 s limit, and its job runs
// on after that: the removal ends when the job has gone, and the application
// is gone with it.
void TestAppStoreService::backendFollowsASlowRemovalToItsEnd()
{
    StandInProcess daemon;
    // Remove is answered after 6000 ms, and the job runs for 7500 ms.
    QVERIFY(daemon.start({"--appstore", fixture("three.json"), "--reply-ms", "6000", "--job-ms", "7500"}, serviceName));
    AppStoreBackend backend;
    BackendLog log(&backend);
    backend.list();
    QVERIFY(log.finished.wait(15000));
    const RemovableAppList apps = log.apps();
    backend.simulate({apps.at(0)});
    QVERIFY(log.simulated.wait());
    QElapsedTimer timer;
    timer.start();
    // The plan passed to remove is the one that simulate produced.
    backend.remove(log.simulated.constFirst().constFirst().value<RemovalPlan>());
    // Progress is reported at once when remove is called, and removal cannot be cancelled.
    QVERIFY(!log.progress.isEmpty());
    QCOMPARE(backend.canCancel(), false);
    // Waits for either outcome for up to 30 s, then requires success.
    QTRY_VERIFY_WITH_TIMEOUT(log.removed.count() + log.failed.count() > 0, 30000);
    QCOMPARE(log.failed.count(), 0);
    // At least 7500 ms shows that the removal ended with the job, not at Remove's reply.
    QVERIFY2(timer.elapsed() >= 7500, qPrintable(QString::number(timer.elapsed())));

    // The spies are cleared so that apps() shows only the second listing.
    log.found.clear();
    log.finished.clear();
    backend.list();
    QVERIFY(log.finished.wait(15000));
    QCOMPARE(names(log.apps()), QStringList{"伽马"});
    QVERIFY(daemon.stop().contains("Remove alpha-pkg alpha"));
}

void TestAppStoreService::backendRefusesAnApplicationNoLongerListed()
{
    StandInProcess daemon;
    QVERIFY(daemon.start({"--appstore", fixture("three.json")}, serviceName));
    AppStoreBackend backend;
    BackendLog log(&backend);
    RemovalPlan plan;
    plan.packages.append({QStringLiteral("alpha"), QStringLiteral("Foo"), 0, true});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Foo"));
    backend.remove(plan);
    QVERIFY(log.failed.wait());
    QCOMPARE(log.failed.constFirst().at(0).value<PackageError>(), PackageError::PackageGone);
    QVERIFY(!daemon.stop().contains("Remove"));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAppStoreService)
#include "tst_appstoreservice.moc"
