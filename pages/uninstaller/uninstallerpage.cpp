// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/uninstaller/uninstallerpage.h"

#include "ui_uninstallerpage.h"

#include "app/signalmapper.h"
#include "core/appstoreservice.h"
#include "core/toolcenter.h"
#include "pages/startup/entryicon.h"
#include "widgets/plaintooltip.h"

#include <DDialog>

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent>

namespace {

// Pause between two looks at the daemon's job list: following a removal must
// not spin a core or flood the daemon that is doing the work.
constexpr int jobPollIntervalMs = 200;

void addShadow(QWidget *widget)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(15);
    shadow->setColor(QColor(0, 0, 0, 10));
    shadow->setOffset(0, 0);
    widget->setGraphicsEffect(shadow);
}

int checkedRows(const QListWidget *list)
{
    int count = 0;
    for (int i = 0; i < list->count(); ++i)
        count += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return count;
}

// The rows the search leaves visible; without a search, every row.
int visibleRows(const QListWidget *list)
{
    int count = 0;
    for (int i = 0; i < list->count(); ++i)
        count += list->item(i)->isHidden() ? 0 : 1;
    return count;
}

} // namespace

UninstallerPage::UninstallerPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::UninstallerPage>())
    , m_appStore(new AppStoreService(this))
    , m_toolCenter(ToolCenter::instance())
{
    m_ui->setupUi(this);

    m_ui->loadingWidget->setAnimation(QStringLiteral(":/anim/c/%1.png"), 23, 30);
    m_ui->loadingWidget->setText(tr("应用卸载操作中,请稍等片刻..."));
    m_ui->loadingWidget->hide();

    m_ui->stackedWidget->setCurrentIndex(1);
    m_ui->btnSnapPackages->setChecked(true);

    m_ui->btnUninstall->setProperty("class", QStringLiteral("actionButton"));
    addShadow(m_ui->txtPackageSearch);
    addShadow(m_ui->btnSnapPackages);
    addShadow(m_ui->btnSystemPackages);
    m_ui->listWidgetSnapPackages->installEventFilter(this);
    m_ui->listWidgetPackages->installEventFilter(this);

    loadInBackground();

    connect(m_appStore, &AppStoreService::installedListed, this, &UninstallerPage::fillSnapPackages);
    connect(SignalMapper::instance(), &SignalMapper::sigUninstallStarted, this, &UninstallerPage::uninstallStarted);
    connect(SignalMapper::instance(), &SignalMapper::sigUninstallFinished, this, &UninstallerPage::onUninstallFinished);
}

UninstallerPage::~UninstallerPage()
{
    m_stopping = true;
    m_run.waitForFinished();
    m_firstLoad.waitForFinished();
}

// The first lists come from a package manager run and a daemon call; fetch
// them on the pool so that the window does not wait for them to appear.
void UninstallerPage::loadInBackground()
{
    uninstallStarted();
    AppStoreService *appStore = m_appStore;
    ToolCenter *tools = m_toolCenter;
    m_firstLoad = QtConcurrent::run([appStore, tools] {
        return Lists{tools->installedPackages(), appStore->listInstalled()};
    });
    auto *watcher = new QFutureWatcher<Lists>(this);
    connect(watcher, &QFutureWatcher<Lists>::finished, this, [this, watcher] {
        const Lists lists = watcher->result();
        watcher->deleteLater();
        fillPackages(lists.packages);
        fillSnapPackages(lists.apps);
        updateUninstallButton();
    });
    watcher->setFuture(m_firstLoad);
}

void UninstallerPage::uninstallStarted()
{
    m_ui->listWidgetPackages->setEnabled(false);
    m_ui->listWidgetSnapPackages->setEnabled(false);
    m_ui->txtPackageSearch->setEnabled(false);
    m_ui->loadingWidget->show();
    m_ui->stackedWidget->hide();
    m_ui->btnUninstall->hide();
}

void UninstallerPage::onActiveUI()
{
    if (m_firstLoad.isRunning())
        return;
    if (m_ui->listWidgetSnapPackages->count() == 0)
        loadSnapPackages();
}

void UninstallerPage::setAppCount()
{
    // The captions and the empty views follow the search.
    const int packages = visibleRows(m_ui->listWidgetPackages);
    m_ui->btnSystemPackages->setText(tr("所有程序 (%1)").arg(packages));
    m_ui->emptySystem->setVisible(packages == 0);
    m_ui->listWidgetPackages->setVisible(packages != 0);
    m_ui->btnSystemPackages->hide();

    const int apps = visibleRows(m_ui->listWidgetSnapPackages);
    m_ui->btnSnapPackages->setText(tr("本机应用 (%1)").arg(apps));
    m_ui->emptySnap->setVisible(apps == 0);
    m_ui->listWidgetSnapPackages->setVisible(apps != 0);

    updateUninstallButton();
}

void UninstallerPage::updateUninstallButton()
{
    m_ui->btnUninstall->show();
    const int ticked = checkedRows(m_ui->listWidgetSnapPackages) + checkedRows(m_ui->listWidgetPackages);
    if (ticked == 0) {
        m_ui->btnUninstall->setText(tr("立即卸载"));
        m_ui->btnUninstall->setEnabled(false);
    } else {
        m_ui->btnUninstall->setText(tr("立即卸载 (%1)").arg(ticked));
        m_ui->btnUninstall->setEnabled(true);
    }
}

void UninstallerPage::on_txtPackageSearch_textChanged(const QString &val)
{
    QListWidget *list = m_ui->stackedWidget->currentIndex() == 0 ? m_ui->listWidgetPackages
                                                                 : m_ui->listWidgetSnapPackages;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setHidden(true);
    const QList<QListWidgetItem *> matches = list->findItems(val, Qt::MatchContains);
    for (QListWidgetItem *item : matches)
        item->setHidden(false);
    setAppCount();
}

QStringList UninstallerPage::getSelectedPackages()
{
    QStringList names;
    for (int i = 0; i < m_ui->listWidgetPackages->count(); ++i) {
        const QListWidgetItem *item = m_ui->listWidgetPackages->item(i);
        if (item->checkState() == Qt::Checked)
            names.append(item->text().trimmed());
    }
    return names;
}

InstalledAppInfoList UninstallerPage::getSelectedSnapPackages()
{
    InstalledAppInfoList apps;
    for (int i = 0; i < m_ui->listWidgetSnapPackages->count(); ++i) {
        const QListWidgetItem *item = m_ui->listWidgetSnapPackages->item(i);
        if (item->checkState() == Qt::Checked)
            apps.append(item->data(AppInfoRole).value<InstalledAppInfo>());
    }
    return apps;
}

void UninstallerPage::on_btnUninstall_clicked()
{
    const QStringList packages = getSelectedPackages();
    const InstalledAppInfoList apps = getSelectedSnapPackages();
    if (packages.isEmpty() && apps.isEmpty())
        return;
    QStringList names = packages;
    for (const InstalledAppInfo &app : apps)
        names.append(app.displayName.isEmpty() ? app.name : app.displayName);
    if (!confirmRemoval(names))
        return;
    m_run = QtConcurrent::run([this, packages, apps] { runRemoval(packages, apps); });
}

// The names are shown as plain text: an application may call itself
// anything, markup included. (DDialog's own message label stays in automatic
// text format whatever setTextFormat asks, so they get a label of their own.)
// A long selection is cut short after a screenful.
bool UninstallerPage::confirmRemoval(const QStringList &names)
{
    constexpr int maxLines = 10;
    QStringList lines = names;
    if (lines.size() > maxLines) {
        const int rest = lines.size() - (maxLines - 1);
        lines = lines.mid(0, maxLines - 1);
        lines.append(tr("以及另外%n个应用", nullptr, rest));
    }
    Dtk::Widget::DDialog dialog(this);
    dialog.setObjectName(QStringLiteral("confirmUninstall"));
    dialog.setIcon(QIcon(QStringLiteral(":/imgs/app.png")));
    dialog.setTitle(tr("确定要卸载以下应用吗？"));
    auto *list = new QLabel(lines.join(QLatin1Char('\n')));
    list->setObjectName(QStringLiteral("confirmUninstallNames"));
    list->setTextFormat(Qt::PlainText);
    list->setWordWrap(true);
    list->setAlignment(Qt::AlignCenter);
    dialog.addContent(list);
    // Enter keeps the applications: removing takes a deliberate click.
    dialog.addButton(tr("取消"), true);
    const int remove = dialog.addButton(tr("卸载"), false, Dtk::Widget::DDialog::ButtonWarning);
    return dialog.exec() == remove;
}

// Worker thread: touches no widget, reports through SignalMapper.
void UninstallerPage::runRemoval(const QStringList &packages, const InstalledAppInfoList &apps)
{
    SignalMapper *mapper = SignalMapper::instance();
    emit mapper->sigUninstallStarted();
    bool success = false;
    if (!packages.isEmpty())
        success = m_toolCenter->removePackages(packages);
    if (!apps.isEmpty()) {
        QStringList jobs;
        for (const InstalledAppInfo &app : apps)
            jobs.append(m_appStore->remove(app));
        while (!m_stopping && m_appStore->hasRunningJob(jobs)) {
            for (int slept = 0; slept < jobPollIntervalMs && !m_stopping; slept += 50)
                QThread::msleep(50);
        }
        success = true;
    }
    emit mapper->sigUninstallFinished(success);
}

QListWidgetItem *UninstallerPage::addRow(QListWidget *list, const QString &name)
{
    auto *item = new QListWidgetItem(m_packageIcon, QStringLiteral("  %1").arg(name));
    // The list elides long names in the middle; the tool tip has them whole.
    item->setToolTip(PlainToolTip::text(name));
    item->setData(Qt::CheckStateRole, Qt::Unchecked);
    item->setData(LastCheckStateRole, 0);
    list->addItem(item);
    return item;
}

void UninstallerPage::loadPackages()
{
    uninstallStarted();
    fillPackages(m_toolCenter->installedPackages());
}

void UninstallerPage::fillPackages(const QStringList &names)
{
    m_ui->listWidgetPackages->clear();
    for (const QString &name : names)
        addRow(m_ui->listWidgetPackages, name);
    setAppCount();
    m_ui->listWidgetPackages->setEnabled(true);
    m_ui->txtPackageSearch->setEnabled(true);
    m_ui->txtPackageSearch->clear();
    m_ui->loadingWidget->hide();
    m_ui->stackedWidget->show();
}

// The list arrives through installedListed: the GUI thread never waits for
// the daemon.
void UninstallerPage::loadSnapPackages()
{
    m_appStore->requestInstalled();
}

void UninstallerPage::fillSnapPackages(InstalledAppInfoList apps)
{
    m_ui->listWidgetSnapPackages->clear();
    for (InstalledAppInfo &app : apps) {
        app.loadDesktopInfo();
        QListWidgetItem *item = addRow(m_ui->listWidgetSnapPackages, app.displayName);
        // Without an icon of its own (none named, or a file that is missing or
        // no image) a row gets the placeholder, so that the names stay in one
        // column.
        const QIcon icon = EntryIcon::fromText(app.iconName);
        item->setIcon(icon.isNull() ? m_placeholderIcon : icon);
        item->setData(AppInfoRole, QVariant::fromValue(app));
    }
    setAppCount();
    m_ui->listWidgetSnapPackages->setEnabled(true);
    m_ui->txtPackageSearch->setEnabled(true);
    m_ui->txtPackageSearch->clear();
    m_ui->btnUninstall->setEnabled(true);
}

void UninstallerPage::on_btnSystemPackages_clicked()
{
    m_ui->stackedWidget->setCurrentIndex(0);
}

void UninstallerPage::on_btnSnapPackages_clicked()
{
    m_ui->stackedWidget->setCurrentIndex(1);
}

void UninstallerPage::toggleRow(QListWidgetItem *item)
{
    const int state = item->data(Qt::CheckStateRole).toInt();
    // A click on the row's text leaves the box as it was; a click on the box
    // has already toggled it.
    if (state == item->data(LastCheckStateRole).toInt())
        item->setCheckState(state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    item->setData(LastCheckStateRole, item->data(Qt::CheckStateRole).toInt());
    updateUninstallButton();
}

// Space ticks the current row as a click on its text does, so that the
// button's count follows it.
bool UninstallerPage::eventFilter(QObject *watched, QEvent *event)
{
    auto *list = qobject_cast<QListWidget *>(watched);
    if (list && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        QListWidgetItem *item = list->currentItem();
        if (item && !item->isHidden())
            toggleRow(item);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void UninstallerPage::on_listWidgetSnapPackages_itemClicked(QListWidgetItem *item)
{
    toggleRow(item);
}

void UninstallerPage::on_listWidgetPackages_itemClicked(QListWidgetItem *item)
{
    toggleRow(item);
}

void UninstallerPage::onUninstallFinished(bool success)
{
    if (success) {
        loadPackages();
        loadSnapPackages();
    } else {
        // Nothing was removed (no supported package manager): leave the busy
        // view instead of keeping the user waiting on it.
        m_ui->listWidgetPackages->setEnabled(true);
        m_ui->listWidgetSnapPackages->setEnabled(true);
        m_ui->txtPackageSearch->setEnabled(true);
        m_ui->loadingWidget->hide();
        m_ui->stackedWidget->show();
    }
    updateUninstallButton();
}
