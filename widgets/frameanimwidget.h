// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// A busy indicator: a numbered series of pictures played in a loop while the
// widget is visible, centred, with a line of text beneath.
class FrameAnimWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FrameAnimWidget(QWidget *parent = nullptr);
    ~FrameAnimWidget() override;

    // pattern holds one "%1" for the frame number, 0 to frameCount - 1.
    void setAnimation(const QString &pattern, int frameCount, int fps);
    void start();
    void stop();
    void setText(const QString &text);

    quint32 currentFrame() const { return m_currentFrame; }
    QLabel *label() const { return m_label; }

    void setVisible(bool visible) override;

protected:
    // Also follow the visibility of the page around us: a page left while
    // busy must not keep a 30 fps timer running behind the user's back.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void step();
    QString framePath(quint32 frame) const;

    QString m_pattern;
    quint32 m_frameCount = 0;
    quint32 m_currentFrame = 0;
    int m_interval = 16;
    QTimer *m_timer;
    QLabel *m_label;
};
