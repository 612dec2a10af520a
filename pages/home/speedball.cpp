// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/home/speedball.h"

#include "ui_speedball.h"

// A double click brings back the main window, reached through Application:
// the one place where a page includes the shell above it.
#include "app/shell/application.h"
#include "app/shell/mainwindow.h"
#include "app/services/stylemanager.h"
#include "core/system/memoryinfo.h"
#include "core/system/networkinfo.h"
#include "core/system/sizeformat.h"
#include "widgets/hidpipixmap.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

SpeedBall::SpeedBall(QWidget *parent)
    : SpeedBall(std::make_unique<MemoryInfo>(), std::make_unique<NetworkInfo>(), parent)
{
}

SpeedBall::SpeedBall(std::unique_ptr<MemoryInfo> memory, std::unique_ptr<NetworkInfo> network, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::SpeedBall>())
    , m_timer(new QTimer)
    , m_network(std::move(network))
    , m_memory(std::move(memory))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_X11NetWmWindowTypeDropDownMenu, true);

    loadBackground();
    // The speed figures sit on the capsule, whose colour follows the theme.
    StyleManager *style = StyleManager::instance();
    style->followTheme(m_ui->networkUpDisplay);
    style->followTheme(m_ui->networkDownDisplay);
    connect(style, &StyleManager::themeChanged, this, [this] {
        loadBackground();
        update();
    });

    if (const QScreen *screen = this->screen())
        move(int(screen->size().width() * 0.8), int(screen->size().height() * 0.8));

    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SpeedBall::tick);
    m_timer->start();
}

// The theme's picture, drawn at half its size. Both themes' pictures share
// one silhouette, so the window's shape does not change with the theme.
// On a scaled screen the picture keeps its pixel ratio; the window's mask is
// in device-independent pixels.
void SpeedBall::loadBackground()
{
    const QPixmap picture = HiDpiPixmap::load(StyleManager::instance()->value(QStringLiteral("@imgBall")));
    const qreal ratio = picture.devicePixelRatio();
    m_background = picture.scaled(picture.width() / 2, picture.height() / 2, Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
    m_background.setDevicePixelRatio(ratio);
    setFixedSize(m_background.size() / ratio);
    if (!m_background.isNull())
        setMask(QTransform::fromScale(1 / ratio, 1 / ratio).map(QRegion(m_background.mask())));
}

SpeedBall::~SpeedBall()
{
    m_timer->stop();
    delete m_timer;
}

// Bytes moved since the last tick. A counter that went backwards (the
// interface was reset) shows nothing rather than a huge number.
QString SpeedBall::rateText(qint64 previous, qint64 current)
{
    if (current < previous)
        return QStringLiteral("0B");
    return SizeFormat::formatSizeShort(quint64(current - previous));
}

void SpeedBall::tick()
{
    m_memory->update();
    const quint64 total = m_memory->memTotal();
    // No total (unreadable figures) shows 0 rather than dividing by zero.
    const int percent = total == 0 ? 0 : int(float(m_memory->memUsed()) / float(total) * 100.0f);
    m_ui->memoryDisplay->setText(QStringLiteral("%1").arg(percent));

    const qint64 rx = m_network->rxBytes();
    const qint64 tx = m_network->txBytes();
    QString up = QStringLiteral("0B");
    QString down = QStringLiteral("0B");
    if (m_previousRx != 0 && m_previousTx != 0) {
        up = rateText(m_previousTx, tx);
        down = rateText(m_previousRx, rx);
    }
    m_previousRx = rx;
    m_previousTx = tx;
    m_ui->networkUpDisplay->setText(up);
    m_ui->networkDownDisplay->setText(down);
}

void SpeedBall::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.drawPixmap(rect(), m_background);
}

void SpeedBall::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton) {
        m_lastX = event->globalPos().x();
        m_lastY = event->globalPos().y();
    }
}

void SpeedBall::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() != Qt::LeftButton)
        return;
    const QPoint global = event->globalPos();
    move(pos() + QPoint(global.x() - m_lastX, global.y() - m_lastY));
    m_lastX = global.x();
    m_lastY = global.y();
}

void SpeedBall::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->buttons() != Qt::LeftButton)
        return;
    if (auto *app = qobject_cast<Application *>(QCoreApplication::instance())) {
        if (MainWindow *window = app->mainWindow())
            window->showEx();
    }
}
