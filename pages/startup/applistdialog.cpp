// SPDX-License-Identifier: GPL-3.0-or-later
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
    // Polished once with the form's own sheet first: otherwise Qt keeps that
    // sheet's rules for the children beside the application's sheet, and the
    // list stays white in the dark theme.
    ensurePolished();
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

    // Enter on a row chooses it as a click does.
    connect(m_ui->appListWidget, &QListWidget::itemClicked, this, &AppListDialog::choose);
    connect(m_ui->appListWidget, &QListWidget::itemActivated, this, &AppListDialog::choose);
    connect(m_ui->closeBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->txtAppSearch, &QLineEdit::textChanged, this, &AppListDialog::filter);
}

AppListDialog::~AppListDialog() = default;

void AppListDialog::fill(const AppInfoList &apps)
{
    for (const AppInfo &app : apps) {
        if (excludedNames().contains(app.name))
            continue;
        // An application without a usable icon gets the placeholder, so that
        // every name starts at the same place.
        QIcon icon = EntryIcon::fromText(app.icon);
        if (icon.isNull())
            icon = QIcon(QStringLiteral(":/resources/app.png"));
        auto *item = new QListWidgetItem(icon, app.name);
        item->setData(Qt::UserRole, app.path);
        m_ui->appListWidget->addItem(item);
    }
    m_ui->appListWidget->sortItems(Qt::DescendingOrder);
    m_ui->appListWidget->setSpacing(2);
    // The user may have typed while the launcher was answering.
    m_filled = true;
    filter(m_ui->txtAppSearch->text());
}

// Keeps the rows whose name contains the text, in their order; with no such
// row the empty view shows.
void AppListDialog::filter(const QString &text)
{
    QListWidget *list = m_ui->appListWidget;
    int shown = 0;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        const bool match = item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!match);
        shown += match ? 1 : 0;
    }
    // Until the launcher has answered neither the list nor the empty view shows.
    if (!m_filled)
        return;
    list->setVisible(shown != 0);
    m_ui->emptyView->setVisible(shown == 0);
}

// A click may also activate the row; the first of the two chooses.
void AppListDialog::choose(QListWidgetItem *item)
{
    if (!isVisible())
        return;
    emit onAddStartupApp(item->data(Qt::UserRole).toString());
    close();
}

// Shown beside the main window without being modal; it takes the keyboard at
// once, so that typing searches and Esc closes it.
void AppListDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    activateWindow();
    raise();
    m_ui->txtAppSearch->setFocus(Qt::ActiveWindowFocusReason);
}
