// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the real program on a private session bus and X server and talks to
// it the way a second start, the desktop or a script would.
#include "core/dbus/comtarvonizazerireinterface.h"
#include "standinprocess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString serviceName = QStringLiteral("com.tarvoni.uos.clean");

// The bus name the program claims. The show, hide and exit calls and the Introspect check below
// also use this string as the interface name.
bool serviceRegistered()
{
    // Asks the daemon of the test's own session bus. It reports the name as registered whoever
    // holds it, whether that is the program or the test itself, as in
    // takenServiceNameDoesNotStopStartUp.
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName);
}

// The ids of the X server's windows of that size ("900x700").
QStringList windowIds(const QString &size)
{
    // xwininfo runs to completion before its output is parsed. If xwininfo cannot run or prints
    // nothing, the result is simply an empty list.
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished();
    // Finds an indented hex id followed later on the same line by the size and the '+' that starts
    // the position. With size "900x700", a line holding "900x700+0+0" matches. The word boundary
    // stops "1900x700+0+0" from matching. MultilineOption lets '^' anchor at every line of the
    // tree.
    const QRegularExpression windowLine(QStringLiteral("^\\s+(0x[0-9a-f]+) .*\\b%1\\+").arg(size),
                                        QRegularExpression::MultilineOption);
    QStringList ids;
    // Collects every match, because one size can belong to more than one window in the tree.
    auto it = windowLine.globalMatch(QString::fromLocal8Bit(tree.readAllStandardOutput()));
    while (it.hasNext())
        ids << it.next().captured(1);
    return ids;
}

// True when a top-level window of that size is mapped on the X server.
bool windowViewable(const QString &size)
{
    // Each window of that size is asked in turn, and the first mapped one is enough.
    for (const QString &id : windowIds(size)) {
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        info.waitForFinished();
        // Only "IsViewable" counts. An unmapped window, or one whose parent is unmapped, prints
        // another map state.
        if (info.readAllStandardOutput().contains("Map State: IsViewable"))
            return true;
    }
    return false;
}

// The WM_CLASS property of the windows of that size, as xprop prints it:
// "instance", "class".
QStringList windowClasses(const QString &size)
{
    QStringList classes;
    for (const QString &id : windowIds(size)) {
        QProcess property;
        // xprop prints the property on one line, such as WM_CLASS(STRING) = "tidvarn", "Korrimo".
        property.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_CLASS")});
        property.waitForFinished();
        // The part after the first '=' is kept and trimmed, giving "\"tidvarn\", \"Korrimo\"".
        // Output with no '=' has no second section, so that window adds an empty string instead of
        // being dropped.
        classes << QString::fromLocal8Bit(property.readAllStandardOutput()).section(QLatin1Char('='), 1).trimmed();
    }
    return classes;
}

bool mainWindowViewable()
{
    // The main window is recognised by its size alone. A different size for that window would make
    // every check that uses this helper fail.
    return windowViewable(QStringLiteral("900x700"));
}

// Milliseconds until the control service answered "show", or -1 when it
// did not answer at all.
qint64 showAnswerMs()
{
    QElapsedTimer timer;
    timer.start();
    // The call goes to object path "/" with the service name as its interface, the same way the
    // tests reach hide and exit.
    const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/"), serviceName,
                                                             QStringLiteral("show"));
    // The call blocks for at most 5 s. A program that has stopped answering gives an error reply
    // after that time, so the test does not hang.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    // A timeout and an error reply, such as "no such service", both give -1. Only a real method
    // reply is timed.
    return reply.type() == QDBusMessage::ReplyMessage ? timer.elapsed() : -1;
}

// The longest answer of "show" asked every 200 ms for the given time; -1
// as soon as one goes unanswered.
qint64 longestShowAnswerMs(int forMs)
{
    qint64 longest = 0;
    QElapsedTimer timer;
    timer.start();
    // The clock is checked before each call, so the last call may end a little after forMs. With
    // answers of a few ms and the 200 ms pause, 10000 ms gives about fifty calls.
    while (timer.elapsed() < forMs) {
        const qint64 answer = showAnswerMs();
        // One call with no answer ends the whole measurement, so a single stall is never hidden by
        // later fast answers.
        if (answer < 0)
            return -1;
        longest = qMax(longest, answer);
        // qWait runs the event loop while pausing, so the test's own bus connection keeps being
        // serviced between calls.
        QTest::qWait(200);
    }
    return longest;
}

qint64 residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // The file cannot be opened once the process has gone, so a dead process gives -1.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    // The kernel gives VmRSS in kB, and integer division turns it into MiB. For example, "VmRSS:
    // 153600 kB" gives 150. A status without that line also gives -1.
    return match.hasMatch() ? match.captured(1).toLongLong() / 1024 : -1;
}

bool makeSocket(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating zero, so a path exactly as long as the
    // array is refused. A failed socket() is refused here too.
    if (fd < 0 || size_t(native.size()) >= sizeof(address.sun_path))
        return false;
    strcpy(address.sun_path, native.constData());
    // The socket is bound and put into the listening state, so the path becomes a socket file in
    // the folder rather than a regular file.
    return bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 && listen(fd, 1) == 0;
}

// Another local user, with a home and a runtime folder of its own below
// the test's folder and the given temporary folder.
const uint otherUser = 65534;

} // namespace

// Each private slot is one QtTest case, run in declaration order. cleanup runs after every case,
// so each case starts with no instance running and the bus name free. m_first holds the instance
// under test and m_other the one started as another user.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void firstInstancePublishesControlService();
    void windowProgramKeepsTheArguments();
    void autostartStartsHiddenAndSecondStartShowsIt_data();
    void autostartStartsHiddenAndSecondStartShowsIt();
    void secondStartWithoutArgumentsExitsAtOnce();
    void exitOverBusSendsOneQuitApp();
    void takenServiceNameDoesNotStopStartUp();
    void hostileAutostartEntries_data();
    void hostileAutostartEntries();
    void hungDesktopServices();
    void instancesOfTwoUsers_data();
    void instancesOfTwoUsers();

public slots:
    // Connected over the bus in exitOverBusSendsOneQuitApp. It is a slot so that the SLOT()
    // connection can reach it.
    void countQuitApp() { ++m_quitApps; }

private:
    // Returns a process the caller owns. Callers wrap it in a unique_ptr or in m_first.
    QProcess *startProgram(const QStringList &arguments, const QProcessEnvironment &environment = {});
    // Returns a process the caller owns, started through setpriv as otherUser.
    QProcess *startAsOtherUser(const QString &temporaryFolder);
    // True only when the process started and the service name appeared within 15 s.
    bool startFirstInstance(const QStringList &arguments);
    // Returns the exit code, or -1 if the process ran past 15 s or did not exit normally.
    int runSecondInstance(const QStringList &arguments, qint64 *elapsedMs = nullptr);

    std::unique_ptr<QProcess> m_first;
    std::unique_ptr<QProcess> m_other;
    // Reset at the start of exitOverBusSendsOneQuitApp, because the slot may have been counted in
    // an earlier case.
    int m_quitApps = 0;
};

QProcess *TestStartup::startProgram(const QStringList &arguments, const QProcessEnvironment &environment)
{
    auto *process = new QProcess;
    // Merged channels put the program's log lines on the same stream. The "RegService" checks read
    // that stream with readAll.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // An empty environment means the process inherits the test's own environment.
    if (!environment.isEmpty())
        process->setProcessEnvironment(environment);
    // TIDVARN_BINARY is the program's path, given at build time. start only begins the launch, so
    // callers wait for it themselves.
    process->start(QStringLiteral(TIDVARN_BINARY), arguments);
    return process;
}

QProcess *TestStartup::startAsOtherUser(const QString &temporaryFolder)
{
    const QString root = qEnvironmentVariable("TIDVARN_TEST_ROOT");
    const QString home = root + "/other-home";
    const QString runtime = root + "/other-run";
    // Both folders must belong to the other user and be private to it (0700). chown needs root,
    // which instancesOfTwoUsers checks before calling this.
    for (const QString &folder : {home, runtime}) {
        QDir().mkpath(folder);
        chown(QFile::encodeName(folder).constData(), otherUser, otherUser);
        chmod(QFile::encodeName(folder).constData(), 0700);
    }
    // The program sees the test's environment with only the user-specific paths swapped.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("TMPDIR", temporaryFolder);
    // Without XDG_CONFIG_HOME, the configuration location follows the new HOME and does not fall
    // back to the test's folder.
    environment.remove("XDG_CONFIG_HOME");
    // No session bus of its own: it runs without its control service.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/no-bus");
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProcessEnvironment(environment);
    // setpriv sets the real and effective user and group ids and drops the supplementary groups
    // before running the program. This makes it a different user on the same X server, with the
    // environment set above.
    process->start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=%1").arg(otherUser), QStringLiteral("--regid=%1").arg(otherUser),
                    "--clear-groups", "--", QStringLiteral(TIDVARN_BINARY)});
    return process;
}

bool TestStartup::startFirstInstance(const QStringList &arguments)
{
    // Any earlier instance in m_first is destroyed by reset.
    m_first.reset(startProgram(arguments));
    if (!m_first->waitForStarted())
        return false;
    QElapsedTimer timer;
    timer.start();
    // The bus is polled every 50 ms for up to 15 s. qWait keeps events flowing while it waits.
    while (!serviceRegistered() && timer.elapsed() < 15000)
        QTest::qWait(50);
    // Asked once more, so a name that appears right at the deadline still counts.
    return serviceRegistered();
}

int TestStartup::runSecondInstance(const QStringList &arguments, qint64 *elapsedMs)
{
    QElapsedTimer timer;
    timer.start();
    // The unique_ptr destroys the process on every return, including one still running after the
    // timeout.
    std::unique_ptr<QProcess> second(startProgram(arguments));
    if (!second->waitForFinished(15000))
        return -1;
    // The time is written only when the process has finished.
    if (elapsedMs)
        *elapsedMs = timer.elapsed();
    // A crash has no usable exit code, so it maps to -1 like a timeout.
    return second->exitStatus() == QProcess::NormalExit ? second->exitCode() : -1;
}

void TestStartup::cleanup()
{
    // The other user's instance is stopped first: SIGTERM, then a kill after 5 s. The final wait
    // collects the process.
    if (m_other) {
        m_other->terminate();
        if (!m_other->waitForFinished(5000))
            m_other->kill();
        m_other->waitForFinished();
        m_other.reset();
    }
    if (m_first) {
        // The same stop sequence is used for the instance under test.
        m_first->terminate();
        if (!m_first->waitForFinished(5000))
            m_first->kill();
        m_first->waitForFinished();
        m_first.reset();
    }
    // Drops the name in case this test took it itself, as takenServiceNameDoesNotStopStartUp does.
    // Unregistering a name the test does not hold has no effect.
    QDBusConnection::sessionBus().unregisterService(serviceName);
    // The bus frees the name of an exited program asynchronously, so the next case waits until the
    // name is really free.
    QTRY_VERIFY(!serviceRegistered());
}

void TestStartup::firstInstancePublishesControlService()
{
    QVERIFY(startFirstInstance({}));

    QDBusInterface introspectable(serviceName, QStringLiteral("/"),
                                  QStringLiteral("org.freedesktop.DBus.Introspectable"));
    const QDBusReply<QString> xml = introspectable.call(QStringLiteral("Introspect"));
    // The reply is invalid if the service vanished or timed out.
    QVERIFY(xml.isValid());
    // The interface block must match exactly, including its indentation and the order signal,
    // show, hide, exit. Any added member or argument breaks the match, and the whole XML is
    // printed when it fails.
    QVERIFY2(xml.value().contains(QStringLiteral("  <interface name=\"com.tarvoni.uos.clean\">\n"
                                                 "    <signal name=\"quitApp\"/>\n"
                                                 "    <method name=\"show\"/>\n"
                                                 "    <method name=\"hide\"/>\n"
                                                 "    <method name=\"exit\"/>\n"
                                                 "  </interface>\n")),
             qPrintable(xml.value()));

    // Mapping on X is asynchronous, so each state is awaited with a timeout instead of being
    // checked once.
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(), 10000);
    QDBusInterface control(serviceName, QStringLiteral("/"), serviceName);
    // A method reply only means the call was received. Whether the window really hid is checked on
    // the X server next.
    QVERIFY(control.call(QStringLiteral("hide")).type() == QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(!mainWindowViewable(), 10000);
    QVERIFY(control.call(QStringLiteral("show")).type() == QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(), 10000);
}

// tidvarn hands the window's arguments to the window program by exec: the
// same process with the same argv, so the X resource name still comes from
// "tidvarn" and the class is the one the launcher entry names.
void TestStartup::windowProgramKeepsTheArguments()
{
    // --show makes the instance show its main window at once.
    QVERIFY(startFirstInstance({QStringLiteral("--show")}));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(), 10000);
    // The pid is the same one the test started, so /proc shows what that process became after
    // exec.
    const QString proc = QStringLiteral("/proc/%1/").arg(m_first->processId());
    QVERIFY2(QFileInfo(proc + "exe").symLinkTarget().endsWith("/tidvarn-window"),
             qPrintable(QFileInfo(proc + "exe").symLinkTarget()));
    QFile commandLine(proc + "cmdline");
    QVERIFY(commandLine.open(QIODevice::ReadOnly));
    // cmdline holds argv as NUL-terminated strings. It must be exactly the launched path and
    // "--show", with nothing added or reordered.
    QCOMPARE(commandLine.readAll(), QByteArray(TIDVARN_BINARY) + '\0' + "--show" + '\0');
    // Exactly one window of the main window's size must exist, and its class pair must be the one
    // xprop prints.
    QCOMPARE(windowClasses(QStringLiteral("900x700")), QStringList{QStringLiteral("\"tidvarn\", \"Korrimo\"")});
}

void TestStartup::autostartStartsHiddenAndSecondStartShowsIt_data()
{
    // The argument given to the second start while the first instance is hidden.
    QTest::addColumn<QString>("secondArgument");
    QTest::newRow("any argument") << "--show";
    QTest::newRow("autostart again") << "autostart";
}

void TestStartup::autostartStartsHiddenAndSecondStartShowsIt()
{
    QFETCH(QString, secondArgument);
    // The first instance is started with the autostart argument.
    QVERIFY(startFirstInstance({QStringLiteral("autostart")}));
    // A fixed pause gives a window that would wrongly map time to do so before the check.
    QTest::qWait(1000);
    QVERIFY(!mainWindowViewable());
    // The speed ball shows all the same.
    QTRY_VERIFY_WITH_TIMEOUT(windowViewable(QStringLiteral("180x81")), 10000);

    // The second start must end with exit code 0 and leave the showing to the first instance.
    QCOMPARE(runSecondInstance({secondArgument}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(), 10000);
    // The first instance keeps running after the second start.
    QCOMPARE(m_first->state(), QProcess::Running);
}

void TestStartup::secondStartWithoutArgumentsExitsAtOnce()
{
    QVERIFY(startFirstInstance({QStringLiteral("autostart")}));
    qint64 elapsed = 0;
    // Started with no arguments while a first instance is running.
    QCOMPARE(runSecondInstance({}, &elapsed), 0);
    // The limit of 10 s is well below the 15 s runSecondInstance waits, so a slow exit fails here
    // with its measured time.
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
    // The first instance is still running afterwards.
    QCOMPARE(m_first->state(), QProcess::Running);
}

void TestStartup::exitOverBusSendsOneQuitApp()
{
    m_quitApps = 0;
    // Connected before the program starts, so no emission can be missed. An empty service name
    // accepts the signal from any sender.
    QVERIFY(QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/"), serviceName,
                                                  QStringLiteral("quitApp"), this, SLOT(countQuitApp())));
    QVERIFY(startFirstInstance({}));

    ComTarvoniZazErireInterface remote(serviceName, QStringLiteral("/"), QDBusConnection::sessionBus());
    QVERIFY(remote.isValid());
    // The reply to exit is awaited before the process itself is waited for.
    remote.exit().waitForFinished();
    QVERIFY(m_first->waitForFinished(10000));
    QCOMPARE(m_first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_first->exitCode(), 0);

    // The signal arrives asynchronously, so the count is awaited.
    QTRY_COMPARE(m_quitApps, 1);
    // A further 500 ms gives a second, unwanted emission time to arrive.
    QTest::qWait(500);
    QCOMPARE(m_quitApps, 1);
    // Disconnected so that no later case runs the slot.
    QDBusConnection::sessionBus().disconnect(QString(), QStringLiteral("/"), serviceName, QStringLiteral("quitApp"),
                                             this, SLOT(countQuitApp()));
}

void TestStartup::takenServiceNameDoesNotStopStartUp()
{
    // The test holds the name first, so the program's own registration must fail.
    QVERIFY(QDBusConnection::sessionBus().registerService(serviceName));
    m_first.reset(startProgram({}));
    QVERIFY(m_first->waitForStarted());
    // The program must show its window even though it could not publish its service.
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(), 15000);
    QByteArray output;
    // Each readAll drains the buffer, so output gathers what has arrived so far every time QTRY
    // re-evaluates the expression.
    QTRY_VERIFY((output += m_first->readAll()).contains("RegService Failed"));
    QCOMPARE(m_first->state(), QProcess::Running);
}

// Things another program or user may leave in the autostart folder, read
// by the Startup page right after the first paint at every start, the
// login autostart included.
void TestStartup::hostileAutostartEntries_data()
{
    // Selects what is placed at x.desktop, or what its Icon line names.
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("2 MiB file") << "big";
    QTest::newRow("rich-text name") << "html";
    QTest::newRow("socket") << "socket";
    // The entry is a good one; the icon it names is a FIFO.
    QTest::newRow("icon FIFO by theme name") << "icon fifo";
    QTest::newRow("icon FIFO by ../") << "icon fifo up";
}

void TestStartup::hostileAutostartEntries()
{
    QFETCH(QString, kind);
    // The autostart folder follows the test's configuration location.
    const QString autostart = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart";
    // The folder is checked to lie under the test's root before it is removed, so a wrong
    // environment cannot delete a real user's entries.
    QVERIFY(autostart.startsWith(qEnvironmentVariable("TIDVARN_TEST_ROOT")));
    QDir(autostart).removeRecursively();
    QVERIFY(QDir().mkpath(autostart));
    QString path = autostart + "/x.desktop";
    const QString icons = QDir::homePath() + "/.local/share/icons/hicolor/48x48/apps";
    // Icons left by an earlier row are cleared.
    QDir(QDir::homePath() + "/.local/share").removeRecursively();
    if (kind.startsWith("icon")) {
        QVERIFY(QDir().mkpath(icons));
        // Chooses between the icon named by theme name and the one named with "../".
        const bool up = kind == "icon fifo up";
        QFile entry(path);
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(QByteArray("[Desktop Entry]\nType=Application\nName=Icon\nExec=true\nIcon=")
                    + (up ? "../../../../fifo-up" : "fifo-icon") + "\n");
        // Qt would open apps/../../../../fifo-up.png: ~/.local/share/fifo-up.png.
        path = up ? QDir::homePath() + "/.local/share/fifo-up.png" : icons + "/fifo-icon.png";
        // mkfifo returns 0 on success. Nobody ever writes to this FIFO, so opening it for reading
        // would block.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "socket") {
        QVERIFY(makeSocket(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The 2 MiB comment line makes the file far larger than any real entry.
        if (kind == "big")
            file.write("[Desktop Entry]\nName=Big\nComment=" + QByteArray(2 * 1024 * 1024, 'x') + "\n");
        else
            file.write("[Desktop Entry]\nType=Application\nName=<img src=\"/dev/zero\">\nExec=true\n");
    }

    QVERIFY(startFirstInstance({}));
    // The control service answers on the program's event loop, so a read that blocked there would
    // show up as a failed call.
    const qint64 longest = longestShowAnswerMs(10000);
    QVERIFY2(longest >= 0, "the control service stopped answering");
    QCOMPARE(m_first->state(), QProcess::Running);
    // Checked after 10 s of running with the entry in place.
    const qint64 resident = residentMiB(m_first->processId());
    // Reading /dev/zero or rendering it as an image takes gigabytes.
    QVERIFY2(resident > 0 && resident < 1024, qPrintable(QString::number(resident)));
    if (kind != "html") {
        // A name with '/' is refused before any file is looked at.
        const QByteArray logged = kind == "icon fifo up" ? QByteArray("Icon ../../../../fifo-up refused")
                                                         : "Skipping " + QFile::encodeName(path);
        QByteArray output;
        // The QTRY failure message prints all the output gathered so far.
        QTRY_VERIFY2((output += m_first->readAll()).contains(logged), output.constData());
    }
    qInfo().noquote() << QStringLiteral("%1: longest answer of show %2 ms, resident memory %3 MiB after 10 s")
                             .arg(kind)
                             .arg(longest)
                             .arg(resident);
    // path is the FIFO for the icon rows and x.desktop for the others, so both removals are
    // needed.
    QFile::remove(path);
    QFile::remove(autostart + "/x.desktop");
}

// The desktop's services own their names and never answer, introspection
// included: the window and its control service go on answering.
void TestStartup::hungDesktopServices()
{
    StandInProcess services;
    QVERIFY(services.start({"--appstore", TIDVARN_SOURCE_DIR "/stand-ins/desktopservices/fixtures/apps/apps.json",
                            "--launcher", "--startmanager", "--hang"},
                           QStringLiteral("com.deepin.SessionManager")));
    QVERIFY(startFirstInstance({}));
    // 12 s, long enough to cover the time the program's own calls to the hung services take.
    const qint64 longest = longestShowAnswerMs(12000);
    QVERIFY2(longest >= 0, "the control service stopped answering");
    qInfo().noquote() << QStringLiteral("hung services: longest answer of show %1 ms").arg(longest);

    ComTarvoniZazErireInterface remote(serviceName, QStringLiteral("/"), QDBusConnection::sessionBus());
    // The exit call must still reach the program, and the program must still end cleanly while
    // those services hang.
    remote.exit().waitForFinished();
    QVERIFY(m_first->waitForFinished(15000));
    QCOMPARE(m_first->exitCode(), 0);
}

// Two users of one machine, with one shared temporary folder: each gets an
// instance of their own, whatever the other left there.
void TestStartup::instancesOfTwoUsers_data()
{
    // True when the other user's instance is already running. False when only a lock file of
    // another user is left behind.
    QTest::addColumn<bool>("otherFirst");
    QTest::newRow("another user's instance runs") << true;
    QTest::newRow("another user's lock file") << false;
}

void TestStartup::instancesOfTwoUsers()
{
    QFETCH(bool, otherFirst);
    if (getuid() != 0)
        QSKIP("needs root to run a program as another user");
    const QString root = qEnvironmentVariable("TIDVARN_TEST_ROOT");
    // Mode 0711 lets the other user pass through the test's root to its own folders without being
    // able to list it.
    QVERIFY(chmod(QFile::encodeName(root).constData(), 0711) == 0);
    const QString shared = root + "/shared-tmp";
    QDir(shared).removeRecursively();
    QVERIFY(QDir().mkpath(shared));
    // Mode 01777, like /tmp: both users can create files there, but the sticky bit stops either
    // from deleting the other's.
    QVERIFY(chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test's own instance shares the same temporary folder.
    environment.insert("TMPDIR", shared);

    if (otherFirst) {
        m_other.reset(startAsOtherUser(shared));
        QVERIFY(m_other->waitForStarted());
        QByteArray output;
        // Up and running: it tried to publish its control service.
        QTRY_VERIFY_WITH_TIMEOUT((output += m_other->readAll()).contains("RegService"), 15000);
        // Our instance must still claim its name on our bus while the other user's instance runs
        // with the same TMPDIR.
        m_first.reset(startProgram({}, environment));
        QTRY_VERIFY_WITH_TIMEOUT(serviceRegistered(), 15000);
        // The other instance keeps running alongside.
        QCOMPARE(m_other->state(), QProcess::Running);
    } else {
        // A lock file as DTK writes it, naming a live process, owned by us:
        // the other user cannot remove it from the shared folder.
        QFile lock(shared + "/_d_dtk_single_instance_Korrimo.lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The pid is the test's own, so the lock names a live process. The other user cannot
        // delete the file because of the sticky bit.
        lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\ntst_startup\n\n");
        lock.close();
        m_other.reset(startAsOtherUser(shared));
        QVERIFY(m_other->waitForStarted());
        QByteArray output;
        // Up and running: it tried to publish its control service.
        QTRY_VERIFY_WITH_TIMEOUT((output += m_other->readAll()).contains("RegService"), 15000);
        // A second of grace, so an instance that gives way to the lock has time to exit before its
        // state is checked.
        QTest::qWait(1000);
        QCOMPARE(m_other->state(), QProcess::Running);
    }
}

// No QApplication is needed, because the program's windows are inspected from outside through
// xwininfo and xprop.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
