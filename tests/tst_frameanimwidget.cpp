// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/frameanimwidget.h"
#include "widgets/resourceloader.h"

#include <DApplication>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QLabel>
#include <QTimer>
#include <QtTest>

class TestFrameAnimWidget : public QObject
{
    Q_OBJECT
private slots:
    void framesLoopThroughCount_data();
    void framesLoopThroughCount();
    void hideAndShowRestartsAtZero();
    void waitsWhileItsPageIsHidden();
    void frameIsPaintedCentred_data();
    void frameIsPaintedCentred();
    void labelSitsBelowFrame_data();
    void labelSitsBelowFrame();
    void missingFramesPaintNothing_data();
    void missingFramesPaintNothing();
    void rateOfZeroKeepsInterval();
    void frameCountZeroWhileShown_data();
    void frameCountZeroWhileShown();
};

namespace {

// Each frame's path is this pattern with %1 replaced by the frame index, so frame 3 reads
// ":/anim/c/3.png" from the resources that main() loads.
const QString framePattern = QStringLiteral(":/anim/c/%1.png");
// Side in pixels of the square frames; frameIsPaintedCentred checks that the loaded frame really
// has this size.
constexpr int frameSide = 150;

// The widget's timer is private and has no parent. This filter delivers the
// timer events of parentless timers itself and takes the first one whose tick
// moves the widget's frame as the widget's timer; from then on it notes the
// frame after each of that timer's ticks, so the test sees every step however
// late the ticks come.
class TickRecorder : public QObject
{
public:
    // The filter is installed on the application at construction, so the recorder must exist
    // before the widget is shown; otherwise the first ticks would go by unrecorded.
    explicit TickRecorder(FrameAnimWidget *widget)
        : m_widget(widget)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Removing the filter here keeps the application from calling a destroyed object once a test's
    // recorder goes out of scope.
    ~TickRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Stays null until a tick has been seen to move the frame.
    QTimer *timer() const { return m_timer; }
    // One entry per tick of the chosen timer, holding the frame read straight after that tick.
    QVector<quint32> framesAfterTicks;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        auto *timer = qobject_cast<QTimer *>(watched);
        // Skips non-QTimer objects and parented timers, and once a timer is chosen, every other
        // timer.
        if (!timer || timer->parent() || (m_timer && timer != m_timer))
            return false;
        const quint32 before = m_widget->currentFrame();
        // The event is delivered here by hand and the filter then returns true, so the timer never
        // gets it a second time.
        timer->event(event);
        if (!m_timer) {
            // Until a timer is chosen, a tick that leaves the frame unchanged is still delivered
            // but not recorded, and its timer is not taken.
            if (m_widget->currentFrame() == before)
                return true;
            m_timer = timer;
        }
        framesAfterTicks.append(m_widget->currentFrame());
        return true;
    }

private:
    FrameAnimWidget *m_widget;
    QTimer *m_timer = nullptr;
};

// The widget inside a shown window, so that its geometry is ours to set.
struct ShownWidget {
    QWidget window;
    FrameAnimWidget *widget = new FrameAnimWidget(&window);
    // All ones, so the check against 0 in framesLoopThroughCount only passes if show() actually
    // stored the frame.
    quint32 frameAtShow = ~0u;

    bool show(const QSize &size)
    {
        widget->resize(size);
        // The window is 40 pixels larger each way, so the child keeps the size set here.
        window.resize(size + QSize(40, 40));
        window.show();
        // Read right after show() and before any event loop runs, so no tick can have moved the
        // frame yet.
        frameAtShow = widget->currentFrame();
        return QTest::qWaitForWindowExposed(&window);
    }
};

QImage frameImage(quint32 frame)
{
    // Converting to ARGB32 lets pixel() values be compared directly with a grab converted the same
    // way.
    return QImage(framePattern.arg(frame)).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void TestFrameAnimWidget::framesLoopThroughCount_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("clean page") << 20;
    QTest::newRow("uninstaller page") << 23;
    // The shortest loop, where every second tick wraps back to 0.
    QTest::newRow("two") << 2;
}

void TestFrameAnimWidget::framesLoopThroughCount()
{
    QFETCH(int, count);

    ShownWidget shown;
    shown.widget->setAnimation(framePattern, count, 30);
    TickRecorder recorder(shown.widget);
    QVERIFY(shown.show(QSize(300, 200)));
    QCOMPARE(shown.frameAtShow, 0u);

    // Three ticks past one full loop, so the wrap to 0 is always seen. For example, with a count
    // of 2 there are 5 steps and the expected frames are 1, 0, 1, 0, 1.
    const int steps = count + 3;
    // The long timeout allows for slow ticks; only the number of recorded ticks matters, not their
    // timing.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesAfterTicks.size() >= steps, 60000);
    shown.widget->hide();

    QVector<quint32> expected;
    for (int i = 1; i <= steps; ++i)
        expected.append(quint32(i % count));
    QCOMPARE(recorder.framesAfterTicks.mid(0, steps), expected);
    // A rate of 30 gives 1000 / 30 = 33 ms by integer division.
    QCOMPARE(recorder.timer()->interval(), 33);
}

void TestFrameAnimWidget::hideAndShowRestartsAtZero()
{
    ShownWidget shown;
    shown.widget->setAnimation(framePattern, 20, 30);
    TickRecorder recorder(shown.widget);
    QVERIFY(shown.show(QSize(300, 200)));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesAfterTicks.size() >= 3, 60000);
    // Three ticks into a 20-frame loop, the frame cannot have wrapped back to 0.
    QVERIFY(shown.widget->currentFrame() != 0);

    shown.widget->hide();
    // The test expects hiding to stop the timer, not just to stop painting.
    QVERIFY(!recorder.timer()->isActive());

    recorder.framesAfterTicks.clear();
    shown.widget->show();
    // The reset to frame 0 happens within show() itself, before any tick.
    QCOMPARE(shown.widget->currentFrame(), 0u);
    QVERIFY(recorder.timer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesAfterTicks.size() >= 2, 60000);
    QCOMPARE(recorder.framesAfterTicks.mid(0, 2), (QVector<quint32>{1, 2}));
}

void TestFrameAnimWidget::frameIsPaintedCentred_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("offset");
    // Each offset is (widget side − 150) / 2, truncated toward zero. Here 300 gives 75 and 200
    // gives 25; for odd sizes, 301 gives 75 and 203 gives 26; for smaller widgets, 100 gives −25
    // and 50 gives −50.
    QTest::newRow("larger") << QSize(300, 200) << QPoint(75, 25);
    QTest::newRow("larger by odd amounts") << QSize(301, 203) << QPoint(75, 26);
    QTest::newRow("same size") << QSize(frameSide, frameSide) << QPoint(0, 0);
    QTest::newRow("smaller") << QSize(100, 100) << QPoint(-25, -25);
    QTest::newRow("narrower") << QSize(50, 250) << QPoint(-50, 50);
}

void TestFrameAnimWidget::frameIsPaintedCentred()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, offset);

    ShownWidget shown;
    shown.widget->setAnimation(framePattern, 20, 30);
    QVERIFY(shown.show(size));
    // Stopping first ensures the frame read next is the one the grab paints.
    shown.widget->stop();
    const QImage frame = frameImage(shown.widget->currentFrame());
    QCOMPARE(frame.size(), QSize(frameSide, frameSide));

    const QImage shot = shown.widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shot.size(), size);
    const QRect frameRect(offset, frame.size());
    // Where the frame is opaque the picture must be the frame's own pixel;
    // outside the frame only the background shows.
    const QRgb background = shot.pixel(0, 0);
    int opaqueCompared = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QPoint at(x, y);
            QRgb expected = background;
            if (frameRect.contains(at)) {
                expected = frame.pixel(at - offset);
                // Partly transparent frame pixels blend with the background, so only fully opaque
                // ones are compared exactly.
                if (qAlpha(expected) != 255)
                    continue;
                ++opaqueCompared;
            }
            // On failure, both colours are printed as 8-digit hex ARGB.
            QVERIFY2(shot.pixel(at) == expected, qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                                                .arg(x)
                                                                .arg(y)
                                                                .arg(shot.pixel(at), 8, 16, QLatin1Char('0'))
                                                                .arg(expected, 8, 16, QLatin1Char('0'))));
        }
    }
    // The comparison must have covered the frame, not only background.
    QVERIFY(opaqueCompared > 1000);
}

void TestFrameAnimWidget::labelSitsBelowFrame_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("scanning") << QSize(600, 400) << QStringLiteral("正在扫描中,请稍等片刻...");
    // The odd size checks how the halving in the layout rounds.
    QTest::newRow("uninstalling, odd size") << QSize(501, 351) << QStringLiteral("应用卸载操作中,请稍等片刻...");
}

void TestFrameAnimWidget::labelSitsBelowFrame()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);

    ShownWidget shown;
    shown.widget->setAnimation(framePattern, 20, 30);
    // The text and the new size are applied after showing, so the label must be laid out again on
    // both setText and resize.
    QVERIFY(shown.show(QSize(200, 200)));
    shown.widget->setText(text);
    shown.widget->resize(size);
    QCOMPARE(shown.widget->size(), size);

    const QLabel *label = shown.widget->label();
    QCOMPARE(label->text(), text);
    // The label keeps exactly its size hint, with no stretching.
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(label->width() > 50);
    // Centred horizontally; its middle 5 pixels below the frame's lower edge.
    const int frameBottom = (size.height() - frameSide) / 2 + frameSide;
    QCOMPARE(label->x(), (size.width() - label->width()) / 2);
    // For example, with a height of 400 and a label 20 high, this gives (400 + 150 − 20) / 2 + 5 =
    // 270. The label's middle is then 280, which is the frame bottom (125 + 150 = 275) plus 5.
    QCOMPARE(label->y(), (size.height() + frameSide - label->height()) / 2 + 5);
    // One pixel of slack covers the rounding of odd heights and label heights.
    QVERIFY(qAbs(label->y() + label->height() / 2 - (frameBottom + 5)) <= 1);
}

void TestFrameAnimWidget::missingFramesPaintNothing_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("count");
    QTest::newRow("missing resource") << QStringLiteral(":/anim/none/%1.png") << 20;
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/frames/%1.png") << 20;
    QTest::newRow("empty pattern") << QString() << 20;
    // A count of −1 marks the row where setAnimation is never called at all.
    QTest::newRow("never set") << QString() << -1;
}

void TestFrameAnimWidget::missingFramesPaintNothing()
{
    QFETCH(QString, pattern);
    QFETCH(int, count);

    ShownWidget shown;
    TickRecorder recorder(shown.widget);
    if (count >= 0)
        shown.widget->setAnimation(pattern, count, 30);
    QVERIFY(shown.show(QSize(300, 200)));
    // Only a positive count waits for ticks; the recorder takes a timer only once the frame moves,
    // which shows the index advancing even when nothing loads.
    if (count > 0) {
        // The loop goes on over the missing frames.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.framesAfterTicks.size() >= 2, 60000);
        shown.widget->stop();
    }

    const QImage shot = shown.widget->grab().toImage();
    QCOMPARE(shot.size(), QSize(300, 200));
    // Every pixel must match the top-left one, so no part of any frame was drawn.
    const QRgb background = shot.pixel(0, 0);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            QVERIFY2(shot.pixel(x, y) == background, qPrintable(QStringLiteral("pixel %1,%2 painted").arg(x).arg(y)));
}

void TestFrameAnimWidget::rateOfZeroKeepsInterval()
{
    ShownWidget shown;
    TickRecorder recorder(shown.widget);
    // The rate of 0 is given before the widget is shown, so the widget runs at its starting
    // interval.
    shown.widget->setAnimation(framePattern, 20, 0);
    QVERIFY(shown.show(QSize(300, 200)));
    // Waits until a tick has moved the frame, which shows the widget animates despite the rate of
    // 0.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.timer(), 60000);
    QTimer *timer = recorder.timer();
    // The interval the widget starts with.
    QCOMPARE(timer->interval(), 16);

    shown.widget->setAnimation(framePattern, 20, 30);
    QCOMPARE(timer->interval(), 33);
    shown.widget->setAnimation(framePattern, 20, 0);
    // Zero and negative rates leave the previous interval in place and keep the timer running.
    QCOMPARE(timer->interval(), 33);
    shown.widget->setAnimation(framePattern, 20, -4);
    QCOMPARE(timer->interval(), 33);
    QVERIFY(timer->isActive());

    // Still animating at the kept pace.
    recorder.framesAfterTicks.clear();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesAfterTicks.size() >= 2, 60000);
    // Consecutive ticks still step the frame by one, modulo 20.
    QCOMPARE(recorder.framesAfterTicks.at(1), (recorder.framesAfterTicks.at(0) + 1) % 20);

    shown.widget->setAnimation(framePattern, 20, 7);
    // 1000 / 7 = 142 by integer division.
    QCOMPARE(timer->interval(), 142);
}

void TestFrameAnimWidget::frameCountZeroWhileShown_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -3;
}

void TestFrameAnimWidget::frameCountZeroWhileShown()
{
    QFETCH(int, count);

    ShownWidget shown;
    TickRecorder recorder(shown.widget);
    shown.widget->setAnimation(framePattern, 20, 30);
    QVERIFY(shown.show(QSize(300, 200)));
    // A timer must be identified first, because the ticks that follow under the new count never
    // move the frame.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.timer(), 60000);

    shown.widget->setAnimation(framePattern, count, 30);
    const quint32 frame = shown.widget->currentFrame();
    recorder.framesAfterTicks.clear();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesAfterTicks.size() >= 3, 60000);
    // With a count of zero or less the timer keeps ticking, but the frame stays where it was when
    // the count changed.
    QCOMPARE(recorder.framesAfterTicks.mid(0, 3), (QVector<quint32>{frame, frame, frame}));
    // Painting must still produce an image with no frames to step through.
    QVERIFY(!shown.widget->grab().isNull());

    // Shown again, it stays on frame 0 while the timer ticks.
    shown.widget->hide();
    shown.widget->show();
    recorder.framesAfterTicks.clear();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.framesAfterTicks.size() >= 3, 60000);
    QCOMPARE(recorder.framesAfterTicks.mid(0, 3), (QVector<quint32>{0, 0, 0}));
}

// A page left while busy, or a window that starts hidden, must not keep the
// animation ticking; it plays once the page is shown.
void TestFrameAnimWidget::waitsWhileItsPageIsHidden()
{
    QWidget page;
    page.resize(300, 200);
    // The child is made visible while its page is still hidden, so it must not be animating yet.
    auto *anim = new FrameAnimWidget(&page);
    anim->setAnimation(QStringLiteral(":/anim/c/%1.png"), 20, 30);
    anim->setVisible(true);
    QTest::qWait(300);
    QCOMPARE(anim->currentFrame(), 0u);

    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The default timeout is used here; any step past 0 shows the animation started once the page
    // was exposed.
    QTRY_VERIFY(anim->currentFrame() > 0);

    page.hide();
    // Read right after hiding, so any later tick that moved the frame would fail the comparison.
    const quint32 frame = anim->currentFrame();
    QTest::qWait(300);
    QCOMPARE(anim->currentFrame(), frame);
}

int main(int argc, char **argv)
{
    // The frames are in the program's resources, which the application loads.
    DApplication app(argc, argv);
    // Must run after DApplication exists and before any test tries to load a frame.
    ResourceLoader::load();
    TestFrameAnimWidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frameanimwidget.moc"
