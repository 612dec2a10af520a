// Starts the real program on a private session bus and X server and talks to
// it the way a second start, the desktop or a script would.
#include "core/comtarvonizazerireinterface.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

const QString serviceName = QStringLiteral("com.tarvoni.uos.clean");

bool serviceRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName);
}

// True when a top-level window of that size ("900x700") is mapped on the X
// server.
bool windowViewable(const QString &size)
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished();
    const QString listing = QString::fromLocal8Bit(tree.readAllStandardOutput());
    const QRegularExpression windowLine(QStringLiteral("^\\s+(0x[0-9a-f]+) .*\\b%1\\+").arg(size),
                                        QRegularExpression::MultilineOption);
    auto it = windowLine.globalMatch(listing);
    while (it.hasNext()) {
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), it.next().captured(1)});
        info.waitForFinished();
        if (info.readAllStandardOutput().contains("Map State: IsViewable"))
            return true;
    }
    return false;
}

bool mainWindowViewable()
{
    return windowViewable(QStringLiteral("900x700"));
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void firstInstancePublishesControlService();
    void autostartStartsHiddenAndSecondStartShowsIt_data();
    void autostartStartsHiddenAndSecondStartShowsIt();
    void secondStartWithoutArgumentsExitsAtOnce();
    void exitOverBusSendsOneQuitApp();
    void takenServiceNameDoesNotStopStartUp();

public slots:
    void countQuitApp() { ++m_quitApps; }

private:
    QProcess *startProgram(const QStringList &arguments);
    bool startFirstInstance(const QStringList &arguments);
    int runSecondInstance(const QStringList &arguments, qint64 *elapsedMs = nullptr);

    std::unique_ptr<QProcess> m_first;
    int m_quitApps = 0;
};

QProcess *TestStartup::startProgram(const QStringList &arguments)
{
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(TIDVARN_BINARY), arguments);
    return process;
}

bool TestStartup::startFirstInstance(const QStringList &arguments)
{
    m_first.reset(startProgram(arguments));
    if (!m_first->waitForStarted())
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!serviceRegistered() && timer.elapsed() < 15000)
        QTest::qWait(50);
    return serviceRegistered();
}

int TestStartup::runSecondInstance(const QStringList &arguments, qint64 *elapsedMs)
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QProcess> second(startProgram(arguments));
    if (!second->waitForFinished(15000))
        return -1;
    if (elapsedMs)
        *elapsedMs = timer.elapsed();
    return second->exitStatus() == QProcess::NormalExit ? second->exitCode() : -1;
}

void TestStartup::cleanup()
{
    if (m_first) {
        m_first->terminate();
        if (!m_first->waitForFinished(5000))
            m_first->kill();
        m_first->waitForFinished();
        m_first.reset();
    }
    QDBusConnection::sessionBus().unregisterService(serviceName);
    QTRY_VERIFY(!serviceRegistered());
}

void TestStartup::firstInstancePublishesControlService()
{
    QVERIFY(startFirstInstance({}));

    QDBusInterface introspectable(serviceName, QStringLiteral("/"),
                                  QStringLiteral("org.freedesktop.DBus.Introspectable"));
    const QDBusReply<QString> xml = introspectable.call(QStringLiteral("Introspect"));
    QVERIFY(xml.isValid());
    QVERIFY2(xml.value().contains(QStringLiteral("  <interface name=\"com.tarvoni.uos.clean\">\n"
                                                 "    <signal name=\"quitApp\"/>\n"
                                                 "    <method name=\"show\"/>\n"
                                                 "    <method name=\"hide\"/>\n"
                                                 "    <method name=\"exit\"/>\n"
                                                 "  </interface>\n")),
             qPrintable(xml.value()));

    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(), 10000);
    QDBusInterface control(serviceName, QStringLiteral("/"), serviceName);
    QVERIFY(control.call(QStringLiteral("hide")).type() == QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(!mainWindowViewable(), 10000);
    QVERIFY(control.call(QStringLiteral("show")).type() == QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(), 10000);
}

void TestStartup::autostartStartsHiddenAndSecondStartShowsIt_data()
{
    QTest::addColumn<QString>("secondArgument");
    QTest::newRow("any argument") << "--show";
    QTest::newRow("autostart again") << "autostart";
}

void TestStartup::autostartStartsHiddenAndSecondStartShowsIt()
{
    QFETCH(QString, secondArgument);
    QVERIFY(startFirstInstance({QStringLiteral("autostart")}));
    QTest::qWait(1000);
    QVERIFY(!mainWindowViewable());
    // The speed ball shows all the same.
    QTRY_VERIFY_WITH_TIMEOUT(windowViewable(QStringLiteral("180x81")), 10000);

    QCOMPARE(runSecondInstance({secondArgument}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(), 10000);
    QCOMPARE(m_first->state(), QProcess::Running);
}

void TestStartup::secondStartWithoutArgumentsExitsAtOnce()
{
    QVERIFY(startFirstInstance({QStringLiteral("autostart")}));
    qint64 elapsed = 0;
    QCOMPARE(runSecondInstance({}, &elapsed), 0);
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_first->state(), QProcess::Running);
}

void TestStartup::exitOverBusSendsOneQuitApp()
{
    m_quitApps = 0;
    QVERIFY(QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/"), serviceName,
                                                  QStringLiteral("quitApp"), this, SLOT(countQuitApp())));
    QVERIFY(startFirstInstance({}));

    ComTarvoniZazErireInterface remote(serviceName, QStringLiteral("/"), QDBusConnection::sessionBus());
    QVERIFY(remote.isValid());
    remote.exit().waitForFinished();
    QVERIFY(m_first->waitForFinished(10000));
    QCOMPARE(m_first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_first->exitCode(), 0);

    QTRY_COMPARE(m_quitApps, 1);
    QTest::qWait(500);
    QCOMPARE(m_quitApps, 1);
    QDBusConnection::sessionBus().disconnect(QString(), QStringLiteral("/"), serviceName,
                                             QStringLiteral("quitApp"), this, SLOT(countQuitApp()));
}

void TestStartup::takenServiceNameDoesNotStopStartUp()
{
    QVERIFY(QDBusConnection::sessionBus().registerService(serviceName));
    m_first.reset(startProgram({}));
    QVERIFY(m_first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowViewable(), 15000);
    QByteArray output;
    QTRY_VERIFY((output += m_first->readAll()).contains("RegService Failed"));
    QCOMPARE(m_first->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
