// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the Uninstaller's backend on a machine without the services, and
// what each backend does then: no app store on the session bus (or no
// session bus at all) and no PackageKit on the system bus give the plain
// "no service" failure; apt-get output is read for what would go, and
// nothing is removed without a simulation.
#include "core/packages/aptgetbackend.h"
#include "core/packages/packagekitbackend.h"
#include "core/packages/unavailablebackend.h"

#include "testfiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

// Upper bound for each asynchronous wait in milliseconds; the QTRY macros keep running the event
// loop until the condition holds or this runs out.
constexpr int waitMs = 30 * 1000;

// Returns the error and message of the first failed emission, or None with an empty message when
// the spy saw nothing, so one QCOMPARE checks both arguments.
QPair<PackageError, QString> firstFailure(const QSignalSpy &failed)
{
    if (failed.isEmpty())
        return {PackageError::None, QString()};
    return {failed.first().at(0).value<PackageError>(), failed.first().at(1).toString()};
}

RemovableApp package(const QString &name)
{
    // An app whose id, name and only package are all the given string, with no icon and zero
    // bytes.
    return {name, name, QString(), {name}, 0};
}

QByteArray fakebinLog()
{
    // The log that the fake programs append to, at the path given by FAKEBIN_LOG.
    return readAll(qEnvironmentVariable("FAKEBIN_LOG"));
}

} // namespace

// Lets OwnerLookup be a data column in packageKitAbsent.
Q_DECLARE_METATYPE(PackageKitBackend::OwnerLookup)

class TestPackageBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void applicationsWithoutServices();
    void appStoreWhenItsNameIsOwned();
    void packagesBackendByPrograms();
    void packageKitAbsent_data();
    void packageKitAbsent();
    void packageKitThatNeverAnswers();
    void packageKitThatFallsSilent();
    void simulatedRemovals_data();
    void simulatedRemovals();
    void aptGetSimulationFailures_data();
    void aptGetSimulationFailures();
    void aptGetNeverRemovesUnsimulated();
    void planTotalSaturates();
};

void TestPackageBackend::init()
{
    // Tests that set XDG_DATA_DIRS to /usr/share must not pass it on, so each test starts from the
    // default data directories.
    qunsetenv("XDG_DATA_DIRS");
}

void TestPackageBackend::initTestCase()
{
    // Registered so that QSignalSpy can store signal arguments of these types and the tests can
    // read them back with value<>().
    qRegisterMetaType<RemovableAppList>("RemovableAppList");
    qRegisterMetaType<RemovalPlan>("RemovalPlan");
    qRegisterMetaType<PackageError>("PackageError");
    // run-test.sh gives a private system bus without PackageKit.
    QVERIFY(qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"));
}

void TestPackageBackend::applicationsWithoutServices()
{
    // This test only makes sense without a session bus; the run with a private session bus is
    // covered by appStoreWhenItsNameIsOwned.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("runs without a session bus");
    const std::unique_ptr<PackageBackend> backend = PackageBackend::chooseForApplications();
    QCOMPARE(backend->kind(), PackageBackend::Kind::None);
    QSignalSpy failed(backend.get(), &PackageBackend::failed);
    QSignalSpy finished(backend.get(), &PackageBackend::listFinished);
    // The check right after the call shows that nothing was emitted yet, so a caller that connects
    // after list() still sees the failure.
    backend->list();
    // Answered from the event loop, never inside the call.
    QCOMPARE(failed.size(), 0);
    QTRY_COMPARE(failed.size(), 1);
    // UnavailableBackend reports NoService with its fixed message text.
    QCOMPARE(firstFailure(failed), qMakePair(PackageError::NoService, UnavailableBackend::messageText()));
    // A failed listing never also reports itself finished.
    QCOMPARE(finished.size(), 0);
    // A backend with no service has nothing it could cancel.
    QVERIFY(!backend->canCancel());
}

void TestPackageBackend::appStoreWhenItsNameIsOwned()
{
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("runs with a private session bus (tst_packagebackend_session)");
    // A session bus without the app store: still none.
    QCOMPARE(PackageBackend::chooseForApplications()->kind(), PackageBackend::Kind::None);
    // Owning the app store's bus name on the test's own connection is enough for the choice to
    // switch. Unregistering it afterwards puts the bus back in the state the other tests expect.
    QVERIFY(QDBusConnection::sessionBus().registerService("com.deepin.AppStore.Daemon"));
    QCOMPARE(PackageBackend::chooseForApplications()->kind(), PackageBackend::Kind::AppStore);
    QVERIFY(QDBusConnection::sessionBus().unregisterService("com.deepin.AppStore.Daemon"));
}

void TestPackageBackend::packagesBackendByPrograms()
{
    // apt-get and dpkg on the search path: apt-get; neither: none.
    const QByteArray path = qgetenv("PATH");
    QCOMPARE(PackageBackend::chooseForPackages()->kind(), PackageBackend::Kind::AptGet);
    QTemporaryDir empty;
    // A search path of one empty folder hides apt-get and dpkg. PATH is put back afterwards so
    // later tests find the real programs again.
    qputenv("PATH", empty.path().toUtf8());
    QCOMPARE(PackageBackend::chooseForPackages()->kind(), PackageBackend::Kind::None);
    qputenv("PATH", path);
}

void TestPackageBackend::packageKitAbsent_data()
{
    QTest::addColumn<PackageKitBackend::OwnerLookup>("lookup");
    QTest::addColumn<QString>("operation");

    // Both owner-lookup modes must reach PackageKit and fail in the same way. With Dpkg only the
    // owners come from dpkg; with SearchFiles PackageKit itself is asked for them.
    QTest::newRow("list, owners from dpkg") << PackageKitBackend::OwnerLookup::Dpkg << "list";
    QTest::newRow("list, owners from PackageKit") << PackageKitBackend::OwnerLookup::SearchFiles << "list";
    QTest::newRow("simulate") << PackageKitBackend::OwnerLookup::Dpkg << "simulate";
    QTest::newRow("remove") << PackageKitBackend::OwnerLookup::Dpkg << "remove";
}

void TestPackageBackend::packageKitAbsent()
{
    QFETCH(PackageKitBackend::OwnerLookup, lookup);
    QFETCH(QString, operation);
    // The machine's entries, which dpkg knows the owners of, so that
    // PackageKit is really asked.
    qputenv("XDG_DATA_DIRS", "/usr/share");
    // With no visible entry there is nothing to look up, so the bus would never be asked.
    if (ApplicationDirectory::visibleEntries("C").isEmpty())
        QSKIP("needs a desktop entry in /usr/share/applications");
    PackageKitBackend backend(PackageKitBackend::Listing::Applications, "C");
    backend.setOwnerLookup(lookup);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    QSignalSpy finished(&backend, &PackageBackend::listFinished);
    // A PackageKit-style package id, name;version;arch;data, which nothing on this bus can act on.
    const RemovableApp app = package("bash;5.2;amd64;installed");
    if (operation == "list")
        backend.list();
    else if (operation == "simulate")
        backend.simulate({app});
    else
        backend.remove(RemovalPlan{{{app.id, "bash", 0, true}}, 0});
    // Waits for either outcome, so that a wrong listFinished shows up as a failed check rather
    // than a time-out.
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !finished.isEmpty(), waitMs);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(firstFailure(failed),
             qMakePair(PackageError::NoService, PackageKitBackend::errorText(PackageError::NoService)));
}

void TestPackageBackend::packageKitThatNeverAnswers()
{
    // The parent starts this same binary again, running only this test function, and the variable
    // sends that run into this branch.
    if (qEnvironmentVariableIsSet("TIDVARN_HOLD_PACKAGEKIT")) {
        // The child below: owns PackageKit's name, then stops for good.
        QVERIFY(QDBusConnection::systemBus().registerService("org.freedesktop.PackageKit"));
        // The parent reads this word from stderr before it looks at the bus, so by then the name
        // is owned.
        fputs("owned\n", stderr);
        ::raise(SIGSTOP);
        return;
    }
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TIDVARN_HOLD_PACKAGEKIT", "1");
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(), {"packageKitThatNeverAnswers"});
    QByteArray said;
    // Standard error is gathered across polls because the word may arrive in pieces.
    QTRY_VERIFY((said += holder.readAllStandardError()).contains("owned"));
    // The stopped child is killed even when a check below fails; SIGKILL also ends a stopped
    // process.
    auto stopHolder = qScopeGuard([&holder] {
        holder.kill();
        holder.waitForFinished();
    });
    // Owning the name is enough for PackageKit to be chosen, even though the owner never replies.
    QCOMPARE(PackageBackend::chooseForApplications()->kind(), PackageBackend::Kind::PackageKit);

    // The command line and the backend both give up with a failure, after
    // the bus's own time-out for the unanswered call.
    qputenv("XDG_DATA_DIRS", "/usr/share");
    QProcess command;
    // Started before the backend call so that the command line and the backend wait out the bus
    // time-out side by side instead of one after the other.
    command.start(TIDVARN_BINARY, {"apps", "--list"});
    PackageKitBackend backend(PackageKitBackend::Listing::Applications, "C");
    QSignalSpy failed(&backend, &PackageBackend::failed);
    backend.simulate({package("bash;5.2;amd64;installed")});
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 60 * 1000);
    QCOMPARE(firstFailure(failed).first, PackageError::Failed);
    QTRY_COMPARE_WITH_TIMEOUT(command.state(), QProcess::NotRunning, 60 * 1000);
    // The command line ends with 3 when the backend fails, and stderr must say why.
    QCOMPARE(command.exitCode(), 3);
    QVERIFY(!command.readAllStandardError().isEmpty());
}

// Answers every call at once, with nothing: a transaction is created and
// its method accepted, but it never reports anything.
class SilentPackageKit : public QDBusVirtualObject
{
public:
    // Answers any method on any path below the root. CreateTransaction gets a fixed transaction
    // path, GetAll an empty property map and every other call an empty reply. No signal is ever
    // emitted, so a transaction never progresses or finishes.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("CreateTransaction"))
            return connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath("/silent"))));
        if (message.member() == QLatin1String("GetAll"))
            return connection.send(message.createReply(QVariant::fromValue(QVariantMap())));
        return connection.send(message.createReply());
    }
    // No introspection data is offered.
    QString introspect(const QString &) const override { return QString(); }
};

void TestPackageBackend::packageKitThatFallsSilent()
{
    if (qEnvironmentVariableIsSet("TIDVARN_SILENT_PACKAGEKIT")) {
        // The child below: the silent service, until it is killed.
        SilentPackageKit service;
        QDBusConnection bus = QDBusConnection::systemBus();
        // SubPath makes the one object answer for the manager path and for the returned
        // transaction path alike.
        QVERIFY(bus.registerVirtualObject("/", &service, QDBusConnection::SubPath));
        QVERIFY(bus.registerService("org.freedesktop.PackageKit"));
        fputs("owned\n", stderr);
        // Keeps the event loop running so that calls get answered; the parent gives up after at
        // most 20 s and kills this process.
        QTest::qWait(10 * 60 * 1000);
        return;
    }
    QProcess service;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TIDVARN_SILENT_PACKAGEKIT", "1");
    service.setProcessEnvironment(environment);
    service.start(QCoreApplication::applicationFilePath(), {"packageKitThatFallsSilent"});
    QByteArray said;
    QTRY_VERIFY((said += service.readAllStandardError()).contains("owned"));
    auto stopService = qScopeGuard([&service] {
        service.kill();
        service.waitForFinished();
    });

    PackageKitBackend backend(PackageKitBackend::Listing::Applications, "C");
    // A short quiet limit, so that the silence is declared well within the 20 s wait below.
    backend.setQuietLimit(2000);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    backend.simulate({package("bash;5.2;amd64;installed")});
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 20 * 1000);
    QCOMPARE(firstFailure(failed), qMakePair(PackageError::Failed, QString::fromUtf8("软件包服务没有应答。")));
    // Waiting half a second longer shows that the failure is not reported a second time.
    QTest::qWait(500);
    QCOMPARE(failed.size(), 1);
}

void TestPackageBackend::simulatedRemovals_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("names");

    // Only the Remv lines count, in output order; the summary lines before them give no names.
    QTest::newRow("two removals") << "Reading package lists...\nThe following packages will be REMOVED:\n  a b\n"
                                     "Remv b [1.0]\nRemv a [2:1.2-3]\n"
                                  << QStringList{"b", "a"};
    // The :arch suffix is dropped along with the bracketed version.
    QTest::newRow("foreign architecture") << "Remv libfoo1:i386 [1.0]\n" << QStringList{"libfoo1"};
    QTest::newRow("purge") << "Purg foo [1.0]\n" << QStringList{"foo"};
    QTest::newRow("other actions") << "Inst bar (1.0 Debian:12)\nConf bar (1.0)\n" << QStringList{};
    // The keyword must open the line: an indented Remv or one inside another line gives nothing.
    QTest::newRow("not at line start") << "  Remv foo [1.0]\nNote: Remv x\n" << QStringList{};
    QTest::newRow("error") << "E: Unable to locate package foo\n" << QStringList{};
    // Carriage returns must not stay attached to the names.
    QTest::newRow("CRLF") << "Remv foo [1.0]\r\nRemv bar [1]\r\n" << QStringList{"foo", "bar"};
}

void TestPackageBackend::simulatedRemovals()
{
    QFETCH(QString, output);
    QFETCH(QStringList, names);
    QCOMPARE(AptGetBackend::simulatedRemovals(output), names);
}

void TestPackageBackend::aptGetSimulationFailures_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<PackageError>("error");

    // The real apt-get -s, which needs no rights and changes nothing.
    QTest::newRow("not installed") << QStringList{"tidvarn-no-such-package"} << PackageError::PackageGone;
    // Names that look like options do not reach apt-get as options, and the simulation still fails
    // as PackageGone.
    QTest::newRow("only option-like names") << QStringList{"-y", "--purge"} << PackageError::PackageGone;
}

void TestPackageBackend::aptGetSimulationFailures()
{
    QFETCH(QStringList, names);
    QFETCH(PackageError, error);
    AptGetBackend backend;
    QSignalSpy failed(&backend, &PackageBackend::failed);
    QSignalSpy simulated(&backend, &PackageBackend::simulated);
    RemovableAppList apps;
    for (const QString &name : names)
        apps.append(package(name));
    backend.simulate(apps);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !simulated.isEmpty(), waitMs);
    QCOMPARE(simulated.size(), 0);
    QCOMPARE(firstFailure(failed).first, error);
    // The failure must also carry a message for the user.
    QVERIFY(!firstFailure(failed).second.isEmpty());
}

void TestPackageBackend::aptGetNeverRemovesUnsimulated()
{
    // A plan the backend did not simulate itself is refused: nothing runs.
    AptGetBackend backend;
    QSignalSpy failed(&backend, &PackageBackend::failed);
    QSignalSpy removed(&backend, &PackageBackend::removed);
    // Even with requested set, a plan built by hand counts as unsimulated.
    backend.remove(RemovalPlan{{{"bash", "bash", 0, true}}, 0});
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(firstFailure(failed).first, PackageError::Refused);
    QCOMPARE(removed.size(), 0);
    // The fake pkexec logs every start, so a log without pkexec shows that no privileged command
    // was tried; the log is printed if the check fails.
    QVERIFY2(!fakebinLog().contains("pkexec"), fakebinLog().constData());
}

void TestPackageBackend::planTotalSaturates()
{
    RemovalPlan plan;
    // Adding 10 and then 1 to max − 5 would wrap around; the total stops at the largest quint64
    // instead.
    plan.append({"a", "a", std::numeric_limits<quint64>::max() - 5, true});
    plan.append({"b", "b", 10, false});
    plan.append({"c", "c", 1, false});
    QCOMPARE(plan.packages.size(), 3);
    QCOMPARE(plan.totalBytes, std::numeric_limits<quint64>::max());
}

QTEST_GUILESS_MAIN(TestPackageBackend)
#include "tst_packagebackend.moc"
