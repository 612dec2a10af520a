// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop services stand-in, seen from the bus the way our client sees
// it: plain messages, no client code, so that a fault in the client's
// marshalling cannot hide one in the stand-in's.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

const QString serviceName = QStringLiteral("com.deepin.AppStore.Daemon");
const QString objectPath = QStringLiteral("/com/deepin/AppStore/Backend");
const QString interfaceName = QStringLiteral("com.deepin.AppStore.Backend.Deb");
// Every Remove reply must start with this prefix; removalRunsAsJob checks both the first job and a
// second one against it.
const QString jobPrefix = QStringLiteral("/com/deepin/AppStore/Backend/Job/");
const QString shippedFixture = QStringLiteral(TIDVARN_SOURCE_DIR "/stand-ins/desktopservices/fixtures/apps/apps.json");

// One bus destination, as name, object path and interface; call addresses a message with all
// three, and misbehaviour picks one per member.
struct Service {
    QString name, path, interface;
};
const Service appStore{serviceName, objectPath, interfaceName};
const Service launcher{QStringLiteral("com.deepin.dde.daemon.Launcher"),
                       QStringLiteral("/com/deepin/dde/daemon/Launcher"),
                       QStringLiteral("com.deepin.dde.daemon.Launcher")};
// Here the bus name differs from both path and interface, so the three fields cannot be derived
// from one another.
const Service startManager{QStringLiteral("com.deepin.SessionManager"), QStringLiteral("/com/deepin/StartManager"),
                           QStringLiteral("com.deepin.StartManager")};
// The folder given as --launcher-dir; decodeItems strips this root so expected paths stay
// relative, such as kde/viewer.desktop.
const QString launcherFixture = QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures/launcher/applications");

// One struct of the ListInstalled reply, a(ssssxxba{ss}): four strings, two 64-bit integers, a
// bool and a string map, in the order decodeApps reads them.
struct App {
    QString id, name, extra, desktopFile;
    qint64 value1 = 0, value2 = 0;
    bool flag = false;
    QMap<QString, QString> properties;
};

// Asks the bus daemon synchronously whether any connection owns the name at this moment.
bool nameOwned(const QString &name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

bool serviceOwned()
{
    return nameOwned(serviceName);
}

bool anyServiceOwned()
{
    return nameOwned(appStore.name) || nameOwned(launcher.name) || nameOwned(startManager.name);
}

// Blocks until a reply, an error or the timeout; -1 takes the bus default. Failures come back as
// an error message, never as an exception, so callers check type() or signature().
QDBusMessage call(const Service &service, const QString &member, const QVariantList &arguments = {}, int timeout = -1)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service.name, service.path, service.interface, member);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, timeout);
}

// Shorthand used by the app store tests.
QDBusMessage call(const QString &member, const QVariantList &arguments = {}, int timeout = -1)
{
    return call(appStore, member, arguments, timeout);
}

// One launcher item as "id|name|icon|path", the path relative to root when
// it lies below it.
QStringList decodeItems(const QDBusMessage &reply, const QString &root)
{
    QStringList items;
    // A compound first argument arrives as a QDBusArgument. An error reply has no arguments, so
    // value(0) gives an empty variant.
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString path, name, id, icon;
        qint64 installTime = 0, category = 0;
        argument.beginStructure();
        // The order must match a(ssssxx): path, name, id, icon, then two integers that are read
        // only to move past them.
        argument >> path >> name >> id >> icon >> installTime >> category;
        argument.endStructure();
        // With root /r, /r/kde/viewer.desktop becomes kde/viewer.desktop, while /opt/x.desktop
        // stays absolute. Appending '/' stops /rx/a.desktop from matching.
        if (path.startsWith(root + QLatin1Char('/')))
            path = path.mid(root.size() + 1);
        // Id comes first although it is the third field, giving for example
        // "editor|Mine|mine|user/applications/editor.desktop".
        items.append(QStringList{id, name, icon, path}.join(QLatin1Char('|')));
    }
    argument.endArray();
    return items;
}

QList<App> decodeApps(const QDBusMessage &reply)
{
    QList<App> apps;
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        App app;
        argument.beginStructure();
        // The fields are read in signature order. The map arrives in a QMap, which is sorted by
        // key, so comparisons do not depend on the order the fixture wrote them in.
        argument >> app.id >> app.name >> app.extra >> app.desktopFile >> app.value1 >> app.value2 >> app.flag
            >> app.properties;
        argument.endStructure();
        apps.append(app);
    }
    argument.endArray();
    return apps;
}

// Keeps the reply order, so comparing ids also checks the order.
QStringList ids(const QList<App> &apps)
{
    QStringList result;
    for (const App &app : apps)
        result.append(app.id);
    return result;
}

// Decodes the ao reply of jobList into plain path strings.
QStringList decodeJobs(const QDBusMessage &reply)
{
    QStringList jobs;
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        argument >> path;
        jobs.append(path.path());
    }
    argument.endArray();
    return jobs;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    // A failed mkpath is not reported here; it surfaces as a failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure, so true means the whole content is on disk.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray application(const QByteArray &name, const QByteArray &more = QByteArray())
{
    // The icon is the lowercased name, so "Mine" gives Icon=mine. The more argument is appended
    // after the last newline and must end with its own.
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\nIcon=" + name.toLower() + "\n" + more;
}

} // namespace

// Collects the start manager's AutostartChanged signals, whatever they carry,
// as "signature|arg|arg".
class SignalCatcher : public QObject
{
    Q_OBJECT

public:
    // One entry per signal in arrival order; tests either search this list or compare it whole.
    QStringList received;

public slots:
    void onSignal(const QDBusMessage &message)
    {
        // The signature comes first, so two strings give "ss|added|<path>" and one integer gives
        // "i|2". The integer becomes text through QVariant::toString.
        QStringList parts{message.signature()};
        for (const QVariant &argument : message.arguments())
            parts.append(argument.toString());
        received.append(parts.join(QLatin1Char('|')));
    }
};

// QtTest runs each private slot as a test function, once per row of its _data slot, calling init
// before and cleanup after each row.
class TestDesktopStandIn : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listInstalledSendsFixture();
    void shippedFixtureKeepsItsPromises();
    void removalRunsAsJob_data();
    void removalRunsAsJob();
    void sigtermReportsPollsAndCleansUp();
    void misbehaviour_data();
    void misbehaviour();
    void unusableFixtureIsRefused_data();
    void unusableFixtureIsRefused();

    void launcherListsVisibleApplications();
    void launcherFolderPrecedence_data();
    void launcherFolderPrecedence();
    void clientsCanIntrospect();
    void autostartChangedOnFolderChange_data();
    void autostartChangedOnFolderChange();
    void autostartChangedOnRequest_data();
    void autostartChangedOnRequest();
    void isAutostart_data();
    void isAutostart();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();

private:
    // Private and not a slot, so QtTest never runs it as a test; QVERIFY inside it returns from
    // this helper only.
    void startStandIn(const QStringList &arguments, const QString &name = serviceName,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    bool catchAutostartChanged(SignalCatcher *catcher);
    QString writeSmallFixture();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_standIn;
};

void TestDesktopStandIn::init()
{
    // A fresh folder per row, so fixtures and configuration homes never carry over between rows.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDesktopStandIn::cleanup()
{
    // terminate asks the process to quit; the wait gives it time to drop its names and remove its
    // runtime folder before the next step.
    if (m_standIn && m_standIn->state() != QProcess::NotRunning) {
        m_standIn->terminate();
        m_standIn->waitForFinished(10000);
    }
    m_standIn.reset();
    // Waits until the bus sees every name released. Without it, the next row's startStandIn could
    // see an old owner and carry on before its own process is ready.
    QTRY_VERIFY(!anyServiceOwned());
    // Removed last, after the process that may still use files in it is gone.
    m_dir.reset();
}

void TestDesktopStandIn::startStandIn(const QStringList &arguments, const QString &name,
                                      const QProcessEnvironment &environment)
{
    m_standIn = std::make_unique<QProcess>();
    // Standard error goes to the test's own output, while standard output stays readable; several
    // tests read lines from it.
    m_standIn->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_standIn->setProcessEnvironment(environment);
    m_standIn->start(QStringLiteral(TIDVARN_DESKTOP_STANDIN), arguments);
    QVERIFY2(m_standIn->waitForStarted(), qPrintable(m_standIn->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(nameOwned(name) || m_standIn->state() == QProcess::NotRunning, 10000);
    // Only a running process passes. If another process already owned the name, the wait above
    // ends at once, which is why cleanup waits for free names.
    QVERIFY2(m_standIn->state() == QProcess::Running, "the stand-in ended before owning its name");
}

// Subscribes the catcher; the call that follows makes sure the bus has the
// match rule before anything is sent.
bool TestDesktopStandIn::catchAutostartChanged(SignalCatcher *catcher)
{
    // The "x.desktop" name is arbitrary, since only the reply type matters. The result is false if
    // either the subscription or the round trip fails.
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.connect(startManager.name, startManager.path, startManager.interface, QStringLiteral("AutostartChanged"),
                       catcher, SLOT(onSignal(QDBusMessage)))
           && call(startManager, QStringLiteral("IsAutostart"), {QStringLiteral("x.desktop")}).type()
                  == QDBusMessage::ReplyMessage;
}

// Three records: every field set, no desktop file, an absolute desktop file
// that does not exist.
QString TestDesktopStandIn::writeSmallFixture()
{
    const QString folder = m_dir->filePath(QStringLiteral("fixture"));
    writeFile(folder + QStringLiteral("/applications/first.desktop"),
              "[Desktop Entry]\nName=First\nName[zh_CN]=第一\nIcon=@ICONS@/first.svg\nExec=first\n");
    writeFile(folder + QStringLiteral("/icons/first.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
    // value1 is given as a string to carry the largest qint64 exactly. The property keys come as b
    // before a, which tests the sorted map.
    writeFile(folder + QStringLiteral("/apps.json"), R"({"applications": [
        {"id": "first", "name": "First", "extra": "1.0", "desktopFile": "applications/first.desktop",
         "value1": "9223372036854775807", "value2": -5, "flag": true, "properties": {"b": "2", "a": "1"}},
        {"id": "nofile", "name": "No File", "desktopFile": ""},
        {"id": "third", "name": "Third", "desktopFile": "/nonexistent/third.desktop"}
    ]})");
    return folder + QStringLiteral("/apps.json");
}

void TestDesktopStandIn::listInstalledSendsFixture()
{
    const QString dataDir = m_dir->filePath(QStringLiteral("data"));
    // With --data-dir given, the copied desktop file must lie below dataDir, which the test can
    // then check.
    startStandIn({QStringLiteral("--appstore"), writeSmallFixture(), QStringLiteral("--data-dir"), dataDir});

    const QDBusMessage reply = call(QStringLiteral("ListInstalled"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The signature is checked before decoding, since decodeApps assumes this exact layout.
    QCOMPARE(reply.signature(), QStringLiteral("a(ssssxxba{ss})"));
    const QList<App> apps = decodeApps(reply);
    QCOMPARE(ids(apps), QStringList({"first", "nofile", "third"}));

    const App &first = apps.at(0);
    QCOMPARE(first.name, QStringLiteral("First"));
    QCOMPARE(first.extra, QStringLiteral("1.0"));
    // Compared as a 64-bit integer, so any path through a double that lost precision would fail
    // here.
    QCOMPARE(first.value1, std::numeric_limits<qint64>::max());
    QCOMPARE(first.value2, qint64(-5));
    QCOMPARE(first.flag, true);
    QCOMPARE(first.properties, (QMap<QString, QString>{{"a", "1"}, {"b", "2"}}));

    // The copy in the runtime folder, with the icon placeholder filled in.
    QVERIFY2(first.desktopFile.startsWith(dataDir + QLatin1Char('/')), qPrintable(first.desktopFile));
    QSettings desktop(first.desktopFile, QSettings::IniFormat);
    // UTF-8 is set so the Chinese name reads back as written.
    desktop.setIniCodec("UTF-8");
    QCOMPARE(desktop.value(QStringLiteral("Desktop Entry/Name[zh_CN]")).toString(), QStringLiteral("第一"));
    const QString icon = desktop.value(QStringLiteral("Desktop Entry/Icon")).toString();
    // The placeholder must have become an absolute path to the icon file written into the fixture
    // folder.
    QVERIFY2(QDir::isAbsolutePath(icon) && QFileInfo(icon).isReadable(), qPrintable(icon));

    // An empty desktopFile stays empty, and an absolute path that does not exist is passed through
    // unchanged rather than copied.
    QCOMPARE(apps.at(1).desktopFile, QString());
    QCOMPARE(apps.at(2).desktopFile, QStringLiteral("/nonexistent/third.desktop"));
}

// For the shipped fixture: the ids come in JSON order, every listed desktop file is readable and
// named with its icon resolved, and at least one record lacks a desktop file and one lacks a
// Chinese name, so clients meet both cases.
void TestDesktopStandIn::shippedFixtureKeepsItsPromises()
{
    startStandIn({QStringLiteral("--appstore"), shippedFixture});
    const QDBusMessage reply = call(QStringLiteral("ListInstalled"));
    QCOMPARE(reply.signature(), QStringLiteral("a(ssssxxba{ss})"));
    const QList<App> apps = decodeApps(reply);

    QFile json(shippedFixture);
    QVERIFY(json.open(QIODevice::ReadOnly));
    QStringList fixtureIds;
    const QJsonArray entries = QJsonDocument::fromJson(json.readAll()).object().value("applications").toArray();
    for (const QJsonValue &entry : entries)
        fixtureIds.append(entry.toObject().value("id").toString());
    QCOMPARE(ids(apps), fixtureIds);

    int withoutDesktopFile = 0, withoutChineseName = 0;
    for (const App &app : apps) {
        if (app.desktopFile.isEmpty()) {
            ++withoutDesktopFile;
            continue;
        }
        QVERIFY2(QDir::isAbsolutePath(app.desktopFile) && QFileInfo(app.desktopFile).isReadable(),
                 qPrintable(app.desktopFile));
        QSettings desktop(app.desktopFile, QSettings::IniFormat);
        desktop.setIniCodec("UTF-8");
        QVERIFY2(!desktop.value("Desktop Entry/Name").toString().isEmpty(), qPrintable(app.desktopFile));
        if (desktop.value("Desktop Entry/Name[zh_CN]").toString().isEmpty())
            ++withoutChineseName;
        // A theme name, or an icon file that is really there.
        const QString icon = desktop.value("Desktop Entry/Icon").toString();
        // No '@' may remain, so no placeholder is left unfilled.
        QVERIFY2(!icon.isEmpty() && !icon.contains(QLatin1Char('@')), qPrintable(app.desktopFile));
        // A slash marks a file path, which must exist; anything else is taken as a theme icon
        // name.
        if (icon.contains(QLatin1Char('/')))
            QVERIFY2(QDir::isAbsolutePath(icon) && QFileInfo(icon).isReadable(), qPrintable(icon));
    }
    QVERIFY(withoutDesktopFile > 0);
    QVERIFY(withoutChineseName > 0);
}

void TestDesktopStandIn::removalRunsAsJob_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("remaining");

    // A listed id is removed once its job ends. An unknown id still gets a job, but the list stays
    // whole.
    QTest::newRow("listed application") << "first" << QStringList{"nofile", "third"};
    QTest::newRow("unknown id") << "nobody" << QStringList{"first", "nofile", "third"};
}

void TestDesktopStandIn::removalRunsAsJob()
{
    QFETCH(QString, id);
    QFETCH(QStringList, remaining);

    // A long job, so that it is surely still running when we first look.
    startStandIn(
        {QStringLiteral("--appstore"), writeSmallFixture(), QStringLiteral("--job-ms"), QStringLiteral("3000")});

    const QDBusMessage reply = call(QStringLiteral("Remove"), {QStringLiteral("Some Name"), id});
    QCOMPARE(reply.signature(), QStringLiteral("o"));
    const QString job = reply.arguments().value(0).value<QDBusObjectPath>().path();
    QVERIFY2(job.startsWith(jobPrefix), qPrintable(job));
    // Output arrives asynchronously, so the test polls until a whole line is there, for example
    // "Remove Some Name first -> <job path>".
    QTRY_VERIFY(m_standIn->canReadLine());
    QCOMPARE(QString::fromUtf8(m_standIn->readLine()).trimmed(),
             QStringLiteral("Remove Some Name %1 -> %2").arg(id, job));

    const QDBusMessage jobs = call(QStringLiteral("jobList"));
    QCOMPARE(jobs.signature(), QStringLiteral("ao"));
    QVERIFY(decodeJobs(jobs).contains(job));

    // While the job runs the application is still listed; once the job has
    // left the list, so has the application.
    QDeadlineTimer deadline(30000);
    // Each pass lists the apps before asking for jobs, so a listing taken while the job is still
    // shown must be complete. The loop stops on the first pass where the job is gone.
    for (bool running = true; running;) {
        QVERIFY2(!deadline.hasExpired(), "the job never ended");
        const QStringList listed = ids(decodeApps(call(QStringLiteral("ListInstalled"))));
        running = decodeJobs(call(QStringLiteral("jobList"))).contains(job);
        if (running)
            QCOMPARE(listed, QStringList({"first", "nofile", "third"}));
        // Polls every 50 ms while still letting the event loop run.
        QTest::qWait(50);
    }
    QCOMPARE(ids(decodeApps(call(QStringLiteral("ListInstalled")))), remaining);

    // A second Remove of the same id, even one already removed or never known, must get a new,
    // different job path.
    const QString next = call(QStringLiteral("Remove"), {QStringLiteral("x"), id})
                             .arguments()
                             .value(0)
                             .value<QDBusObjectPath>()
                             .path();
    QVERIFY2(next.startsWith(jobPrefix) && next != job, qPrintable(next));
}

void TestDesktopStandIn::sigtermReportsPollsAndCleansUp()
{
    startStandIn({QStringLiteral("--appstore"), writeSmallFixture()});
    const QString desktopFile = decodeApps(call(QStringLiteral("ListInstalled"))).value(0).desktopFile;
    QVERIFY(QFileInfo::exists(desktopFile));
    // Exactly three jobList calls. The ListInstalled call above does not count, as the expected
    // "jobList calls: 3" line shows.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(call(QStringLiteral("jobList")).type(), QDBusMessage::ReplyMessage);

    m_standIn->terminate();
    QVERIFY(m_standIn->waitForFinished(10000));
    QCOMPARE(m_standIn->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_standIn->exitCode(), 0);
    QVERIFY(m_standIn->readAllStandardOutput().contains("jobList calls: 3\n"));
    // The temporary runtime folder went with it.
    QVERIFY2(!QFileInfo::exists(desktopFile), qPrintable(desktopFile));
}

void TestDesktopStandIn::misbehaviour_data()
{
    // Each row sets either an expected reply signature or an expected error name; misbehaviour
    // uses the signature only when error is empty.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("error");

    const QVariantList removeArguments{QStringLiteral("First"), QStringLiteral("first")};
    // --wrong-type makes a member answer with a type other than its real one, here "s" in place of
    // a(ssssxxba{ss}).
    QTest::newRow("wrong-type ListInstalled") << "--wrong-type"
                                              << "ListInstalled" << QVariantList() << "s"
                                              << "";
    QTest::newRow("wrong-type Remove") << "--wrong-type"
                                       << "Remove" << removeArguments << "i"
                                       << "";
    QTest::newRow("wrong-type jobList") << "--wrong-type"
                                        << "jobList" << QVariantList() << "s"
                                        << "";
    // --hang means no reply at all; with misbehaviour's 1000 ms timeout, the client side gets
    // NoReply.
    QTest::newRow("hang") << "--hang"
                          << "ListInstalled" << QVariantList() << ""
                          << "org.freedesktop.DBus.Error.NoReply";
    // No option here: a Remove with only the name and no id must be refused with InvalidArgs.
    QTest::newRow("Remove without id") << ""
                                       << "Remove" << QVariantList{QStringLiteral("First")} << ""
                                       << "org.freedesktop.DBus.Error.InvalidArgs";
    QTest::newRow("wrong-type GetAllItemInfos") << "--wrong-type"
                                                << "GetAllItemInfos" << QVariantList() << "s"
                                                << "";
    QTest::newRow("hang GetAllItemInfos") << "--hang"
                                          << "GetAllItemInfos" << QVariantList() << ""
                                          << "org.freedesktop.DBus.Error.NoReply";
    QTest::newRow("GetAllItemInfos with an argument") << ""
                                                      << "GetAllItemInfos" << QVariantList{1} << ""
                                                      << "org.freedesktop.DBus.Error.InvalidArgs";
    QTest::newRow("wrong-type IsAutostart") << "--wrong-type"
                                            << "IsAutostart" << QVariantList{QStringLiteral("a.desktop")} << "s"
                                            << "";
    QTest::newRow("hang IsAutostart") << "--hang"
                                      << "IsAutostart" << QVariantList{QStringLiteral("a.desktop")} << ""
                                      << "org.freedesktop.DBus.Error.NoReply";
    QTest::newRow("EmitAutostartChanged without name")
        << ""
        << "EmitAutostartChanged" << QVariantList{QStringLiteral("added")} << ""
        << "org.freedesktop.DBus.Error.InvalidArgs";
}

void TestDesktopStandIn::misbehaviour()
{
    QFETCH(QString, option);
    QFETCH(QString, member);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, signature);
    QFETCH(QString, error);

    // The member tells the service.
    Service service = appStore;
    QStringList standInArguments{QStringLiteral("--appstore"), writeSmallFixture()};
    if (member == QLatin1String("GetAllItemInfos")) {
        service = launcher;
        standInArguments = QStringList{QStringLiteral("--launcher"), QStringLiteral("--launcher-dir"), launcherFixture};
    } else if (member == QLatin1String("IsAutostart") || member == QLatin1String("EmitAutostartChanged")) {
        service = startManager;
        standInArguments = QStringList{QStringLiteral("--startmanager")};
    }
    // The misbehaviour option is appended after the service options.
    if (!option.isEmpty())
        standInArguments.append(option);
    startStandIn(standInArguments, service.name);

    // One second, so the hang rows end quickly with NoReply instead of waiting for the bus
    // default.
    const QDBusMessage reply = call(service, member, arguments, 1000);
    if (error.isEmpty()) {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), signature);
    } else {
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), error);
    }
}

void TestDesktopStandIn::unusableFixtureIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");

    // Binary bytes with embedded zeros; the explicit length of 16 keeps them, where a C-string
    // constructor would stop at the first zero.
    QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16);
    QTest::newRow("no applications list") << QByteArray(R"({"apps": []})");
    QTest::newRow("applications not a list") << QByteArray(R"({"applications": {"id": "x"}})");
    // Empty content means no file is written at all, so the fixture path names a file that does
    // not exist.
    QTest::newRow("missing file") << QByteArray();
}

void TestDesktopStandIn::unusableFixtureIsRefused()
{
    QFETCH(QByteArray, content);

    const QString fixture = m_dir->filePath(QStringLiteral("apps.json"));
    if (!content.isEmpty())
        QVERIFY(writeFile(fixture, content));

    QProcess standIn;
    standIn.start(QStringLiteral(TIDVARN_DESKTOP_STANDIN), {QStringLiteral("--appstore"), fixture});
    QVERIFY(standIn.waitForFinished(10000));
    QCOMPARE(standIn.exitStatus(), QProcess::NormalExit);
    // Exit code 2 marks unusable input, as in badOptionsAreRefused.
    QCOMPARE(standIn.exitCode(), 2);
    // The message on standard error must name the fixture path it refused.
    QVERIFY2(standIn.readAllStandardError().contains(fixture.toUtf8()), "the message names the fixture");
    QVERIFY(!serviceOwned());
}

void TestDesktopStandIn::launcherListsVisibleApplications()
{
    startStandIn({QStringLiteral("--launcher"), QStringLiteral("--launcher-dir"), launcherFixture}, launcher.name);

    const QDBusMessage reply = call(launcher, QStringLiteral("GetAllItemInfos"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Unlike ListInstalled, there is no trailing bool or map in this layout.
    QCOMPARE(reply.signature(), QStringLiteral("a(ssssxx)"));
    // Left out: NoDisplay, Hidden, a link, an entry without a name, a file
    // without a main group, a backup file, and names from an action group.
    // The names the client excludes are sent: excluding them is its job.
    QStringList items = decodeItems(reply, launcherFixture);
    // Sorted, because the reply order is not part of what is checked here.
    items.sort();
    // kde/viewer.desktop becomes id kde-viewer, with the subfolder joined by '-' as in desktop
    // file ids. An absolute icon path is sent as it is.
    QCOMPARE(items, (QStringList{
                        "computer|我的电脑|computer|computer.desktop",
                        "editor|文本编辑器|accessories-text-editor|editor.desktop",
                        "kde-viewer|看图|image-viewer|kde/viewer.desktop",
                        "notes|Sticky Notes|/opt/notes/icons/notes.png|notes.desktop",
                        "terminal|Terminal|utilities-terminal|terminal.desktop",
                        "trash|回收站|user-trash|trash.desktop",
                    }));
}

void TestDesktopStandIn::launcherFolderPrecedence_data()
{
    QTest::addColumn<QString>("setup");

    // The same folders are named three ways: the XDG variables, HOME with no XDG_DATA_HOME, and
    // --launcher-dir options.
    QTest::newRow("XDG variables") << "xdg";
    QTest::newRow("default data home") << "home";
    QTest::newRow("--launcher-dir") << "option";
}

// The user's folder first, then the system's in their order: of two entries
// with one desktop id the first counts, also when it hides the application,
// unless it is no entry at all.
void TestDesktopStandIn::launcherFolderPrecedence()
{
    QFETCH(QString, setup);

    const QString root = m_dir->path();
    // In the home row the user folder must be $HOME/.local/share, the default when XDG_DATA_HOME
    // is unset.
    const QString user = setup == QLatin1String("home") ? root + QStringLiteral("/home/.local/share")
                                                        : root + QStringLiteral("/user");
    // Traced: editor is in user and second, so the user's "Mine" wins. Terminal's first copy has
    // NoDisplay and hides it. Viewer's first copy has no group, so second's counts. Decoy must
    // never show.
    QVERIFY(writeFile(user + "/applications/editor.desktop", application("Mine")));
    QVERIFY(writeFile(root + "/first/applications/terminal.desktop", application("Terminal", "NoDisplay=true\n")));
    QVERIFY(writeFile(root + "/first/applications/viewer.desktop", "Name=Broken Copy\n"));
    QVERIFY(writeFile(root + "/second/applications/editor.desktop", application("System Editor")));
    QVERIFY(writeFile(root + "/second/applications/terminal.desktop", application("Terminal")));
    QVERIFY(writeFile(root + "/second/applications/viewer.desktop", application("Viewer")));
    QVERIFY(writeFile(root + "/decoy/applications/decoy.desktop", application("Decoy")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList arguments{QStringLiteral("--launcher")};
    if (setup == QLatin1String("xdg")) {
        environment.insert(QStringLiteral("XDG_DATA_HOME"), user);
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), root + "/first:" + root + "/second");
    } else if (setup == QLatin1String("home")) {
        environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        // Removed so the HOME default applies instead of any inherited value.
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), root + "/first:" + root + "/second");
    } else {
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/decoy"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), root + QStringLiteral("/decoy"));
        // The folders are given including /applications, in user, first, second order. The
        // environment points only at decoy, so decoy would show up if the options did not replace
        // the environment.
        for (const QString &dir : {user, root + "/first", root + "/second"})
            arguments << QStringLiteral("--launcher-dir") << dir + QStringLiteral("/applications");
    }
    startStandIn(arguments, launcher.name, environment);

    // This is "user/applications/editor.desktop", or
    // "home/.local/share/applications/editor.desktop" in the home row.
    const QString userEditor = QDir(root).relativeFilePath(user) + QStringLiteral("/applications/editor.desktop");
    QCOMPARE(
        decodeItems(call(launcher, QStringLiteral("GetAllItemInfos")), root),
        (QStringList{"editor|Mine|mine|" + userEditor, "viewer|Viewer|viewer|second/applications/viewer.desktop"}));

    // Every call reads the folders again.
    QVERIFY(writeFile(root + "/second/applications/late.desktop", application("Late")));
    // late.desktop is written after the start and must show on the next call, so nothing is cached
    // between calls.
    QVERIFY(decodeItems(call(launcher, QStringLiteral("GetAllItemInfos")), root)
                .contains("late|Late|late|second/applications/late.desktop"));
}

// What a QDBusInterface needs, as our clients use it: the method and the
// signal in the introspection. Also shows one process serving several.
void TestDesktopStandIn::clientsCanIntrospect()
{
    // One process serves both launcher and start manager; startStandIn waits only for the
    // launcher's name, so the next line waits for the other.
    startStandIn({QStringLiteral("--launcher"), QStringLiteral("--launcher-dir"), launcherFixture,
                  QStringLiteral("--startmanager")},
                 launcher.name);
    QTRY_VERIFY(nameOwned(startManager.name));

    QDBusInterface launcherInterface(launcher.name, launcher.path, launcher.interface);
    QVERIFY2(launcherInterface.isValid(), qPrintable(launcherInterface.lastError().message()));
    QVERIFY(launcherInterface.metaObject()->indexOfMethod("GetAllItemInfos()") >= 0);

    QDBusInterface startInterface(startManager.name, startManager.path, startManager.interface);
    QVERIFY2(startInterface.isValid(), qPrintable(startInterface.lastError().message()));
    // Both signal arguments must be declared as strings for this normalized signature to match.
    QVERIFY(startInterface.metaObject()->indexOfSignal("AutostartChanged(QString,QString)") >= 0);
}

void TestDesktopStandIn::autostartChangedOnFolderChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("status");

    // Each row pairs a change on disk with the status string the signal must carry.
    QTest::newRow("file added") << "add"
                                << "added";
    QTest::newRow("file deleted") << "delete"
                                  << "deleted";
    QTest::newRow("file rewritten in place") << "rewrite"
                                             << "modified";
    QTest::newRow("folder made after start") << "make-folder"
                                             << "added";
}

void TestDesktopStandIn::autostartChangedOnFolderChange()
{
    QFETCH(QString, change);
    QFETCH(QString, status);

    // A configuration home of this test's own, never the user's.
    const QString config = m_dir->filePath(QStringLiteral("config"));
    const QString autostart = config + QStringLiteral("/autostart");
    const QString entry = autostart + QStringLiteral("/notes.desktop");
    // Before the start: add leaves an empty autostart folder, delete and rewrite leave the entry
    // in place, and make-folder leaves nothing.
    if (change == QLatin1String("add"))
        QVERIFY(QDir().mkpath(autostart));
    else if (change != QLatin1String("make-folder"))
        QVERIFY(writeFile(entry, application("Notes")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With XDG_CONFIG_HOME set, the watched folder is <config>/autostart inside the row's own
    // folder.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    startStandIn({QStringLiteral("--startmanager")}, startManager.name, environment);
    SignalCatcher catcher;
    QVERIFY(catchAutostartChanged(&catcher));

    if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(entry));
    } else if (change == QLatin1String("rewrite")) {
        QFile file(entry);
        // Append keeps the same file and extends it, which must be reported as modified rather
        // than as deleted and added.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(file.write("Hidden=true\n") > 0);
    } else {
        // It watches, it does not make the folder.
        QVERIFY(!QFileInfo::exists(change == QLatin1String("make-folder") ? config : entry));
        QVERIFY(writeFile(entry, application("Notes")));
    }
    // For example "ss|deleted|<row folder>/config/autostart/notes.desktop".
    const QString expected = QStringList{QStringLiteral("ss"), status, entry}.join(QLatin1Char('|'));
    QTRY_VERIFY2(catcher.received.contains(expected), qPrintable(catcher.received.join(QLatin1Char('\n'))));
    const QByteArray line = QStringLiteral("AutostartChanged %1 %2\n").arg(status, entry).toUtf8();
    QByteArray output;
    // Each read consumes what it returns, so output builds up across retries, and a line split
    // over two reads still matches.
    QTRY_VERIFY2((output += m_standIn->readAllStandardOutput()).contains(line), output.constData());
}

void TestDesktopStandIn::autostartChangedOnRequest_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");

    // Asked as is, the signal echoes both strings; with --wrong-type it carries a single integer 2
    // instead.
    QTest::newRow("as asked") << ""
                              << "ss|startup|/no/such/entry.desktop";
    QTest::newRow("wrong-type") << "--wrong-type"
                                << "i|2";
}

void TestDesktopStandIn::autostartChangedOnRequest()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);

    QStringList arguments{QStringLiteral("--startmanager")};
    if (!option.isEmpty())
        arguments.append(option);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    startStandIn(arguments, startManager.name, environment);
    SignalCatcher catcher;
    QVERIFY(catchAutostartChanged(&catcher));

    // A status and a path that need not exist; the reply must carry no arguments.
    const QDBusMessage reply = call(startManager, QStringLiteral("EmitAutostartChanged"),
                                    {QStringLiteral("startup"), QStringLiteral("/no/such/entry.desktop")});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.signature(), QString());
    // Exactly one signal must arrive, and no second one.
    QTRY_COMPARE(catcher.received, QStringList{expected});
}

void TestDesktopStandIn::isAutostart_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("autostart");

    const QByteArray plain = application("Notes");
    QTest::newRow("entry") << plain << "notes.desktop" << true;
    // Only the file name counts, so a path in another folder that ends in notes.desktop still
    // matches the entry.
    QTest::newRow("path elsewhere, same name") << plain << "/usr/share/applications/notes.desktop" << true;
    QTest::newRow("Hidden=false") << application("Notes", "Hidden=false\n") << "notes.desktop" << true;
    QTest::newRow("Hidden=true") << application("Notes", "Hidden=true\n") << "notes.desktop" << false;
    // The entry is off when Hidden=true or the enabled key is false, while Hidden=false leaves it
    // on.
    QTest::newRow("switched off the GNOME way")
        << application("Notes", "X-GNOME-Autostart-enabled=false\n") << "notes.desktop" << false;
    QTest::newRow("other name") << plain << "editor.desktop" << false;
    // ".." must not resolve to the autostart folder itself, and an empty name must not match any
    // entry.
    QTest::newRow("the folder itself") << plain << ".." << false;
    QTest::newRow("empty") << plain << "" << false;
}

void TestDesktopStandIn::isAutostart()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, asked);
    QFETCH(bool, autostart);

    const QString config = m_dir->filePath(QStringLiteral("config"));
    // The entry always sits at <config>/autostart/notes.desktop; only its content and the asked
    // name change per row.
    QVERIFY(writeFile(config + QStringLiteral("/autostart/notes.desktop"), content));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    startStandIn({QStringLiteral("--startmanager")}, startManager.name, environment);

    const QDBusMessage reply = call(startManager, QStringLiteral("IsAutostart"), {asked});
    // The reply must be a single bool, whatever was asked.
    QCOMPARE(reply.signature(), QStringLiteral("b"));
    QCOMPARE(reply.arguments().value(0).toBool(), autostart);
}

void TestDesktopStandIn::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Each row gives refused arguments and a text that standard error must contain.
    QTest::newRow("no service") << QStringList() << "nothing to serve";
    QTest::newRow("missing launcher folder")
        << QStringList{"--launcher", "--launcher-dir", launcherFixture, "--launcher-dir", "/nonexistent/applications"}
        << "/nonexistent/applications is not a folder";
    QTest::newRow("launcher folder without launcher")
        << QStringList{"--startmanager", "--launcher-dir", launcherFixture} << "--launcher-dir needs --launcher";
}

void TestDesktopStandIn::badOptionsAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // A local process, as in unusableFixtureIsRefused, since none of these may start serving.
    QProcess standIn;
    standIn.start(QStringLiteral(TIDVARN_DESKTOP_STANDIN), arguments);
    QVERIFY(standIn.waitForFinished(10000));
    QCOMPARE(standIn.exitStatus(), QProcess::NormalExit);
    QCOMPARE(standIn.exitCode(), 2);
    const QByteArray error = standIn.readAllStandardError();
    QVERIFY2(error.contains(message.toUtf8()), error.constData());
    // Any of the three names could have been taken by a wrongly accepted option, so all three are
    // checked.
    QVERIFY(!anyServiceOwned());
}

// Provides the event loop without a GUI; QTRY waits and bus signal delivery need it.
QTEST_GUILESS_MAIN(TestDesktopStandIn)
#include "tst_desktopstandin.moc"
