// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/uninstaller/uninstallerpage.h"

#include "ui_uninstallerpage.h"

#include "app/services/signalmapper.h"
#include "core/system/logging.h"
#include "core/packages/unavailablebackend.h"
#include "core/system/sizeformat.h"
#include "pages/startup/entryicon.h"
#include "widgets/plaintooltip.h"

#include <DDialog>

#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace {

// Rows are added in slices of at most this long, so that a long list never
// holds the window (icons are looked up as rows are added).
constexpr int rowSliceMs = 15;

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

bool matchesSearch(const QString &name, const QString &search)
{
    return search.isEmpty() || name.contains(search, Qt::CaseInsensitive);
}

// An icon smaller than the list's icon size is centred on a clear square of
// that size: the list gives a small icon less room, and the row's name would
// start left of the others'.
QIcon fittedIcon(const QIcon &icon, const QSize &size, qreal ratio)
{
    if (!size.isValid() || icon.actualSize(size) == size)
        return icon;
    const QPixmap picture = icon.pixmap(size);
    QPixmap canvas(size * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const QSizeF drawn = QSizeF(picture.size()) / picture.devicePixelRatio();
    painter.drawPixmap(QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn),
                       picture, QRectF(picture.rect()));
    painter.end();
    return QIcon(canvas);
}

QString sizeText(quint64 bytes)
{
    return bytes == 0 ? UninstallerPage::tr("大小未知") : SizeFormat::formatSize(bytes);
}

} // namespace

UninstallerPage::UninstallerPage(QWidget *parent)
    : UninstallerPage(&PackageBackend::chooseForApplications, &PackageBackend::chooseForPackages, parent)
{
}

UninstallerPage::UninstallerPage(BackendFactory applications, BackendFactory packages, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::UninstallerPage>())
{
    qRegisterMetaType<RemovableAppList>("RemovableAppList");
    qRegisterMetaType<RemovalPlan>("RemovalPlan");
    qRegisterMetaType<PackageError>("PackageError");
    m_ui->setupUi(this);
    // Rows may come before the page is first shown; their icons are fitted
    // to the size the style sheet gives the list.
    m_ui->listWidgetSnapPackages->ensurePolished();

    m_ui->loadingWidget->setAnimation(QStringLiteral(":/anim/c/%1.png"), 23, 30);
    m_ui->loadingWidget->setText(tr("应用卸载操作中,请稍等片刻..."));
    m_ui->loadingWidget->hide();
    m_ui->removalPanel->hide();
    m_ui->lblUninstallError->hide();

    m_ui->stackedWidget->setCurrentIndex(1);
    m_ui->btnSnapPackages->setChecked(true);

    m_ui->btnUninstall->setProperty("class", QStringLiteral("actionButton"));
    addShadow(m_ui->txtPackageSearch);
    addShadow(m_ui->btnSnapPackages);
    addShadow(m_ui->btnSystemPackages);
    m_ui->listWidgetSnapPackages->installEventFilter(this);
    m_ui->listWidgetPackages->installEventFilter(this);

    m_rowFeeder.setInterval(0);
    connect(&m_rowFeeder, &QTimer::timeout, this, &UninstallerPage::addPendingRows);

    m_apps.choose = std::move(applications);
    m_apps.list = m_ui->listWidgetSnapPackages;
    m_apps.empty = m_ui->emptySnap;
    m_apps.emptyText = m_ui->emptySnapText;
    m_packages.choose = std::move(packages);
    m_packages.list = m_ui->listWidgetPackages;
    m_packages.empty = m_ui->emptySystem;
    m_packages.emptyText = m_ui->emptySystemText;
    m_packages.applications = false;
    setUpSource(&m_apps);
    setUpSource(&m_packages);

    loadPackages();
    loadSnapPackages();
}

UninstallerPage::~UninstallerPage() = default;

void UninstallerPage::setUpSource(Source *source)
{
    dropBackend(source);
    source->backend = source->choose ? source->choose() : nullptr;
    if (source->backend)
        connectBackend(source);
}

// The old backend may be inside one of its own signals, and may still have
// answers on their way: it goes later, and nothing it says reaches the page.
void UninstallerPage::dropBackend(Source *source)
{
    if (!source->backend)
        return;
    source->backend->disconnect(this);
    source->backend.release()->deleteLater();
}

void UninstallerPage::connectBackend(Source *source)
{
    PackageBackend *backend = source->backend.get();
    connect(backend, &PackageBackend::applicationsFound, this, [this, source](const RemovableAppList &apps) {
        source->pending += apps;
        m_rowFeeder.start();
    });
    connect(backend, &PackageBackend::listFinished, this, [this, source] {
        source->listing = false;
        addPendingRows();
    });
    connect(backend, &PackageBackend::simulated, this,
            [this, source](const RemovalPlan &plan) { onSimulated(source, plan); });
    connect(backend, &PackageBackend::progressChanged, this,
            [this, source](int percent, const QString &status) { onProgress(source, percent, status); });
    connect(backend, &PackageBackend::cancellableChanged, this, [this](bool cancellable) {
        m_ui->btnCancelRemoval->setEnabled(m_phase == Phase::Removing && cancellable);
    });
    connect(backend, &PackageBackend::removed, this, [this, source] { onRemoved(source); });
    connect(backend, &PackageBackend::failed, this,
            [this, source](PackageError error, const QString &message) { onFailed(source, error, message); });
}

// Lists again from the start; the old rows go at once, so that nothing stale
// can be ticked while the new ones come in.
void UninstallerPage::load(Source *source)
{
    source->list->clear();
    source->pending.clear();
    source->problem.clear();
    // A service that was missing, or that left, may have come since.
    if ((!source->backend || source->backend->kind() == PackageBackend::Kind::None) && source->choose)
        setUpSource(source);
    if (!source->backend) {
        showProblem(source, PackageError::NoService, UnavailableBackend::messageText());
        return;
    }
    source->listing = true;
    source->backend->list();
    setAppCount();
}

void UninstallerPage::loadPackages()
{
    load(&m_packages);
}

void UninstallerPage::loadSnapPackages()
{
    load(&m_apps);
}

void UninstallerPage::showProblem(Source *source, PackageError error, const QString &message)
{
    source->listing = false;
    source->pending.clear();
    source->list->clear();
    source->problem = message.isEmpty() ? tr("无法读取应用列表。") : message;
    // The service has gone: the next look chooses again.
    if (error == PackageError::NoService && source->backend && source->backend->kind() != PackageBackend::Kind::None)
        dropBackend(source);
    setAppCount();
}

// Adds found records as rows for a slice of time, then lets the window
// breathe; the timer brings the rest.
void UninstallerPage::addPendingRows()
{
    QElapsedTimer slice;
    slice.start();
    bool added = false;
    for (Source *source : {&m_apps, &m_packages}) {
        while (!source->pending.isEmpty() && slice.elapsed() < rowSliceMs) {
            addRow(source, source->pending.takeFirst());
            added = true;
        }
    }
    if (m_apps.pending.isEmpty() && m_packages.pending.isEmpty())
        m_rowFeeder.stop();
    if (added || !m_rowFeeder.isActive())
        setAppCount();
}

QListWidgetItem *UninstallerPage::addRow(Source *source, const RemovableApp &app)
{
    auto *item = new QListWidgetItem(m_packageIcon, QStringLiteral("  %1").arg(app.name));
    // The list elides long names in the middle; the tool tip has them whole.
    item->setToolTip(PlainToolTip::text(app.name));
    item->setData(Qt::CheckStateRole, Qt::Unchecked);
    item->setData(LastCheckStateRole, 0);
    item->setData(AppInfoRole, QVariant::fromValue(app));
    if (source->applications) {
        // Without an icon of its own (none named, or a file that is missing
        // or no image) a row gets the placeholder, so that the names stay in
        // one column.
        const QIcon icon = EntryIcon::fromText(app.iconName);
        item->setIcon(icon.isNull() ? m_placeholderIcon
                                    : fittedIcon(icon, source->list->iconSize(), source->list->devicePixelRatioF()));
    }
    source->list->addItem(item);
    const bool shownList = (m_ui->stackedWidget->currentIndex() == 1) == source->applications;
    item->setHidden(shownList && !matchesSearch(item->text(), m_ui->txtPackageSearch->text()));
    return item;
}

void UninstallerPage::uninstallStarted()
{
    showBusy(tr("应用卸载操作中,请稍等片刻..."));
}

void UninstallerPage::showBusy(const QString &text)
{
    m_ui->listWidgetPackages->setEnabled(false);
    m_ui->listWidgetSnapPackages->setEnabled(false);
    m_ui->txtPackageSearch->setEnabled(false);
    m_ui->loadingWidget->setText(text);
    m_ui->loadingWidget->show();
    m_ui->stackedWidget->hide();
    m_ui->btnUninstall->hide();
}

void UninstallerPage::showLists()
{
    m_ui->listWidgetPackages->setEnabled(true);
    m_ui->listWidgetSnapPackages->setEnabled(true);
    m_ui->txtPackageSearch->setEnabled(true);
    m_ui->loadingWidget->hide();
    m_ui->removalPanel->hide();
    m_ui->stackedWidget->show();
    updateUninstallButton();
}

void UninstallerPage::onActiveUI()
{
    if (m_phase == Phase::Idle && !m_apps.listing && m_apps.list->count() == 0)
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

    updateEmptyText(&m_apps);
    updateEmptyText(&m_packages);
    updateUninstallButton();
}

// The empty view says why it is empty: still looking, no service, a failure,
// or nothing found.
void UninstallerPage::updateEmptyText(Source *source)
{
    QString text;
    if (!source->problem.isEmpty())
        text = source->problem;
    else if (source->listing || !source->pending.isEmpty())
        text = tr("正在查找应用...");
    else
        text = tr("没有发现应用");
    source->emptyText->setText(text);
}

void UninstallerPage::updateUninstallButton()
{
    m_ui->btnUninstall->setVisible(m_phase == Phase::Idle);
    const int ticked = checkedRows(m_ui->listWidgetSnapPackages) + checkedRows(m_ui->listWidgetPackages);
    if (ticked == 0) {
        m_ui->btnUninstall->setText(tr("立即卸载"));
        m_ui->btnUninstall->setEnabled(false);
    } else {
        m_ui->btnUninstall->setText(tr("立即卸载 (%1)").arg(ticked));
        // A backend still listing is not yet asked to remove.
        const bool listing = (m_apps.listing && checkedRows(m_apps.list) > 0)
                             || (m_packages.listing && checkedRows(m_packages.list) > 0);
        m_ui->btnUninstall->setEnabled(m_phase == Phase::Idle && !listing);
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

RemovableAppList UninstallerPage::tickedRows(const QListWidget *list) const
{
    RemovableAppList ticked;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        if (item->checkState() == Qt::Checked)
            ticked.append(item->data(AppInfoRole).value<RemovableApp>());
    }
    return ticked;
}

RemovableAppList UninstallerPage::getSelectedPackages()
{
    return tickedRows(m_ui->listWidgetPackages);
}

RemovableAppList UninstallerPage::getSelectedSnapPackages()
{
    return tickedRows(m_ui->listWidgetSnapPackages);
}

// A run: every list with ticked rows simulates its removal first; nothing is
// removed before the user has seen all that will go.
void UninstallerPage::on_btnUninstall_clicked()
{
    if (m_phase != Phase::Idle)
        return;
    m_steps.clear();
    const RemovableAppList packages = getSelectedPackages();
    const RemovableAppList apps = getSelectedSnapPackages();
    if (!packages.isEmpty() && m_packages.backend)
        m_steps.append({&m_packages, packages, {}});
    if (!apps.isEmpty() && m_apps.backend)
        m_steps.append({&m_apps, apps, {}});
    if (m_steps.isEmpty())
        return;
    m_ui->lblUninstallError->hide();
    m_phase = Phase::Simulating;
    m_step = 0;
    showBusy(tr("正在计算将要卸载的软件包..."));
    startStep();
}

void UninstallerPage::startStep()
{
    const Step &step = m_steps.at(m_step);
    if (m_phase == Phase::Simulating) {
        step.source->backend->simulate(step.selection);
        return;
    }
    m_ui->removalProgress->setRange(0, 0);
    m_ui->lblRemovalStatus->setText(tr("正在卸载"));
    m_ui->btnCancelRemoval->setEnabled(step.source->backend->canCancel());
    step.source->backend->remove(step.plan);
}

void UninstallerPage::onSimulated(Source *source, const RemovalPlan &plan)
{
    if (m_phase != Phase::Simulating || m_steps.at(m_step).source != source)
        return;
    m_steps[m_step].plan = plan;
    if (++m_step < m_steps.size()) {
        startStep();
        return;
    }
    m_phase = Phase::Confirming;
    QList<RemovalPlan> plans;
    for (const Step &step : qAsConst(m_steps))
        plans.append(step.plan);
    if (!confirmRemoval(plans)) {
        m_phase = Phase::Idle;
        showLists();
        return;
    }
    m_phase = Phase::Removing;
    m_step = 0;
    emit SignalMapper::instance()->sigUninstallStarted();
    showBusy(tr("应用卸载操作中,请稍等片刻..."));
    m_ui->removalPanel->show();
    startStep();
}

void UninstallerPage::onProgress(Source *source, int percent, const QString &status)
{
    if (m_phase != Phase::Removing || m_steps.at(m_step).source != source)
        return;
    if (percent < 0) {
        m_ui->removalProgress->setRange(0, 0);
    } else {
        m_ui->removalProgress->setRange(0, 100);
        m_ui->removalProgress->setValue(qMin(percent, 100));
    }
    if (!status.isEmpty())
        m_ui->lblRemovalStatus->setText(status);
}

void UninstallerPage::onRemoved(Source *source)
{
    if (m_phase != Phase::Removing || m_steps.at(m_step).source != source)
        return;
    if (++m_step < m_steps.size())
        startStep();
    else
        finishRun(true, QString());
}

void UninstallerPage::onFailed(Source *source, PackageError error, const QString &message)
{
    const bool inRun = m_phase != Phase::Idle && m_steps.at(m_step).source == source;
    if (!inRun) {
        // A list that could not be read says why in its empty view.
        if (source->listing)
            showProblem(source, error, message);
        return;
    }
    qCWarning(lcUninstall).noquote() << "Removal stopped:" << message;
    if (m_phase == Phase::Simulating) {
        // Nothing was removed: the ticks stay for another try.
        m_phase = Phase::Idle;
        m_ui->lblUninstallError->setText(message);
        m_ui->lblUninstallError->show();
        showLists();
        return;
    }
    finishRun(false, message);
}

// Both lists are read again once the service has finished: some packages
// may have gone even when a later one failed.
void UninstallerPage::finishRun(bool success, const QString &error)
{
    m_phase = Phase::Idle;
    m_steps.clear();
    m_ui->btnCancelRemoval->setEnabled(false);
    emit SignalMapper::instance()->sigUninstallFinished(success);
    if (!error.isEmpty()) {
        m_ui->lblUninstallError->setText(error);
        m_ui->lblUninstallError->show();
    }
    m_ui->txtPackageSearch->clear();
    loadPackages();
    loadSnapPackages();
    showLists();
}

void UninstallerPage::on_btnCancelRemoval_clicked()
{
    if (m_phase != Phase::Removing)
        return;
    m_ui->btnCancelRemoval->setEnabled(false);
    m_steps.at(m_step).source->backend->cancel();
}

// Every name is shown as plain text: a package or an application may call
// itself anything, markup included. (DDialog's own message label stays in
// automatic text format whatever setTextFormat asks, so the list has a label
// of its own.)
bool UninstallerPage::confirmRemoval(const QList<RemovalPlan> &plans)
{
    // What the user ticked first, then what goes along with it.
    QList<RemovalPlan::Package> packages;
    for (const RemovalPlan &plan : plans)
        packages += plan.packages;
    std::stable_partition(packages.begin(), packages.end(),
                          [](const RemovalPlan::Package &package) { return package.requested; });
    QStringList lines;
    RemovalPlan all;
    bool unknownSize = false;
    for (const RemovalPlan::Package &package : qAsConst(packages)) {
        const QString line = QStringLiteral("%1    %2").arg(package.name, sizeText(package.bytes));
        // The packages the user did not tick stand out: they go only because
        // they need what was ticked.
        lines.append(package.requested ? line : tr("%1    （依赖所选软件，将一并卸载）").arg(line));
        unknownSize = unknownSize || package.bytes == 0;
        all.append(package);
    }
    const quint64 total = all.totalBytes;
    Dtk::Widget::DDialog dialog(this);
    dialog.setObjectName(QStringLiteral("confirmUninstall"));
    dialog.setIcon(QIcon(QStringLiteral(":/imgs/app.png")));
    dialog.setTitle(tr("确定要卸载以下应用吗？"));
    auto *names = new QLabel(lines.join(QLatin1Char('\n')));
    names->setObjectName(QStringLiteral("confirmUninstallNames"));
    names->setTextFormat(Qt::PlainText);
    names->setWordWrap(true);
    names->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A removal that takes dozens of packages along still fits the screen.
    auto *scroll = new QScrollArea;
    scroll->setWidget(names);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(460);
    scroll->setMaximumHeight(260);
    dialog.addContent(scroll);
    QString freed;
    if (total == 0)
        freed = tr("释放的空间未知");
    else if (unknownSize)
        freed = tr("将释放至少 %1 空间").arg(SizeFormat::formatSize(total));
    else
        freed = tr("将释放 %1 空间").arg(SizeFormat::formatSize(total));
    auto *size = new QLabel(freed);
    size->setObjectName(QStringLiteral("confirmUninstallSize"));
    size->setTextFormat(Qt::PlainText);
    size->setAlignment(Qt::AlignCenter);
    dialog.addContent(size);
    // Enter keeps the applications: removing takes a deliberate click.
    dialog.addButton(tr("取消"), true);
    const int remove = dialog.addButton(tr("卸载"), false, Dtk::Widget::DDialog::ButtonWarning);
    return dialog.exec() == remove;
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
