// SPDX-License-Identifier: GPL-3.0-or-later
// The speed ball on a 1920 × 1080 virtual screen, with its readers on
// fixture files whose counters the test moves between ticks.
#include "app/shell/application.h"
#include "app/shell/mainwindow.h"
#include "app/services/stylemanager.h"
#include "core/system/memoryinfo.h"
#include "core/system/networkinfo.h"
#include "pages/home/speedball.h"

#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QLabel>
#include <QScreen>
#include <QtTest>

#include "testfiles.h"

class TestSpeedBall : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsAtFourFifthsOfTheScreen();
    void ticks_data();
    void ticks();
    void memoryPercentage_data();
    void memoryPercentage();
    void dragsWithTheLeftButtonOnly_data();
    void dragsWithTheLeftButtonOnly();
    void leftDoubleClickBringsBackTheMainWindow();
    void tickRunsEverySecond();
    void darkThemeKeepsTheShape();

private:
    void setCounters(qint64 rx, qint64 tx);
    void setMemory(qint64 totalKib, qint64 freeKib);
    // Looks up a label among the ball's children by its object name and returns its current text.
    QString text(const char *name) const { return m_ball->findChild<QLabel *>(name)->text(); }

    // A temporary tree holding meminfo and net/wlan0/statistics, removed and rebuilt by init for
    // every test.
    QString m_root;
    SpeedBall *m_ball = nullptr;
};

void TestSpeedBall::setCounters(qint64 rx, qint64 tx)
{
    // These are the byte counters the NetworkInfo made in init reads on each tick.
    writeFile(m_root + "/net/wlan0/statistics/rx_bytes", QByteArray::number(rx) + '\n');
    writeFile(m_root + "/net/wlan0/statistics/tx_bytes", QByteArray::number(tx) + '\n');
}

void TestSpeedBall::setMemory(qint64 totalKib, qint64 freeKib)
{
    // MemFree and MemAvailable both get freeKib, and every other field is 0.
    writeFile(m_root + "/meminfo",
              QStringLiteral("MemTotal:       %1 kB\nMemFree:        %2 kB\nMemAvailable:   %2 kB\n"
                             "Buffers:              0 kB\nCached:               0 kB\nSwapCached:            0 kB\n"
                             "SwapTotal:            0 kB\nSwapFree:             0 kB\nShmem:                0 kB\n"
                             "SReclaimable:         0 kB\n")
                  .arg(totalKib)
                  .arg(freeKib)
                  .toLatin1());
}

void TestSpeedBall::init()
{
    m_root = QDir::temp().filePath(QStringLiteral("ball"));
    // Removing the tree first means no counters or memory figures are left over from an earlier
    // test.
    QDir(m_root).removeRecursively();
    setCounters(0, 0);
    // 8 GiB in total with 6 GiB free, which the tick shows as 25 (percent used).
    setMemory(8 * 1024 * 1024, 6 * 1024 * 1024);
    // lo is flagged loopback; wlan0 is up and running but not loopback, and only wlan0 has counter
    // files.
    const QList<NetworkInfo::Interface> interfaces{
        {QStringLiteral("lo"), QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::IsLoopBack},
        {QStringLiteral("wlan0"), QNetworkInterface::IsUp | QNetworkInterface::IsRunning}};
    // The ball takes ownership of both readers.
    m_ball = new SpeedBall(std::make_unique<MemoryInfo>(m_root + "/meminfo"),
                           std::make_unique<NetworkInfo>(interfaces, m_root + "/net"));
    m_ball->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_ball));
}

void TestSpeedBall::cleanup()
{
    delete m_ball;
    m_ball = nullptr;
}

void TestSpeedBall::startsAtFourFifthsOfTheScreen()
{
    QCOMPARE(m_ball->screen()->size(), QSize(1920, 1080));
    // Four fifths of the 1920 × 1080 screen: 1920 × 4 / 5 = 1536 and 1080 × 4 / 5 = 864.
    QCOMPARE(m_ball->pos(), QPoint(1536, 864));
    QCOMPARE(m_ball->size(), QSize(180, 81));
    QVERIFY(m_ball->windowFlags() & Qt::FramelessWindowHint);
    // The window is shaped like its picture: the corners are outside it.
    QVERIFY(!m_ball->mask().isEmpty());
    QVERIFY(!m_ball->mask().contains(QPoint(0, 0)));
    QVERIFY(m_ball->mask().contains(QPoint(40, 40)));
    // "99" is the placeholder shown before the first tick.
    QCOMPARE(text("memoryDisplay"), QStringLiteral("99"));
}

void TestSpeedBall::ticks_data()
{
    QTest::addColumn<QList<qint64>>("rx"); // one reading per tick
    QTest::addColumn<QList<qint64>>("tx");
    QTest::addColumn<QString>("down");
    QTest::addColumn<QString>("up");
    // A single reading has nothing to subtract from, so both figures show "0B".
    QTest::newRow("first tick") << QList<qint64>{5000} << QList<qint64>{7000} << "0B"
                                << "0B";
    // Down rises by 6024 − 5000 = 1024 bytes, shown as "1.0 K"; up rises by 1 byte, shown as "1
    // b".
    QTest::newRow("second tick") << QList<qint64>{5000, 6024} << QList<qint64>{7000, 7001} << "1.0 K"
                                 << "1 b";
    // Down rises by 2 × 1048576 bytes, shown as "2.0 M"; up rises by 3000 bytes, and 3000 / 1024 ≈
    // 2.93 is shown as "2.9 K".
    QTest::newRow("2 MiB/s down") << QList<qint64>{1000000, 1000000 + 2 * 1048576}
                                  << QList<qint64>{1000000, 1000000 + 3000} << "2.0 M"
                                  << "2.9 K";
    // When rx falls from 900000 to 100, the drop shows as "0B"; tx rises by 500 bytes and shows as
    // "500 B".
    QTest::newRow("counter reset") << QList<qint64>{900000, 100} << QList<qint64>{900000, 900500} << "0B"
                                   << "500 B";
    // Counters above 32 bits still subtract correctly: a rise of 512 shows as "512 B", and an
    // unchanged tx shows as "0 B".
    QTest::newRow("above 4 GiB") << QList<qint64>{qint64(5) << 30, (qint64(5) << 30) + 512}
                                 << QList<qint64>{qint64(6) << 30, qint64(6) << 30} << "512 B"
                                 << "0 B";
    // A previous reading of 0 counts as no reading, so the 4096-byte rise still shows "0B".
    QTest::newRow("no counters yet") << QList<qint64>{0, 4096} << QList<qint64>{0, 4096} << "0B"
                                     << "0B";
}

void TestSpeedBall::ticks()
{
    QFETCH(QList<qint64>, rx);
    QFETCH(QList<qint64>, tx);
    QFETCH(QString, down);
    QFETCH(QString, up);
    for (int i = 0; i < rx.size(); ++i) {
        setCounters(rx[i], tx[i]);
        m_ball->tick();
    }
    QCOMPARE(text("networkDownDisplay"), down);
    QCOMPARE(text("networkUpDisplay"), up);
}

void TestSpeedBall::memoryPercentage_data()
{
    QTest::addColumn<qint64>("totalKib");
    QTest::addColumn<qint64>("freeKib");
    QTest::addColumn<QString>("expected");
    // With 8 GiB total and 6 GiB free, (8 − 6) / 8 = 25.
    QTest::newRow("a quarter used") << qint64(8 << 20) << qint64(6 << 20) << "25";
    // (1000 − 1) / 1000 is 99.9, which is truncated to "99" rather than rounded.
    QTest::newRow("truncated") << qint64(1000) << qint64(1) << "99";
    QTest::newRow("nothing used") << qint64(1000) << qint64(1000) << "0";
    // A total of zero gives "0".
    QTest::newRow("no total") << qint64(0) << qint64(0) << "0";
}

void TestSpeedBall::memoryPercentage()
{
    QFETCH(qint64, totalKib);
    QFETCH(qint64, freeKib);
    QFETCH(QString, expected);
    setMemory(totalKib, freeKib);
    m_ball->tick();
    QCOMPARE(text("memoryDisplay"), expected);
}

void TestSpeedBall::dragsWithTheLeftButtonOnly_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("moved");
    QTest::newRow("left") << int(Qt::LeftButton) << QPoint(-100, -60);
    QTest::newRow("right") << int(Qt::RightButton) << QPoint(0, 0);
    QTest::newRow("middle") << int(Qt::MiddleButton) << QPoint(0, 0);
}

void TestSpeedBall::dragsWithTheLeftButtonOnly()
{
    QFETCH(int, button);
    QFETCH(QPoint, moved);
    const QPoint start = m_ball->pos();
    const Qt::MouseButton held = Qt::MouseButton(button);
    // Pressing at (40, 40) and moving to (−60, −20) is a move of (−100, −60), which only the left
    // button applies to the window.
    QTest::mousePress(m_ball, held, {}, QPoint(40, 40));
    // QTest's mouseMove carries no buttons; send the move as a drag would.
    QMouseEvent move(QEvent::MouseMove, QPointF(-60, -20), m_ball->mapToGlobal(QPoint(-60, -20)), held, held,
                     Qt::NoModifier);
    QApplication::sendEvent(m_ball, &move);
    QTest::mouseRelease(m_ball, held, {}, QPoint(-60, -20));
    QCOMPARE(m_ball->pos(), start + moved);
}

void TestSpeedBall::leftDoubleClickBringsBackTheMainWindow()
{
    auto *app = qobject_cast<Application *>(QCoreApplication::instance());
    MainWindow window;
    // Registers the window so the ball's double-click can show it; the setMainWindow(nullptr)
    // below unregisters it before the stack window is destroyed.
    app->setMainWindow(&window);
    QVERIFY(!window.isVisible());

    // A right-button double-click must leave the main window hidden.
    QTest::mouseDClick(m_ball, Qt::RightButton, {}, QPoint(40, 40));
    QVERIFY(!window.isVisible());
    QTest::mouseDClick(m_ball, Qt::LeftButton, {}, QPoint(40, 40));
    QVERIFY(window.isVisible());
    app->setMainWindow(nullptr);
}

void TestSpeedBall::tickRunsEverySecond()
{
    // The placeholders give way to figures by themselves.
    QTRY_VERIFY_WITH_TIMEOUT(text("networkUpDisplay") == QLatin1String("0B"), 3000);
    // 25 comes from the memory figures written in init.
    QCOMPARE(text("memoryDisplay"), QStringLiteral("25"));
}

// The window's shape comes from the picture: the dark capsule must not change
// it, while the capsule and its figures take the dark colours.
void TestSpeedBall::darkThemeKeepsTheShape()
{
    StyleManager *style = StyleManager::instance();
    const QRegion lightMask = m_ball->mask();
    const QSize lightSize = m_ball->size();
    auto *figure = m_ball->findChild<QLabel *>(QStringLiteral("networkUpDisplay"));
    const QString lightSheet = figure->styleSheet();
    // A point inside the 180 × 81 window that lies on the capsule.
    const QPoint capsule(172, 40);
    const QColor lightCapsule = m_ball->grab().toImage().pixelColor(capsule);
    QVERIFY(lightCapsule.lightness() > 200);

    style->setTheme(StyleManager::Dark);
    QCOMPARE(m_ball->size(), lightSize);
    QCOMPARE(m_ball->mask(), lightMask);
    // In the dark theme the capsule turns dark, but the size and mask stay as they were.
    QVERIFY(m_ball->grab().toImage().pixelColor(capsule).lightness() < 80);
    // The figure's style sheet takes the value of the @ballText variable from the style manager.
    QVERIFY(figure->styleSheet().contains(style->value(QStringLiteral("@ballText"))));

    style->setTheme(StyleManager::Light);
    QCOMPARE(m_ball->mask(), lightMask);
    // Switching back to the light theme restores the exact capsule pixel and the original style
    // sheet.
    QCOMPARE(m_ball->grab().toImage().pixelColor(capsule), lightCapsule);
    QCOMPARE(figure->styleSheet(), lightSheet);
}

int main(int argc, char **argv)
{
    // The double-click test casts the application instance to Application, so main must create one
    // instead of a plain QApplication.
    Application app(argc, argv);
    TestSpeedBall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_speedball.moc"
