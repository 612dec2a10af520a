// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/frameanimwidget.h"

#include "widgets/hidpipixmap.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

// The timer is created without a parent, so this widget alone owns it and the destructor deletes
// it; the label is a child and goes with the widget.
FrameAnimWidget::FrameAnimWidget(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer)
    , m_label(new QLabel(this))
{
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, &FrameAnimWidget::step);
}

// The timer has no parent, so it is stopped and deleted here.
FrameAnimWidget::~FrameAnimWidget()
{
    m_timer->stop();
    delete m_timer;
}

void FrameAnimWidget::setAnimation(const QString &pattern, int frameCount, int fps)
{
    m_pattern = pattern;
    // A negative count becomes 0, which makes step() do nothing, so the picture stays still.
    m_frameCount = quint32(qMax(frameCount, 0));
    // A rate of zero or less would divide by zero; keep the current pace.
    if (fps > 0)
        m_interval = qMax(1, int(1000u / unsigned(fps)));
    // Applied even when fps was rejected, so the timer always matches m_interval; for example, 30
    // fps gives 1000 / 30 = 33 ms.
    m_timer->setInterval(m_interval);
}

void FrameAnimWidget::start()
{
    // Every start plays from the first frame again.
    m_currentFrame = 0;
    m_timer->start();
}

void FrameAnimWidget::stop()
{
    m_timer->stop();
}

void FrameAnimWidget::setText(const QString &text)
{
    m_label->setText(text);
    m_label->adjustSize();
}

void FrameAnimWidget::setVisible(bool visible)
{
    // Inside a hidden page the animation waits for the page's showEvent.
    if (visible && (!parentWidget() || parentWidget()->isVisible()))
        start();
    else
        stop();
    // The base call comes after the timer is settled, so its show and hide events find the timer
    // in its final state.
    QWidget::setVisible(visible);
}

void FrameAnimWidget::showEvent(QShowEvent *event)
{
    // setVisible may already have started the timer; checking first keeps the current frame
    // instead of jumping back to 0.
    if (!m_timer->isActive())
        start();
    QWidget::showEvent(event);
}

void FrameAnimWidget::hideEvent(QHideEvent *event)
{
    stop();
    QWidget::hideEvent(event);
}

void FrameAnimWidget::step()
{
    if (m_frameCount == 0)
        return;
    // Wraps around: with 12 frames, frame 11 is followed by 0.
    m_currentFrame = (m_currentFrame + 1) % m_frameCount;
    update();
}

QString FrameAnimWidget::framePath(quint32 frame) const
{
    // An empty pattern gives a null path, so no picture loads; otherwise "%1" takes the frame
    // number, for example "busy_%1.png" with 3 gives "busy_3.png".
    return m_pattern.isEmpty() ? QString() : m_pattern.arg(frame);
}

void FrameAnimWidget::paintEvent(QPaintEvent *event)
{
    const QPixmap frame = HiDpiPixmap::load(framePath(m_currentFrame));
    if (!frame.isNull()) {
        // Sizes are in logical pixels: a 64×64 "@2x" frame with ratio 2 is laid out as 32×32.
        const QSize size = frame.size() / frame.devicePixelRatio();
        QPainter painter(this);
        painter.drawPixmap(
            QRect((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()), frame);
    }
    QWidget::paintEvent(event);
}

void FrameAnimWidget::resizeEvent(QResizeEvent *event)
{
    // The first frame stands in for the height of every frame when placing the text.
    const QPixmap first = HiDpiPixmap::load(framePath(0));
    const QSize size = event->size();
    const int frameHeight = qRound(first.height() / first.devicePixelRatio());
    // The label's centre sits on the lower edge of the centred frame, 5 pixels lower. Example:
    // height 200, frame 32 and label 20 give (200 + 32 − 20) / 2 + 5 = 111.
    m_label->move((size.width() - m_label->width()) / 2, (size.height() + frameHeight - m_label->height()) / 2 + 5);
    QWidget::resizeEvent(event);
}
