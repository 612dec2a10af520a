#include "pages/startup/applistdialog.h"

#include "ui_applistdialog.h"

#include "app/stylemanager.h"
#include "core/appinfo.h"
#include "pages/startup/entryicon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Desktop items that are places rather than applications.
const QStringList &excludedNames()
{
    static const QStringList names{QStringLiteral("回收站"), QStringLiteral("我的电脑")};
    return names;
}

// The launcher answers in well under a second; past this the list stays
// empty rather than keep the user waiting.
constexpr int launcherTimeoutMs = 2000;

} // namespace

AppListDialog::AppListDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AppListDialog>())
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(380, 512);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    setStyleSheet(StyleManager::instance()->styleSheet());
    m_ui->appListWidget->hide();
    m_ui->emptyView->hide();

    // Asked without waiting: a launcher that hangs leaves the dialog usable,
    // and the empty view shows once the time-out has passed.
    AppInfo::registerMetaTypes();
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("com.deepin.dde.daemon.Launcher"), QStringLiteral("/com/deepin/dde/daemon/Launcher"),
        QStringLiteral("com.deepin.dde.daemon.Launcher"), QStringLiteral("GetAllItemInfos"));
    auto *reply = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, launcherTimeoutMs), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        fill(AppInfo::listFromReply(watcher->reply()));
    });

    connect(m_ui->appListWidget, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        emit onAddStartupApp(item->data(Qt::UserRole).toString());
        close();
    });
    connect(m_ui->closeBtn, &QPushButton::clicked, this, &QDialog::close);
}

AppListDialog::~AppListDialog() = default;

void AppListDialog::fill(const AppInfoList &apps)
{
    for (const AppInfo &app : apps) {
        if (excludedNames().contains(app.name))
            continue;
        auto *item = new QListWidgetItem(EntryIcon::fromText(app.icon), app.name);
        item->setData(Qt::UserRole, app.path);
        m_ui->appListWidget->addItem(item);
    }
    m_ui->appListWidget->sortItems(Qt::DescendingOrder);
    m_ui->appListWidget->setSpacing(2);

    const bool empty = m_ui->appListWidget->count() == 0;
    m_ui->appListWidget->setVisible(!empty);
    m_ui->emptyView->setVisible(empty);
}
