#include "pages/clean/cleanpage.h"

#include "ui_cleanpage.h"

#include "app/cleanstatistics.h"
#include "core/fileaccess.h"
#include "core/junkpaths.h"
#include "core/sizeformat.h"
#include "widgets/hidpipixmap.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QThread>
#include <QtConcurrent>

#include <array>

namespace {

const std::array<const char *, 4> categoryLabels = {"应用缓存", "日志文件", "浏览器缓存", "回收站"};
const char *const defaultTitle = "常清理,让电脑更顺畅";

quint64 sizeOf(const QTreeWidgetItem *item, int role)
{
    return item->data(0, role).toULongLong();
}

void alignRow(QTreeWidgetItem *item)
{
    item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
}

template<typename T>
T *firstChild(QWidget *parent, Qt::FindChildOptions options)
{
    const QList<T *> found = parent->findChildren<T *>(QString(), options);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

void CleanPage::OptionRow::setResult(const QString &text, bool arrowVisible) const
{
    description->setText(text);
    description->show();
    arrow->setVisible(arrowVisible);
}

CleanPage::CleanPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::CleanPage>())
{
    m_ui->setupUi(this);

    for (QWidget *container : {m_ui->cOption, m_ui->lOption, m_ui->bOption, m_ui->rbOption}) {
        OptionRow row;
        row.container = container;
        row.checkBox = firstChild<QCheckBox>(container, Qt::FindChildrenRecursively);
        row.arrow = firstChild<QPushButton>(container, Qt::FindDirectChildrenOnly);
        const auto labels = container->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        for (QLabel *label : labels) {
            if (label->objectName().contains(QLatin1String("desc")))
                row.description = label;
        }
        m_options.append(row);
        connect(row.arrow, &QPushButton::clicked, this, [this, container] {
            int position = -1;
            for (int i = 0; i < m_options.size(); ++i) {
                if (m_options.at(i).container == container)
                    position = i;
            }
            onOptionExpand(position);
        });
    }

    qRegisterMetaType<OptionType>("OptionType");
    qRegisterMetaType<QFileInfoList>("QFileInfoList");
    connect(this, &CleanPage::optionScanResult, this, &CleanPage::onOptionScanResult);
    connect(this, &CleanPage::cleanFinish, this, &CleanPage::onCleanFinished);

    QTreeWidget *tree = m_ui->resultTreeWidget;
    tree->setSelectionMode(QAbstractItemView::NoSelection);
    tree->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小")});
    tree->header()->setVisible(true);
    tree->header()->setSectionResizeMode(QHeaderView::Stretch);
    tree->header()->setDefaultAlignment(Qt::AlignCenter);
    tree->header()->setStretchLastSection(true);

    m_ui->loadingWidget->setAnimation(QStringLiteral(":/anim/c/%1.png"), 20, 30);
    m_ui->stackedWidget->setCurrentIndex(0);
    setState(Ready);
}

CleanPage::~CleanPage()
{
    m_stopJobs = true;
    for (QFuture<void> &job : m_jobs)
        job.waitForFinished();
}

void CleanPage::setHeader(const QString &title, const QString &subtitle, const QString &image)
{
    m_ui->Icon->setPixmap(HiDpiPixmap::load(QStringLiteral(":/imgs/%1.png").arg(image)));
    m_ui->Icon->setScaledContents(true);
    m_ui->Title->setText(title);
    m_ui->Title->show();
    m_ui->SubTitle->setText(subtitle);
    m_ui->SubTitle->setVisible(!subtitle.isEmpty());
}

void CleanPage::setState(int state)
{
    if (state == m_state)
        return;
    const int oldState = m_state;
    QPushButton *scan = m_ui->scanAction;
    QPushButton *cancel = m_ui->cancelAction;
    auto setIcon = [](QPushButton *button, const QString &name) {
        button->setIcon(QIcon(QStringLiteral(":/imgs/%1.png").arg(name)));
        button->setIconSize(QSize(18, 18));
    };
    auto hideResults = [this] {
        for (const OptionRow &row : qAsConst(m_options)) {
            row.description->hide();
            row.arrow->hide();
        }
    };
    auto showBusy = [this](bool busy, const QString &text) {
        if (busy)
            m_ui->loadingWidget->setText(text);
        m_ui->loadingWidget->setVisible(busy);
        m_ui->optionGroup->setVisible(!busy);
    };
    auto setCancelButton = [cancel] {
        cancel->setIcon(QIcon());
        cancel->setIconSize(QSize(0, 0));
        cancel->setEnabled(true);
        cancel->setText(QStringLiteral("停止"));
        cancel->setObjectName(QStringLiteral("cancelAction"));
        cancel->show();
    };

    switch (state) {
    case Ready:
        showBusy(false, {});
        hideResults();
        if (oldState == Initial) {
            m_options[OptionCache].checkBox->setChecked(true);
            m_options[OptionLog].checkBox->setChecked(true);
            m_options[OptionBrowser].checkBox->setChecked(false);
            m_options[OptionRecycleBin].checkBox->setChecked(false);
        }
        setHeader(QString::fromUtf8(defaultTitle), QString(), QStringLiteral("clean-0"));
        setIcon(scan, QStringLiteral("btn-scan"));
        scan->setEnabled(true);
        scan->setText(QStringLiteral("开始扫描"));
        scan->setObjectName(QStringLiteral("scanAction"));
        cancel->hide();
        break;
    case Scanning:
        showBusy(true, QStringLiteral("正在扫描中,请稍等片刻..."));
        hideResults();
        setHeader(QString::fromUtf8(defaultTitle), QString(), QStringLiteral("clean-0"));
        scan->setEnabled(false);
        scan->setIconSize(QSize(0, 0));
        scan->setText(QStringLiteral("扫描中..."));
        scan->setObjectName(QStringLiteral("scanAction"));
        setCancelButton();
        break;
    case Scanned:
        showBusy(false, {});
        setIcon(scan, QStringLiteral("btn-clean"));
        scan->setEnabled(true);
        scan->setText(QStringLiteral("开始清理"));
        scan->setObjectName(QStringLiteral("scanAction"));
        cancel->hide();
        break;
    case Cleaning:
        showBusy(true, QStringLiteral("正在清理中,请稍等片刻..."));
        setHeader(QString::fromUtf8(defaultTitle), QString(), QStringLiteral("clean-1"));
        scan->setEnabled(false);
        scan->setIconSize(QSize(0, 0));
        scan->setText(QStringLiteral("清理中..."));
        scan->setObjectName(QStringLiteral("cleanAction"));
        setCancelButton();
        break;
    case Cleaned:
        showBusy(false, {});
        for (const OptionRow &row : qAsConst(m_options)) {
            if (row.checkBox->isChecked()) {
                row.description->setText(QStringLiteral("<font style=color:#27D086;>清理完成</font>"));
                row.description->show();
            }
            row.arrow->hide();
        }
        setIcon(scan, QStringLiteral("btn-scan"));
        scan->setEnabled(true);
        scan->setText(QStringLiteral("重新扫描"));
        scan->setObjectName(QStringLiteral("scanAction"));
        cancel->hide();
        break;
    default:
        return;
    }
    scan->show();
    // The style sheet tells the button's faces apart by object name.
    for (QPushButton *button : {scan, cancel}) {
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    m_state = state;
}

void CleanPage::on_scanAction_clicked()
{
    if (m_state == Ready || m_state == Cleaned) {
        setState(Scanning);
        startScan();
    } else if (m_state == Scanned) {
        setState(Cleaning);
        startClean();
    }
}

void CleanPage::on_cancelAction_clicked()
{
    if (m_state == Scanning)
        setState(Ready);
    else if (m_state == Cleaning)
        setState(Scanned);
}

void CleanPage::on_back_clicked()
{
    m_ui->stackedWidget->setCurrentIndex(0);
}

void CleanPage::trackJob(const QFuture<void> &future)
{
    m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(), [](const QFuture<void> &job) { return job.isFinished(); }),
                 m_jobs.end());
    m_future = future;
    m_jobs.append(future);
}

// Sleeps in short steps so that a page being destroyed is not kept waiting.
bool CleanPage::sleepUnlessStopped(int milliseconds) const
{
    for (int slept = 0; slept < milliseconds && !m_stopJobs; slept += 50)
        QThread::msleep(50);
    return !m_stopJobs;
}

void CleanPage::startScan()
{
    ++m_dataVersion;
    if (m_future.isRunning())
        m_future.cancel();
    m_ui->resultTreeWidget->clear();

    const int version = m_dataVersion;
    bool chosen[4];
    for (int i = 0; i < 4; ++i)
        chosen[i] = m_options.at(i).checkBox->isChecked();
    trackJob(QtConcurrent::run([this, version, chosen] {
        for (OptionType type : {OptionCache, OptionLog, OptionBrowser, OptionRecycleBin}) {
            if (chosen[type] && !m_stopJobs)
                emit optionScanResult(version, type, JunkPaths::categoryEntries(type));
        }
        if (sleepUnlessStopped(2000))
            emit optionScanResult(version, OptionEnd, QFileInfoList());
    }));
}

JunkSelection CleanPage::selection() const
{
    JunkSelection result;
    QTreeWidget *tree = m_ui->resultTreeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *category = tree->topLevelItem(i);
        if (category->data(0, TypeRole).toInt() == OptionRecycleBin) {
            result.trash = category->checkState(0) == Qt::Checked;
            continue;
        }
        if (category->checkState(0) == Qt::Unchecked)
            continue;
        for (int j = 0; j < category->childCount(); ++j) {
            const QTreeWidgetItem *file = category->child(j);
            if (file->checkState(0) == Qt::Checked)
                result.paths.append(file->data(0, PathRole).toString());
        }
    }
    return result;
}

void CleanPage::startClean()
{
    ++m_dataVersion;
    if (m_future.isRunning())
        m_future.cancel();
    const JunkSelection chosen = selection();
    trackJob(QtConcurrent::run([this, chosen] {
        const quint64 total = JunkCleaner::clean(chosen, m_stopJobs);
        if (sleepUnlessStopped(1500))
            emit cleanFinish(true, total, total);
    }));
}

void CleanPage::addCategory(OptionType type, const QFileInfoList &entries)
{
    auto *category = new QTreeWidgetItem;
    quint64 total = 0;
    if (type == OptionRecycleBin) {
        for (const QFileInfo &entry : entries)
            total += quint64(FileAccess::totalSize(entry.absoluteFilePath()));
    } else {
        for (const QFileInfo &entry : entries) {
            const quint64 size = quint64(FileAccess::totalSize(entry.absoluteFilePath()));
            auto *file = new QTreeWidgetItem;
            file->setText(0, entry.fileName());
            file->setText(1, SizeFormat::formatSize(size));
            file->setCheckState(0, Qt::Checked);
            file->setData(0, TypeRole, int(type));
            file->setData(0, PathRole, entry.absoluteFilePath());
            file->setData(0, SizeRole, size);
            alignRow(file);
            total += size;
            category->addChild(file);
        }
    }
    category->setCheckState(0, Qt::Checked);
    category->setText(0, QString::fromUtf8(categoryLabels[type]));
    category->setText(1, SizeFormat::formatSize(total));
    category->setData(0, TypeRole, int(type));
    category->setData(0, SizeRole, total);
    category->setData(0, SelectedSizeRole, total);
    alignRow(category);
    m_ui->resultTreeWidget->addTopLevelItem(category);
    if (type == OptionRecycleBin)
        category->addChild(category->clone());
    m_options.at(type).setResult(SizeFormat::formatSize(total), true);
}

void CleanPage::onOptionScanResult(int dataVersion, OptionType type, QFileInfoList dataList)
{
    if (m_state != Scanning || dataVersion != m_dataVersion || type < OptionCache || type > OptionEnd)
        return;
    if (type == OptionEnd) {
        setState(Scanned);
        refreshSummary();
        return;
    }
    addCategory(type, dataList);
}

void CleanPage::on_resultTreeWidget_itemClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column)
    if (item->checkState(0) == Qt::PartiallyChecked)
        return;
    if (item->childCount() > 0) {
        quint64 childrenSize = 0;
        for (int i = 0; i < item->childCount(); ++i) {
            item->child(i)->setCheckState(0, item->checkState(0));
            childrenSize += sizeOf(item->child(i), SizeRole);
        }
        const quint64 own = sizeOf(item, SizeRole);
        const quint64 selected = item->checkState(0) == Qt::Checked ? own : own - qMin(own, childrenSize);
        item->setData(0, SelectedSizeRole, selected);
    }
    if (QTreeWidgetItem *parent = item->parent()) {
        quint64 selected = 0;
        int checked = 0;
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->checkState(0) == Qt::Checked) {
                selected += sizeOf(parent->child(i), SizeRole);
                ++checked;
            }
        }
        parent->setCheckState(0, checked == 0 ? Qt::Unchecked
                                 : checked < parent->childCount() ? Qt::PartiallyChecked
                                                                   : Qt::Checked);
        parent->setData(0, SelectedSizeRole, selected);
    }
    refreshSummary();
}

void CleanPage::refreshSummary()
{
    quint64 scannedTotal = 0;
    quint64 selectedTotal = 0;
    QTreeWidget *tree = m_ui->resultTreeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        const int type = category->data(0, TypeRole).toInt();
        category->setText(1, SizeFormat::formatSize(sizeOf(category, SelectedSizeRole)));
        scannedTotal += sizeOf(category, SizeRole);
        quint64 shown = 0;
        if (type == OptionRecycleBin)
            shown = category->checkState(0) == Qt::Checked ? sizeOf(category, SizeRole) : 0;
        else
            shown = category->checkState(0) != Qt::Unchecked ? sizeOf(category, SelectedSizeRole) : 0;
        selectedTotal += shown;
        if (type >= OptionCache && type <= OptionRecycleBin)
            m_options.at(type).setResult(SizeFormat::formatSize(shown), true);
    }
    if (m_state == Scanned) {
        setHeader(tr("扫描出%1垃圾").arg(SizeFormat::formatSize(scannedTotal)),
                  tr("己选择%1垃圾").arg(SizeFormat::formatSize(selectedTotal)), QStringLiteral("clean-1"));
    }
    m_ui->optionTitle->setText(
        QStringLiteral("<font style=color:#FF6967;>%1</font>").arg(SizeFormat::formatSize(selectedTotal)));
}

void CleanPage::onOptionExpand(int expand)
{
    QTreeWidget *tree = m_ui->resultTreeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        category->setExpanded(category->data(0, TypeRole).toInt() == expand);
    }
    m_ui->stackedWidget->setCurrentIndex(1);
}

void CleanPage::onCleanFinished(bool isSuccess, qulonglong cleanSize, qulonglong targetSize)
{
    Q_UNUSED(isSuccess)
    Q_UNUSED(targetSize)
    if (m_state != Cleaning)
        return;
    setState(Cleaned);
    setHeader(tr("成功清理了%1垃圾").arg(SizeFormat::formatSize(cleanSize)), QStringLiteral("请保持清理的好习惯"),
              QStringLiteral("clean-2"));
    CleanStatistics::instance()->recordClean(cleanSize);
}
