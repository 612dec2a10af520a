// SPDX-License-Identifier: GPL-3.0-or-later
// The Uninstaller's backends against a real PackageKit (apt backend, or the
// test_fail backend for failures) and a real polkit, on two throwaway
// packages that tests/packagekit-sandbox.sh installs in a private mount
// namespace: an application with a desktop entry and an add-on that depends
// on it. Checked through the core backends and through "tidvarn apps".
#include "core/packages/aptgetbackend.h"
#include "core/packages/packagekitbackend.h"

#include "testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The desktop entry id under which the sandbox application is listed.
const QString appId = QStringLiteral("tidvarn-sandbox-app.desktop");
// The package that owns that entry.
const QString appPackage = QStringLiteral("tidvarn-sandbox-app");
// The add-on package that depends on appPackage, so removing the application also removes it.
const QString addonPackage = QStringLiteral("tidvarn-sandbox-addon");
// Installed-Size of the two packages, in KiB.
constexpr quint64 appBytes = 72 * 1024;
// Multiplying by 1024 gives bytes, the unit in which app sizes and plan totals are compared.
constexpr quint64 addonBytes = 40 * 1024;
// A PackageKit transaction takes about a second here; a removal a few.
constexpr int waitMs = 120 * 1000;

// The PackageKit backend the sandbox started; REQUIRE_BACKEND skips the tests meant for the other
// one.
const QString backendName = qEnvironmentVariable("TIDVARN_PK_BACKEND");

bool isInstalled(const QString &package)
{
    QProcess dpkg;
    // Prints only the abbreviated status, and "ii" means wanted and installed, so a removed
    // package that left its configuration behind counts as not installed.
    dpkg.start(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Abbrev}"), package});
    dpkg.waitForFinished();
    return dpkg.readAllStandardOutput().startsWith("ii");
}

// The outcome of one child process; exitCode stays -1 when the process timed out or did not exit
// normally.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    // An empty environment means that the child inherits the test's own.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(waitMs))
        return result;
    // A crash or a signal also gives -1, so a caller comparing with 0, 2 or 3 cannot match by
    // accident.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The program as an ordinary user polkit will not authorise (no agent).
QStringList asNobody(const QString &program, const QStringList &arguments)
{
    // setpriv options: real and effective user and group are switched and the supplementary groups
    // cleared, followed by the program and its arguments.
    return QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + arguments;
}

Run tidvarn(const QStringList &arguments)
{
    // Runs the command line's apps subcommand, bounded by waitMs.
    return run(QStringLiteral(TIDVARN_BINARY), QStringList{"apps"} + arguments);
}

RemovableAppList listAll(PackageBackend &backend)
{
    RemovableAppList apps;
    // Apps arrive in batches over several applicationsFound emissions and are gathered in order
    // until the listing ends.
    QObject::connect(&backend, &PackageBackend::applicationsFound,
                     [&apps](const RemovableAppList &batch) { apps.append(batch); });
    QSignalSpy finished(&backend, &PackageBackend::listFinished);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    backend.list();
    // Returns whatever arrived, even after a failure or a time-out, so callers must look for the
    // app they need.
    if (!QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, waitMs))
        qWarning("The listing did not end");
    return apps;
}

// The first app with the given id, or nullopt.
std::optional<RemovableApp> findApp(const RemovableAppList &apps, const QString &id)
{
    for (const RemovableApp &app : apps) {
        if (app.id == id)
            return app;
    }
    return std::nullopt;
}

RemovalPlan simulate(PackageBackend &backend, const RemovableAppList &apps, PackageError *error = nullptr)
{
    QSignalSpy simulated(&backend, &PackageBackend::simulated);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    backend.simulate(apps);
    if (!QTest::qWaitFor([&] { return !simulated.isEmpty() || !failed.isEmpty(); }, waitMs))
        qWarning("The simulation did not end");
    // The error is None when only simulated fired or nothing came at all.
    if (error)
        *error = failed.isEmpty() ? PackageError::None : failed.first().at(0).value<PackageError>();
    // An empty plan stands for a failure or a time-out.
    return simulated.isEmpty() ? RemovalPlan() : simulated.first().at(0).value<RemovalPlan>();
}

// Keyed by package name, so the comparison ignores the order in which the packages are reported.
QMap<QString, QPair<quint64, bool>> packagesOf(const RemovalPlan &plan)
{
    QMap<QString, QPair<quint64, bool>> packages;
    for (const RemovalPlan::Package &package : plan.packages)
        packages.insert(package.name, {package.bytes, package.requested});
    return packages;
}

} // namespace

// The sandbox runs one PackageKit backend; each test needs a given one.
#define REQUIRE_BACKEND(name)                                                                                          \
    if (backendName != QLatin1String(name))                                                                            \
    QSKIP("runs with PackageKit's " name " backend")

// Tests that may find the sandbox packages already removed call reinstall first; the removal tests
// leave them gone.
class TestPackageKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void listsTheApplication();
    void listsThroughSearchFiles();
    void listsPackages();
    void simulationNamesDependents();
    void refusedCallerRemovesNothing();
    void textAgentOnTerminal();
    void removalTakesNoMoreThanPlanned();
    void cancelledRemovalRemovesNothing();
    void lockedRemovalRemovesNothing();
    void removalRemovesBoth();
    void removalOfGonePackages();
    void commandLineRemovesBoth();
    void aptGetRefusesMoreThanNamed();

    void failingBackendReportsFailures();

private:
    void reinstall();
    RemovableApp sandboxApp();

    // A private data home, so that entries written by a test stay out of the machine's own menu.
    QTemporaryDir m_home;
};

void TestPackageKit::initTestCase()
{
    const bool asNobody = qEnvironmentVariableIsSet("TIDVARN_PK_AS_NOBODY");
    // The child run as nobody may continue without root; every run needs the sandbox variable.
    if ((::geteuid() != 0 && !asNobody) || qEnvironmentVariableIsEmpty("TIDVARN_PK_SANDBOX"))
        QSKIP("needs root: a real PackageKit runs in a private mount namespace (tests/packagekit-sandbox.sh)");
    qRegisterMetaType<RemovableAppList>("RemovableAppList");
    qRegisterMetaType<RemovalPlan>("RemovalPlan");
    qRegisterMetaType<PackageError>("PackageError");
}

void TestPackageKit::init()
{
    // The menu is the machine's /usr/share (in the sandbox's overlay) and a
    // user folder of our own.
    QVERIFY(m_home.isValid());
    // User desktop entries are then read from this temporary folder.
    qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    qunsetenv("XDG_DATA_DIRS");
}

void TestPackageKit::reinstall()
{
    // Does nothing when both packages are present; otherwise it installs again the .deb files
    // listed, separated by spaces, in TIDVARN_PK_DEBS.
    if (isInstalled(appPackage) && isInstalled(addonPackage))
        return;
    const Run dpkg = run("dpkg", QStringList{"-i"} + qEnvironmentVariable("TIDVARN_PK_DEBS").split(' '));
    QVERIFY2(dpkg.exitCode == 0, dpkg.err.constData());
}

RemovableApp TestPackageKit::sandboxApp()
{
    // Lists with the zh_CN locale and returns the sandbox entry, or an empty app whose empty id
    // callers check for.
    PackageKitBackend backend(PackageKitBackend::Listing::Applications, "zh_CN");
    const std::optional<RemovableApp> app = findApp(listAll(backend), appId);
    return app.value_or(RemovableApp());
}

void TestPackageKit::listsTheApplication()
{
    REQUIRE_BACKEND("apt");
    // An entry of the user's own that no package owns is not offered.
    writeFile(m_home.path() + "/applications/mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=x\n");

    PackageKitBackend backend(PackageKitBackend::Listing::Applications, "zh_CN");
    const RemovableAppList apps = listAll(backend);
    QVERIFY(!findApp(apps, "mine.desktop"));
    const std::optional<RemovableApp> app = findApp(apps, appId);
    QVERIFY(app);
    // The zh_CN listing gives the entry's localised name.
    QCOMPARE(app->name, QString::fromUtf8("沙盒笔记"));
    QCOMPARE(app->iconName, QString("tidvarn-sandbox-app"));
    QCOMPARE(app->packages.size(), 1);
    // The package id has the form name;version;arch;data; only the first three parts are fixed
    // here.
    QVERIFY2(app->packages.first().startsWith(appPackage + ";1.0;all;"), qPrintable(app->packages.first()));
    // The app's size is the installed size of its one package.
    QCOMPARE(app->bytes, appBytes);

    // The command line lists the same record, the size an exact integer.
    const Run list = tidvarn({"--list", "--json"});
    // The JSON listing must exit with 0.
    QCOMPARE(list.exitCode, 0);
    const QJsonObject document = QJsonDocument::fromJson(list.out).object();
    bool seen = false;
    for (const QJsonValue &value : document.value("applications").toArray()) {
        const QJsonObject record = value.toObject();
        if (record.value("id").toString() != appId)
            continue;
        seen = true;
        // In JSON the packages are plain names, without the other parts of the PackageKit id.
        QCOMPARE(record.value("packages").toArray(), QJsonArray{QJsonValue(appPackage)});
        QCOMPARE(record.value("bytes").toVariant().toULongLong(), appBytes);
    }
    QVERIFY2(seen, list.out.constData());
    QVERIFY(!list.out.contains("mine.desktop"));
    // Asked for by its id, it is a usage error: nothing is tried.
    const Run unowned = tidvarn({"--remove", "mine.desktop"});
    // Exit code 2 marks the usage error, and the message names the id that was asked for.
    QCOMPARE(unowned.exitCode, 2);
    QVERIFY2(unowned.err.contains("mine.desktop"), unowned.err.constData());
}

void TestPackageKit::listsThroughSearchFiles()
{
    REQUIRE_BACKEND("apt");
    // PackageKit's own lookup, one file per call: its apt backend answers a
    // search for several files with nothing.
    PackageKitBackend backend(PackageKitBackend::Listing::Applications, "en_US");
    backend.setOwnerLookup(PackageKitBackend::OwnerLookup::SearchFiles);
    backend.setBatchSize(1);
    // The en_US listing gives the entry's untranslated name.
    const std::optional<RemovableApp> app = findApp(listAll(backend), appId);
    QVERIFY(app);
    QCOMPARE(app->name, QString("Sandbox Notes"));
    QCOMPARE(app->bytes, appBytes);
}

void TestPackageKit::listsPackages()
{
    REQUIRE_BACKEND("apt");
    // In a package listing each record is one package, with the package name as both id and name.
    PackageKitBackend backend(PackageKitBackend::Listing::Packages);
    const std::optional<RemovableApp> addon = findApp(listAll(backend), addonPackage);
    QVERIFY(addon);
    QCOMPARE(addon->name, addonPackage);
    QVERIFY(addon->packages.first().startsWith(addonPackage + ";"));
}

void TestPackageKit::simulationNamesDependents()
{
    REQUIRE_BACKEND("apt");
    const RemovableApp app = sandboxApp();
    QVERIFY(!app.id.isEmpty());
    PackageKitBackend backend(PackageKitBackend::Listing::Applications);
    // Asking for the app alone must pull in the add-on that depends on it, marked as not
    // requested.
    const RemovalPlan plan = simulate(backend, {app});
    using Entry = QPair<quint64, bool>;
    const QMap<QString, Entry> expected{{appPackage, Entry(appBytes, true)}, {addonPackage, Entry(addonBytes, false)}};
    QCOMPARE(packagesOf(plan), expected);
    // The total is the two installed sizes added together.
    QCOMPARE(plan.totalBytes, appBytes + addonBytes);
    // A simulation leaves everything installed.
    QVERIFY(isInstalled(appPackage));

    const Run simulated = tidvarn({"--remove", "--simulate", "--json", appId});
    QCOMPARE(simulated.exitCode, 0);
    const QJsonObject document = QJsonDocument::fromJson(simulated.out).object();
    QCOMPARE(document.value("totalBytes").toVariant().toULongLong(), appBytes + addonBytes);
    // The default of true makes a missing removed field fail the check.
    QCOMPARE(document.value("removed").toBool(true), false);
    QMap<QString, Entry> named;
    for (const QJsonValue &value : document.value("packages").toArray()) {
        const QJsonObject package = value.toObject();
        named.insert(package.value("name").toString(),
                     Entry(package.value("bytes").toVariant().toULongLong(), package.value("requested").toBool()));
    }
    QCOMPARE(named, expected);
    // The command-line simulation also leaves both packages installed.
    QVERIFY(isInstalled(appPackage) && isInstalled(addonPackage));
}

void TestPackageKit::refusedCallerRemovesNothing()
{
    REQUIRE_BACKEND("apt");
    if (qEnvironmentVariableIsSet("TIDVARN_PK_AS_NOBODY")) {
        // The child below: the core backend as a user polkit refuses.
        PackageKitBackend backend(PackageKitBackend::Listing::Applications);
        const RemovalPlan plan = simulate(backend, {sandboxApp()});
        // The simulation still succeeds for this user; only the removal is refused.
        QCOMPARE(plan.packages.size(), 2);
        QSignalSpy failed(&backend, &PackageBackend::failed);
        QSignalSpy removed(&backend, &PackageBackend::removed);
        backend.remove(plan);
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !removed.isEmpty(), waitMs);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(failed.first().at(0).value<PackageError>(), PackageError::NotAuthorized);
        QCOMPARE(failed.first().at(1).toString(), PackageKitBackend::errorText(PackageError::NotAuthorized));
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TIDVARN_PK_AS_NOBODY", "1");
    // Our own temporary folder is root's alone.
    environment.insert("TMPDIR", "/tmp");
    // The child is this same test binary running only this function, and its QTest output is
    // checked below.
    const Run child = run("setpriv", asNobody(QCoreApplication::applicationFilePath(), {"refusedCallerRemovesNothing"}),
                          environment);
    QVERIFY2(child.exitCode == 0, child.out + child.err);
    // Exit code 0 alone could also come from a skip; the PASS line proves that the child's checks
    // ran.
    QVERIFY2(child.out.contains("PASS   : TestPackageKit::refusedCallerRemovesNothing"), child.out.constData());

    // The command line run as nobody fails with 3 and the NotAuthorized text.
    const Run command = run("setpriv", asNobody(TIDVARN_BINARY, {"apps", "--remove", appId}));
    QCOMPARE(command.exitCode, 3);
    QVERIFY2(command.err.contains(PackageKitBackend::errorText(PackageError::NotAuthorized).toUtf8()),
             command.err.constData());
    QVERIFY(isInstalled(appPackage));
    QVERIFY(isInstalled(addonPackage));
}

void TestPackageKit::textAgentOnTerminal()
{
    REQUIRE_BACKEND("apt");
    // A stand-in for pkttyagent that writes down how it was started, tells
    // that it is ready by closing the notify fd, and answers nothing: polkit
    // then refuses as before.
    QTemporaryDir bin(QStringLiteral("/tmp/tidvarn-agent.XXXXXX"));
    QVERIFY(bin.isValid());
    // Under /tmp rather than the test's own temporary folder, and open to others for reading and
    // entering, so the process running as nobody can reach the script.
    QVERIFY(QFile::setPermissions(bin.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const QString log = bin.path() + "/log";
    writeFile(log, QByteArray());
    // Others may write the log because the agent runs as nobody.
    QVERIFY(QFile::setPermissions(log, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    writeFile(bin.path() + "/pkttyagent", "#!/bin/sh\necho \"$@\" >> " + log.toUtf8() + "\nexec 3>&-\nexec sleep 30\n",
              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The fake agent comes first on PATH.
    environment.insert("PATH", bin.path() + ':' + environment.value("PATH"));
    environment.insert("TMPDIR", "/tmp");
    // Joined into one string for script's -c.
    const QString command = asNobody(TIDVARN_BINARY, {"apps", "--remove", appId}).join(' ');

    // Not on a terminal: no agent.
    Run removal = run("setpriv", asNobody(TIDVARN_BINARY, {"apps", "--remove", appId}), environment);
    QCOMPARE(removal.exitCode, 3);
    // An empty log means that no agent was started outside a terminal.
    QCOMPARE(readAll(log), QByteArray());

    // On a terminal (script gives one): the agent for this very process.
    removal = run("script", {"-qec", "setpriv " + command + "; echo exit=$?", "/dev/null"}, environment);
    // The typescript goes to /dev/null and -e passes on the child's exit, so the exit code is read
    // from the echoed text.
    QVERIFY2(removal.out.contains("exit=3"), removal.out.constData());
    const QList<QByteArray> started = readAll(log).trimmed().split(' ');
    // Five words: --process with the process id, then --notify-fd 3 and --fallback.
    QCOMPARE(started.size(), 5);
    QCOMPARE(started.at(0), QByteArray("--process"));
    QVERIFY(started.at(1).toLongLong() > 1);
    QCOMPARE(started.mid(2), QList<QByteArray>({"--notify-fd", "3", "--fallback"}));
    QVERIFY(isInstalled(appPackage));
}

void TestPackageKit::removalTakesNoMoreThanPlanned()
{
    REQUIRE_BACKEND("apt");
    PackageKitBackend backend(PackageKitBackend::Listing::Applications);
    const RemovalPlan plan = simulate(backend, {sandboxApp()});
    // The plan is fixed at two packages before the late add-on exists.
    QCOMPARE(plan.packages.size(), 2);

    // A second add-on arrives between the confirmation and the removal.
    QTemporaryDir build;
    // A third package that depends on the app, so removing the app now would take it as well.
    writeFile(build.path() + "/late/DEBIAN/control",
              "Package: tidvarn-sandbox-late\nVersion: 1.0\nArchitecture: all\nMaintainer: t <t@invalid>\n"
              "Depends: tidvarn-sandbox-app\nDescription: late add-on\n");
    QCOMPARE(
        run("dpkg-deb", {"--root-owner-group", "--build", build.path() + "/late", build.path() + "/late.deb"}).exitCode,
        0);
    // Installed between the simulation and the removal.
    QCOMPARE(run("dpkg", {"-i", build.path() + "/late.deb"}).exitCode, 0);

    QSignalSpy removed(&backend, &PackageBackend::removed);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    backend.remove(plan);
    QTRY_VERIFY_WITH_TIMEOUT(!removed.isEmpty() || !failed.isEmpty(), waitMs);
    QCOMPARE(removed.size(), 0);
    // The removal would take a package outside the plan, so it is refused and all three packages
    // stay.
    QCOMPARE(failed.first().at(0).value<PackageError>(), PackageError::Refused);
    QVERIFY(isInstalled(appPackage));
    QVERIFY(isInstalled(addonPackage));
    QVERIFY(isInstalled("tidvarn-sandbox-late"));
    // Removes the late package again so that later tests get the two-package plan.
    QCOMPARE(run("dpkg", {"-r", "tidvarn-sandbox-late"}).exitCode, 0);
}

void TestPackageKit::cancelledRemovalRemovesNothing()
{
    REQUIRE_BACKEND("apt");
    PackageKitBackend backend(PackageKitBackend::Listing::Applications);
    const RemovalPlan plan = simulate(backend, {sandboxApp()});
    QCOMPARE(plan.packages.size(), 2);
    // Cancel as soon as the transaction allows it.
    connect(&backend, &PackageBackend::cancellableChanged, &backend, [&backend](bool cancellable) {
        if (cancellable)
            backend.cancel();
    });
    QSignalSpy removed(&backend, &PackageBackend::removed);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    backend.remove(plan);
    QTRY_VERIFY_WITH_TIMEOUT(!removed.isEmpty() || !failed.isEmpty(), waitMs);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(failed.first().at(0).value<PackageError>(), PackageError::Cancelled);
    QVERIFY(isInstalled(appPackage));
    QVERIFY(isInstalled(addonPackage));
}

void TestPackageKit::lockedRemovalRemovesNothing()
{
    REQUIRE_BACKEND("apt");
    PackageKitBackend backend(PackageKitBackend::Listing::Applications);
    const RemovalPlan plan = simulate(backend, {sandboxApp()});
    QCOMPARE(plan.packages.size(), 2);
    // Another package manager: dpkg's front-end lock, taken as apt takes it
    // (fcntl), held by this process (the sandbox's /var is a copy).
    const int lock = ::open("/var/lib/dpkg/lock-frontend", O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    QVERIFY(lock >= 0);
    // Zero-initialised, so l_start and l_len are 0, which covers the whole file.
    struct flock whole {
    };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // F_SETLK fails at once instead of waiting when the lock is already taken.
    QCOMPARE(::fcntl(lock, F_SETLK, &whole), 0);
    QSignalSpy removed(&backend, &PackageBackend::removed);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    // Progress is watched for the waiting-for-lock status text.
    QSignalSpy progress(&backend, &PackageBackend::progressChanged);
    backend.remove(plan);
    QTRY_VERIFY_WITH_TIMEOUT(!removed.isEmpty() || !failed.isEmpty(), waitMs);
    ::close(lock);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(failed.first().at(0).value<PackageError>(), PackageError::Locked);
    QCOMPARE(failed.first().at(1).toString(), PackageKitBackend::errorText(PackageError::Locked));
    bool waitingShown = false;
    for (const QList<QVariant> &change : qAsConst(progress))
        waitingShown |= change.at(1) == PackageKitBackend::statusText(PackageKit::Transaction::StatusWaitingForLock);
    QVERIFY(waitingShown);
    QVERIFY(isInstalled(appPackage));
    QVERIFY(isInstalled(addonPackage));
}

void TestPackageKit::removalRemovesBoth()
{
    REQUIRE_BACKEND("apt");
    // Brings the packages back if an earlier test removed them.
    reinstall();
    PackageKitBackend backend(PackageKitBackend::Listing::Applications);
    const RemovalPlan plan = simulate(backend, {sandboxApp()});
    QCOMPARE(plan.packages.size(), 2);

    QSignalSpy progress(&backend, &PackageBackend::progressChanged);
    QSignalSpy removed(&backend, &PackageBackend::removed);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    backend.remove(plan);
    QTRY_VERIFY_WITH_TIMEOUT(!removed.isEmpty() || !failed.isEmpty(), waitMs);
    // On failure the message of the first failure is printed.
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
    QVERIFY(!isInstalled(appPackage));
    QVERIFY(!isInstalled(addonPackage));

    // The transaction's own percentage came through, and its status as
    // the removal step's text.
    bool percentSeen = false;
    QStringList statuses;
    for (const QList<QVariant> &change : qAsConst(progress)) {
        // Only percentages from 1 to 100 count, so a stream of zeros does not pass as progress.
        percentSeen |= change.at(0).toInt() > 0 && change.at(0).toInt() <= 100;
        statuses << change.at(1).toString();
    }
    QVERIFY(percentSeen);
    QVERIFY2(statuses.contains(PackageKitBackend::statusText(PackageKit::Transaction::StatusRemove)),
             qPrintable(statuses.join(',')));
    // Once the removal has ended there is nothing left to cancel.
    QVERIFY(!backend.canCancel());
}

void TestPackageKit::removalOfGonePackages()
{
    REQUIRE_BACKEND("apt");
    reinstall();
    PackageKitBackend backend(PackageKitBackend::Listing::Applications);
    const RemovalPlan plan = simulate(backend, {sandboxApp()});
    QCOMPARE(plan.packages.size(), 2);
    // Removed by someone else after the confirmation.
    QCOMPARE(run("dpkg", {"-r", addonPackage, appPackage}).exitCode, 0);
    QSignalSpy removed(&backend, &PackageBackend::removed);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    backend.remove(plan);
    QTRY_VERIFY_WITH_TIMEOUT(!removed.isEmpty() || !failed.isEmpty(), waitMs);
    QCOMPARE(removed.size(), 0);
    // A plan whose packages are already gone fails as PackageGone with that error's text.
    QCOMPARE(failed.first().at(0).value<PackageError>(), PackageError::PackageGone);
    QCOMPARE(failed.first().at(1).toString(), PackageKitBackend::errorText(PackageError::PackageGone));
}

void TestPackageKit::commandLineRemovesBoth()
{
    REQUIRE_BACKEND("apt");
    reinstall();
    const Run removal = tidvarn({"--remove", appId});
    QVERIFY2(removal.exitCode == 0, removal.err.constData());
    // What goes is named before it goes, the dependent marked.
    QVERIFY2(removal.out.contains(addonPackage.toUtf8()), removal.out.constData());
    // The planned total appears as a byte count in the output.
    QVERIFY(removal.out.contains(QByteArray::number(appBytes + addonBytes)));
    QVERIFY(!isInstalled(appPackage));
    QVERIFY(!isInstalled(addonPackage));

    // Gone now: the id is unknown, and nothing is tried.
    const Run again = tidvarn({"--remove", appId});
    // Exit code 2: with the entry gone the id is unknown.
    QCOMPARE(again.exitCode, 2);
}

void TestPackageKit::aptGetRefusesMoreThanNamed()
{
    REQUIRE_BACKEND("apt");
    reinstall();
    AptGetBackend backend;
    PackageError error = PackageError::None;
    // apt-get's simulation shows that the add-on would go too, and the backend refuses a plan
    // larger than what was named.
    simulate(backend, {{appPackage, appPackage, QString(), {appPackage}, 0}}, &error);
    QCOMPARE(error, PackageError::Refused);

    // Both named: the plan is what the user ticked, and the removal runs
    // (pkexec here only runs its command: the test is root already).
    const RemovalPlan plan = simulate(backend, {{appPackage, appPackage, QString(), {appPackage}, 0},
                                                {addonPackage, addonPackage, QString(), {addonPackage}, 0}});
    QCOMPARE(plan.packages.size(), 2);
    QCOMPARE(plan.totalBytes, appBytes + addonBytes);
    QTemporaryDir bin;
    writeFile(bin.path() + "/pkexec", "#!/bin/sh\nexec \"$@\"\n", QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // First on PATH only for the removal; the old PATH is restored as soon as it ends.
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    QSignalSpy removed(&backend, &PackageBackend::removed);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    backend.remove(plan);
    QTRY_VERIFY_WITH_TIMEOUT(!removed.isEmpty() || !failed.isEmpty(), waitMs);
    qputenv("PATH", path);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
    QVERIFY(!isInstalled(appPackage));
    QVERIFY(!isInstalled(addonPackage));
}

void TestPackageKit::failingBackendReportsFailures()
{
    REQUIRE_BACKEND("test_fail");
    // A search that fails is the listing's failure, not an empty list.
    PackageKitBackend backend(PackageKitBackend::Listing::Applications);
    backend.setOwnerLookup(PackageKitBackend::OwnerLookup::SearchFiles);
    QSignalSpy failed(&backend, &PackageBackend::failed);
    QSignalSpy finished(&backend, &PackageBackend::listFinished);
    backend.list();
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !finished.isEmpty(), waitMs);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(failed.first().at(0).value<PackageError>(), PackageError::Failed);
    // The listing failure carries its own message text.
    QCOMPARE(failed.first().at(1).toString(), QString::fromUtf8("软件包服务出错，未能列出应用。"));

    // A backend without a package list says so once (its transaction
    // finishes twice).
    PackageKitBackend packages(PackageKitBackend::Listing::Packages);
    QSignalSpy packagesFailed(&packages, &PackageBackend::failed);
    QSignalSpy packagesFinished(&packages, &PackageBackend::listFinished);
    packages.list();
    // Waits for the first failure, then half a second more to show that the second finish of the
    // transaction adds no second failure.
    QTRY_COMPARE_WITH_TIMEOUT(packagesFailed.size(), 1, waitMs);
    QTest::qWait(500);
    QCOMPARE(packagesFailed.size(), 1);
    QCOMPARE(packagesFinished.size(), 0);
    QCOMPARE(packagesFailed.first().at(0).value<PackageError>(), PackageError::Failed);

    // A simulation that names nothing that would go gives no plan.
    PackageError error = PackageError::None;
    // An app whose package id is written by hand, with appBytes as its size.
    const RemovalPlan plan = simulate(backend, {{appId, "x", QString(), {appPackage + ";1.0;all;installed"}, appBytes}},
                                      &error);
    // The failing backend names nothing that would go, so the simulation fails as PackageGone and
    // the plan is empty.
    QCOMPARE(error, PackageError::PackageGone);
    QVERIFY(plan.packages.isEmpty());

    // The command line says why and removes nothing.
    const Run removal = tidvarn({"--remove", appId});
    // The command line ends with 3 and the PackageGone text, and the app stays installed.
    QCOMPARE(removal.exitCode, 3);
    QVERIFY2(removal.err.contains(PackageKitBackend::errorText(PackageError::PackageGone).toUtf8()),
             removal.err.constData());
    QVERIFY(isInstalled(appPackage));
}

QTEST_GUILESS_MAIN(TestPackageKit)
#include "tst_packagekit.moc"
