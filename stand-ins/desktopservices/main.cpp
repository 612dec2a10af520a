// SPDX-License-Identifier: GPL-3.0-or-later
// tidvarn-desktop-standin: stands in, on the session bus, for the desktop
// services that Tidvarn talks to, each switched on by its own option. See
// README.md beside this file.
//
//   --appstore FIXTURE.json  the application store daemon, listing FIXTURE
//   --job-ms N               how long a removal job runs (default 1500)
//   --reply-ms N             how long each app store answer is held back
//   --data-dir DIR           runtime folder for the fixture's desktop files
//                            and icons (default: a temporary folder)
//   --launcher               the launcher daemon, listing the applications
//                            of the XDG data folders
//   --launcher-dir DIR       list the desktop entries in DIR instead
//                            (repeatable, the first folder wins)
//   --startmanager           the start manager, watching the user's
//                            autostart folder
//   --wrong-type             answer every method with a wrongly typed value
//   --hang                   own the names but never answer
#include "appfixture.h"
#include "appstorebackend.h"
#include "launcherdaemon.h"
#include "standinservice.h"
#include "startmanager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so that the totals are printed and
// the temporary runtime folder is removed.
bool quitOnTerminationSignals(QCoreApplication *app)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app]() {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) { }
        app->quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tidvarn-desktop-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for the desktop's session services."));
    parser.addHelpOption();
    const QCommandLineOption appStoreOption(QStringLiteral("appstore"),
                                            QStringLiteral("Serve the application store daemon with FIXTURE."),
                                            QStringLiteral("FIXTURE.json"));
    const QCommandLineOption jobMsOption(QStringLiteral("job-ms"),
                                         QStringLiteral("Keep a removal job running for N ms (default 1500)."),
                                         QStringLiteral("N"), QStringLiteral("1500"));
    const QCommandLineOption replyMsOption(QStringLiteral("reply-ms"),
                                           QStringLiteral("Hold back every app store answer N ms (default 0)."),
                                           QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"),
                                           QStringLiteral("Lay the fixtures' desktop files and icons into DIR."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption launcherOption(QStringLiteral("launcher"), QStringLiteral("Serve the launcher daemon."));
    const QCommandLineOption launcherDirOption(
        QStringLiteral("launcher-dir"),
        QStringLiteral("List the desktop entries in DIR instead of the XDG applications folders; "
                       "repeatable, the first folder wins."),
        QStringLiteral("DIR"));
    const QCommandLineOption startManagerOption(QStringLiteral("startmanager"),
                                                QStringLiteral("Serve the start manager."));
    const QCommandLineOption wrongTypeOption(QStringLiteral("wrong-type"),
                                             QStringLiteral("Answer every method with a wrongly typed value."));
    const QCommandLineOption hangOption(QStringLiteral("hang"), QStringLiteral("Own the names but never answer."));
    parser.addOptions({appStoreOption, jobMsOption, replyMsOption, dataDirOption, launcherOption, launcherDirOption,
                       startManagerOption, wrongTypeOption, hangOption});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(appStoreOption) && !parser.isSet(launcherOption) && !parser.isSet(startManagerOption)) {
        err << "tidvarn-desktop-standin: nothing to serve; switch on a service: --appstore FIXTURE.json, "
               "--launcher, --startmanager\n";
        return 2;
    }
    // A folder given by hand that is not there is a mistake, not an empty
    // list: say so rather than serve nothing.
    QStringList launcherDirs;
    if (parser.isSet(launcherDirOption)) {
        if (!parser.isSet(launcherOption)) {
            err << "tidvarn-desktop-standin: --launcher-dir needs --launcher\n";
            return 2;
        }
        const QStringList dirs = parser.values(launcherDirOption);
        for (const QString &dir : dirs) {
            if (!QFileInfo(dir).isDir()) {
                err << "tidvarn-desktop-standin: --launcher-dir " << dir << " is not a folder\n";
                return 2;
            }
            launcherDirs.append(QDir(dir).absolutePath());
        }
    } else {
        launcherDirs = LauncherDaemon::xdgApplicationDirs();
    }
    bool ok = false;
    const int jobMs = parser.value(jobMsOption).toInt(&ok);
    if (!ok || jobMs < 0) {
        err << "tidvarn-desktop-standin: --job-ms takes a number of milliseconds\n";
        return 2;
    }
    const int replyMs = parser.value(replyMsOption).toInt(&ok);
    if (!ok || replyMs < 0) {
        err << "tidvarn-desktop-standin: --reply-ms takes a number of milliseconds\n";
        return 2;
    }
    Misbehaviour misbehaviour = Misbehaviour::None;
    if (parser.isSet(hangOption))
        misbehaviour = Misbehaviour::Hang;
    else if (parser.isSet(wrongTypeOption))
        misbehaviour = Misbehaviour::WrongType;

    QTemporaryDir temporaryDataDir;
    QString dataDir;
    if (parser.isSet(dataDirOption)) {
        dataDir = QDir(parser.value(dataDirOption)).absolutePath();
    } else {
        if (!temporaryDataDir.isValid()) {
            err << "tidvarn-desktop-standin: no temporary folder: " << temporaryDataDir.errorString() << '\n';
            return 1;
        }
        dataDir = temporaryDataDir.path();
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        err << "tidvarn-desktop-standin: no session bus: " << bus.lastError().message() << '\n';
        return 1;
    }

    std::vector<std::unique_ptr<StandInService>> services;
    AppStoreBackend *appStore = nullptr;
    if (parser.isSet(appStoreOption)) {
        AppFixture fixture(parser.value(appStoreOption));
        if (!fixture.load(QDir(dataDir).absoluteFilePath(QStringLiteral("appstore")))) {
            err << "tidvarn-desktop-standin: " << fixture.errorString() << '\n';
            return 2;
        }
        auto service = std::make_unique<AppStoreBackend>(fixture.apps(), jobMs, replyMs, misbehaviour);
        appStore = service.get();
        services.push_back(std::move(service));
    }
    if (parser.isSet(launcherOption))
        services.push_back(std::make_unique<LauncherDaemon>(launcherDirs, misbehaviour));
    if (parser.isSet(startManagerOption)) {
        const QString autostartDir = StartManager::userAutostartDir();
        services.push_back(std::make_unique<StartManager>(bus, autostartDir, misbehaviour));
        err << "tidvarn-desktop-standin: watching " << autostartDir << '\n';
    }

    for (const auto &service : services) {
        QString error;
        if (!service->publish(bus, &error)) {
            err << "tidvarn-desktop-standin: " << error << '\n';
            return 1;
        }
        err << "tidvarn-desktop-standin: serving " << service->serviceName() << '\n';
    }
    err.flush();

    if (!quitOnTerminationSignals(&app)) {
        err << "tidvarn-desktop-standin: cannot catch SIGTERM\n";
        return 1;
    }
    // Started beside a private bus (a test, a headless run), we must not
    // outlive it.
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, &app, [&bus, &app, &err]() {
        if (!bus.isConnected()) {
            err << "tidvarn-desktop-standin: the session bus is gone\n";
            err.flush();
            app.quit();
        }
    });
    busWatch.start(1000);

    const int status = app.exec();
    if (appStore)
        std::printf("jobList calls: %llu\n", static_cast<unsigned long long>(appStore->jobListCalls()));
    std::fflush(stdout);
    return status;
}
