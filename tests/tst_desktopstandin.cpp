// The desktop services stand-in, seen from the bus the way our client sees
// it: plain messages, no client code, so that a fault in the client's
// marshalling cannot hide one in the stand-in's.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

const QString serviceName = QStringLiteral("com.deepin.AppStore.Daemon");
const QString objectPath = QStringLiteral("/com/deepin/AppStore/Backend");
const QString interfaceName = QStringLiteral("com.deepin.AppStore.Backend.Deb");
const QString jobPrefix = QStringLiteral("/com/deepin/AppStore/Backend/Job/");
const QString shippedFixture =
    QStringLiteral(TIDVARN_SOURCE_DIR "/stand-ins/desktopservices/fixtures/apps/apps.json");

struct App {
    QString id, name, extra, desktopFile;
    qint64 value1 = 0, value2 = 0;
    bool flag = false;
    QMap<QString, QString> properties;
};

bool serviceOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName);
}

QDBusMessage call(const QString &member, const QVariantList &arguments = {}, int timeout = -1)
{
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, member);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, timeout);
}

QList<App> decodeApps(const QDBusMessage &reply)
{
    QList<App> apps;
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        App app;
        argument.beginStructure();
        argument >> app.id >> app.name >> app.extra >> app.desktopFile >> app.value1 >> app.value2 >> app.flag
            >> app.properties;
        argument.endStructure();
        apps.append(app);
    }
    argument.endArray();
    return apps;
}

QStringList ids(const QList<App> &apps)
{
    QStringList result;
    for (const App &app : apps)
        result.append(app.id);
    return result;
}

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
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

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

private:
    void startStandIn(const QStringList &arguments);
    QString writeSmallFixture();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_standIn;
};

void TestDesktopStandIn::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDesktopStandIn::cleanup()
{
    if (m_standIn && m_standIn->state() != QProcess::NotRunning) {
        m_standIn->terminate();
        m_standIn->waitForFinished(10000);
    }
    m_standIn.reset();
    QTRY_VERIFY(!serviceOwned());
    m_dir.reset();
}

void TestDesktopStandIn::startStandIn(const QStringList &arguments)
{
    m_standIn = std::make_unique<QProcess>();
    m_standIn->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_standIn->start(QStringLiteral(TIDVARN_DESKTOP_STANDIN), arguments);
    QVERIFY2(m_standIn->waitForStarted(), qPrintable(m_standIn->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(serviceOwned() || m_standIn->state() == QProcess::NotRunning, 10000);
    QVERIFY2(m_standIn->state() == QProcess::Running, "the stand-in ended before owning its name");
}

// Three records: every field set, no desktop file, an absolute desktop file
// that does not exist.
QString TestDesktopStandIn::writeSmallFixture()
{
    const QString folder = m_dir->filePath(QStringLiteral("fixture"));
    writeFile(folder + QStringLiteral("/applications/first.desktop"),
              "[Desktop Entry]\nName=First\nName[zh_CN]=第一\nIcon=@ICONS@/first.svg\nExec=first\n");
    writeFile(folder + QStringLiteral("/icons/first.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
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
    startStandIn({QStringLiteral("--appstore"), writeSmallFixture(), QStringLiteral("--data-dir"), dataDir});

    const QDBusMessage reply = call(QStringLiteral("ListInstalled"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.signature(), QStringLiteral("a(ssssxxba{ss})"));
    const QList<App> apps = decodeApps(reply);
    QCOMPARE(ids(apps), QStringList({"first", "nofile", "third"}));

    const App &first = apps.at(0);
    QCOMPARE(first.name, QStringLiteral("First"));
    QCOMPARE(first.extra, QStringLiteral("1.0"));
    QCOMPARE(first.value1, std::numeric_limits<qint64>::max());
    QCOMPARE(first.value2, qint64(-5));
    QCOMPARE(first.flag, true);
    QCOMPARE(first.properties, (QMap<QString, QString>{{"a", "1"}, {"b", "2"}}));

    // The copy in the runtime folder, with the icon placeholder filled in.
    QVERIFY2(first.desktopFile.startsWith(dataDir + QLatin1Char('/')), qPrintable(first.desktopFile));
    QSettings desktop(first.desktopFile, QSettings::IniFormat);
    desktop.setIniCodec("UTF-8");
    QCOMPARE(desktop.value(QStringLiteral("Desktop Entry/Name[zh_CN]")).toString(), QStringLiteral("第一"));
    const QString icon = desktop.value(QStringLiteral("Desktop Entry/Icon")).toString();
    QVERIFY2(QDir::isAbsolutePath(icon) && QFileInfo(icon).isReadable(), qPrintable(icon));

    QCOMPARE(apps.at(1).desktopFile, QString());
    QCOMPARE(apps.at(2).desktopFile, QStringLiteral("/nonexistent/third.desktop"));
}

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
        QVERIFY2(!icon.isEmpty() && !icon.contains(QLatin1Char('@')), qPrintable(app.desktopFile));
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

    QTest::newRow("listed application") << "first" << QStringList{"nofile", "third"};
    QTest::newRow("unknown id") << "nobody" << QStringList{"first", "nofile", "third"};
}

void TestDesktopStandIn::removalRunsAsJob()
{
    QFETCH(QString, id);
    QFETCH(QStringList, remaining);

    // A long job, so that it is surely still running when we first look.
    startStandIn({QStringLiteral("--appstore"), writeSmallFixture(), QStringLiteral("--job-ms"),
                  QStringLiteral("3000")});

    const QDBusMessage reply = call(QStringLiteral("Remove"), {QStringLiteral("Some Name"), id});
    QCOMPARE(reply.signature(), QStringLiteral("o"));
    const QString job = reply.arguments().value(0).value<QDBusObjectPath>().path();
    QVERIFY2(job.startsWith(jobPrefix), qPrintable(job));
    QTRY_VERIFY(m_standIn->canReadLine());
    QCOMPARE(QString::fromUtf8(m_standIn->readLine()).trimmed(),
             QStringLiteral("Remove Some Name %1 -> %2").arg(id, job));

    const QDBusMessage jobs = call(QStringLiteral("jobList"));
    QCOMPARE(jobs.signature(), QStringLiteral("ao"));
    QVERIFY(decodeJobs(jobs).contains(job));

    // While the job runs the application is still listed; once the job has
    // left the list, so has the application.
    QDeadlineTimer deadline(30000);
    for (bool running = true; running;) {
        QVERIFY2(!deadline.hasExpired(), "the job never ended");
        const QStringList listed = ids(decodeApps(call(QStringLiteral("ListInstalled"))));
        running = decodeJobs(call(QStringLiteral("jobList"))).contains(job);
        if (running)
            QCOMPARE(listed, QStringList({"first", "nofile", "third"}));
        QTest::qWait(50);
    }
    QCOMPARE(ids(decodeApps(call(QStringLiteral("ListInstalled")))), remaining);

    const QString next = call(QStringLiteral("Remove"), {QStringLiteral("x"), id}).arguments().value(0)
                             .value<QDBusObjectPath>().path();
    QVERIFY2(next.startsWith(jobPrefix) && next != job, qPrintable(next));
}

void TestDesktopStandIn::sigtermReportsPollsAndCleansUp()
{
    startStandIn({QStringLiteral("--appstore"), writeSmallFixture()});
    const QString desktopFile = decodeApps(call(QStringLiteral("ListInstalled"))).value(0).desktopFile;
    QVERIFY(QFileInfo::exists(desktopFile));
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
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("error");

    const QVariantList removeArguments{QStringLiteral("First"), QStringLiteral("first")};
    QTest::newRow("wrong-type ListInstalled") << "--wrong-type" << "ListInstalled" << QVariantList() << "s" << "";
    QTest::newRow("wrong-type Remove") << "--wrong-type" << "Remove" << removeArguments << "i" << "";
    QTest::newRow("wrong-type jobList") << "--wrong-type" << "jobList" << QVariantList() << "s" << "";
    QTest::newRow("hang") << "--hang" << "ListInstalled" << QVariantList() << ""
                          << "org.freedesktop.DBus.Error.NoReply";
    QTest::newRow("Remove without id") << "" << "Remove" << QVariantList{QStringLiteral("First")} << ""
                                       << "org.freedesktop.DBus.Error.InvalidArgs";
}

void TestDesktopStandIn::misbehaviour()
{
    QFETCH(QString, option);
    QFETCH(QString, member);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, signature);
    QFETCH(QString, error);

    QStringList standInArguments{QStringLiteral("--appstore"), writeSmallFixture()};
    if (!option.isEmpty())
        standInArguments.append(option);
    startStandIn(standInArguments);

    const QDBusMessage reply = call(member, arguments, 1000);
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

    QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16);
    QTest::newRow("no applications list") << QByteArray(R"({"apps": []})");
    QTest::newRow("applications not a list") << QByteArray(R"({"applications": {"id": "x"}})");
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
    QCOMPARE(standIn.exitCode(), 2);
    QVERIFY2(standIn.readAllStandardError().contains(fixture.toUtf8()), "the message names the fixture");
    QVERIFY(!serviceOwned());
}

QTEST_GUILESS_MAIN(TestDesktopStandIn)
#include "tst_desktopstandin.moc"
