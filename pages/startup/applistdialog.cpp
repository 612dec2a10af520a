// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/startup/applistdialog.h"

#include "ui_applistdialog.h"

#include "app/services/stylemanager.h"
#include "core/autostart/appinfo.h"
#include "core/system/logging.h"
#include "core/packages/applicationdirectory.h"
#include "pages/startup/entryicon.h"
#include "pages/startup/iconthemeindex.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QtConcurrent>

#include <algorithm>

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

// One turn of the event loop adds at most this many rows, or rows for at
// most this long, as the Clean page fills its tree.
constexpr int rowsPerSlice = 500;
constexpr qint64 sliceMs = 8;

// Errors that mean no launcher runs here, rather than one that failed.
bool launcherMissing(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QDBusError::ErrorType error = QDBusError(reply).type();
    return error == QDBusError::ServiceUnknown || error == QDBusError::Disconnected
           || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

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
    m_ui->appListWidget->setSpacing(2);
    // Every row is an icon and one line: the layout measures one row, not
    // thousands, each time rows are added.
    m_ui->appListWidget->setUniformItemSizes(true);
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, &AppListDialog::fillSlice);

    // Asked without waiting: a launcher that hangs leaves the dialog usable,
    // and the empty view shows once the time-out has passed.
    AppInfo::registerMetaTypes();
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("com.deepin.dde.daemon.Launcher"), QStringLiteral("/com/deepin/dde/daemon/Launcher"),
        QStringLiteral("com.deepin.dde.daemon.Launcher"), QStringLiteral("GetAllItemInfos"));
    auto *reply = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, launcherTimeoutMs), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        onLauncherReply(watcher->reply());
    });

    // Enter on a row chooses it as a click does.
    connect(m_ui->appListWidget, &QListWidget::itemClicked, this, &AppListDialog::choose);
    connect(m_ui->appListWidget, &QListWidget::itemActivated, this, &AppListDialog::choose);
    connect(m_ui->closeBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->txtAppSearch, &QLineEdit::textChanged, this, &AppListDialog::filter);
}

AppListDialog::~AppListDialog() = default;

void AppListDialog::onLauncherReply(const QDBusMessage &reply)
{
    // The icon theme's folders are listed on the worker too.
    const QString theme = QIcon::themeName();
    if (!launcherMissing(reply)) {
        prepareInBackground(
            [reply, theme] {
                IconThemeIndex::refresh(theme);
                return prepare(AppInfo::listFromReply(reply), QStringLiteral("launcher"));
            },
            true);
        return;
    }
    // A plain desktop: the applications of the XDG folders, as the menu
    // shows them, in the language the window speaks.
    const QString language = ApplicationDirectory::uiLanguage();
    prepareInBackground(
        [language, theme] {
            IconThemeIndex::refresh(theme);
            AppInfoList apps;
            const ApplicationEntryList entries = ApplicationDirectory::visibleEntries(language);
            for (const ApplicationEntry &entry : entries) {
                AppInfo app;
                app.path = entry.path;
                app.name = entry.name;
                app.id = entry.id;
                app.icon = entry.iconName;
                apps.append(app);
            }
            return prepare(apps, QStringLiteral("applications folders"));
        },
        false);
}

void AppListDialog::prepareInBackground(std::function<Rows()> job, bool fromLauncher)
{
    m_fromLauncher = fromLauncher;
    auto *watcher = new QFutureWatcher<Rows>(this);
    connect(watcher, &QFutureWatcher<Rows>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_rows = watcher->result();
        m_nextRow = 0;
        fillSlice();
    });
    watcher->setFuture(QtConcurrent::run(std::move(job)));
}

// On a worker thread: the rows to show, in the order the list shows them.
AppListDialog::Rows AppListDialog::prepare(const AppInfoList &apps, const QString &source)
{
    Rows rows;
    rows.reserve(apps.size());
    for (const AppInfo &app : apps) {
        if (!excludedNames().contains(app.name))
            rows.append({app.name, app.path, app.icon});
    }
    // Descending, as QListWidget::sortItems() orders its texts.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return b.name.localeAwareCompare(a.name) < 0; });
    if (rows.size() > maxRows) {
        qCWarning(lcAutostart).noquote() << QStringLiteral("The %1 listed %2 applications; the first %3 are shown")
                                                .arg(source)
                                                .arg(rows.size())
                                                .arg(maxRows);
        rows.resize(maxRows);
    }
    return rows;
}

void AppListDialog::fillSlice()
{
    QListWidget *list = m_ui->appListWidget;
    const QString search = m_ui->txtAppSearch->text();
    QElapsedTimer clock;
    clock.start();
    for (int added = 0; m_nextRow < m_rows.size() && added < rowsPerSlice && clock.elapsed() < sliceMs; ++added) {
        const Row &row = m_rows.at(m_nextRow++);
        auto *item = new QListWidgetItem(iconFor(row.icon), row.name);
        item->setData(Qt::UserRole, row.path);
        list->addItem(item);
        item->setHidden(!row.name.contains(search, Qt::CaseInsensitive));
    }
    if (m_nextRow < m_rows.size()) {
        m_fillTimer.start();
        // The first rows show while the rest are added.
        if (!list->isVisible() && list->count() > 0)
            filter(search);
        return;
    }
    m_fillTimer.stop();
    m_rows = Rows();
    m_icons.clear();
    m_filled = true;
    if (list->count() == 0 && !m_fromLauncher)
        m_ui->label->setText(tr("启动器服务未运行，应用程序文件夹中也没有找到应用"));
    // The user may have typed while the list was filled.
    filter(search);
}

// An application without a usable icon gets the placeholder, so that every
// name starts at the same place; all such rows share one icon.
QIcon AppListDialog::iconFor(const QString &text)
{
    if (text.isEmpty())
        return EntryIcon::placeholder();
    auto found = m_icons.constFind(text);
    if (found != m_icons.constEnd())
        return found.value();
    QIcon icon = EntryIcon::fromText(text);
    if (icon.isNull())
        icon = EntryIcon::placeholder();
    m_icons.insert(text, icon);
    return icon;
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
    // Until the first rows are in neither the list nor the empty view shows.
    if (!m_filled && list->count() == 0)
        return;
    list->setVisible(shown != 0 || !m_filled);
    m_ui->emptyView->setVisible(shown == 0 && m_filled);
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
