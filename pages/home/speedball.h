// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <memory>

class MemoryInfo;
class NetworkInfo;
class QTimer;

namespace Ui {
class SpeedBall;
}

// The small frameless window on the desktop: memory use and the network's
// upload and download of the last second, refreshed every second. Dragged
// with the left button; a left double click brings back the main window.
class SpeedBall : public QWidget
{
    Q_OBJECT
public:
    explicit SpeedBall(QWidget *parent = nullptr);
    // For tests: readers on fixture files.
    SpeedBall(std::unique_ptr<MemoryInfo> memory, std::unique_ptr<NetworkInfo> network, QWidget *parent = nullptr);
    ~SpeedBall() override;

    // One refresh; the timer calls it every second.
    void tick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void loadBackground();
    static QString rateText(qint64 previous, qint64 current);

    std::unique_ptr<Ui::SpeedBall> m_ui;
    QPixmap m_background;
    int m_lastX = 0;
    int m_lastY = 0;
    QTimer *m_timer;
    std::unique_ptr<NetworkInfo> m_network;
    std::unique_ptr<MemoryInfo> m_memory;
    qint64 m_previousRx = 0;
    qint64 m_previousTx = 0;
};
