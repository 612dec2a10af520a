// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/clean/cleanpage.h"

#include "ui_cleanpage.h"

#include "app/appcore/cleanstatistics.h"
#include "core/junk/junkcategory.h"
#include "core/junk/junkpaths.h"
#include "core/junk/junkscanner.h"
#include "core/system/sizeformat.h"
#include "widgets/hidpipixmap.h"
#include "widgets/plaintooltip.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>
#include <QSignalBlocker>

#include <algorithm>
#include <iterator>

namespace {

// Only marked for translation here; setState passes it through tr() each time it sets the header.
const char *const defaultTitle = QT_TRANSLATE_NOOP("CleanPage", "常清理,让电脑更顺畅");

// What each state shows. The busy view, when a state has one, stands over the
// overview; the header keeps its face where a state names no picture; the
// style sheet picks the scan button's face by its object name. Outside the
// scanned state the boxes choose what the next scan lists.
struct StateFace {
    // setState finds a state's row by this field, so the table's order does not matter and a state
    // without a row is ignored.
    CleanPage::State state;
    // A non-null text makes the state busy: the loading view shows it and the option group hides.
    const char *busyText;
    // Null leaves the header as the last state set it.
    const char *headerImage;
    // Null sets the icon size to zero, so the button shows text only.
    const char *scanIcon;
    const char *scanText;
    // The object name the style sheet matches; Cleaning swaps in "cleanAction".
    const char *scanName;
    bool scanEnabled;
    bool stopShown;
    bool reportHidden;
    bool resultsHidden;
    bool doneShown;
    // True lets the boxes be ticked freely, turns off their tristate, and puts back the user's
    // last choice.
    bool boxesFree;
};
// Scanning and Cleaning alone are busy and show the stop button; Cleaned alone shows the
// per-category outcomes.
const StateFace stateFaces[] = {
    // state, busy text, header, scan icon, scan text, scan name, enabled, stop, report hidden, results hidden, done, boxes free
    {CleanPage::Ready, nullptr, "clean-0", "btn-scan", QT_TRANSLATE_NOOP("CleanPage", "开始扫描"), "scanAction", true,
     false, true, true, false, true},
    {CleanPage::Scanning, QT_TRANSLATE_NOOP("CleanPage", "正在扫描中,请稍等片刻..."), "clean-0", nullptr,
     QT_TRANSLATE_NOOP("CleanPage", "扫描中..."), "scanAction", false, true, true, true, false, false},
    {CleanPage::Scanned, nullptr, nullptr, "btn-clean", QT_TRANSLATE_NOOP("CleanPage", "开始清理"), "scanAction", true,
     false, false, false, false, false},
    {CleanPage::Cleaning, QT_TRANSLATE_NOOP("CleanPage", "正在清理中,请稍等片刻..."), "clean-1", nullptr,
     QT_TRANSLATE_NOOP("CleanPage", "清理中..."), "cleanAction", false, true, true, false, false, false},
    {CleanPage::Cleaned, nullptr, nullptr, "btn-scan", QT_TRANSLATE_NOOP("CleanPage", "重新扫描"), "scanAction", true,
     false, false, false, true, true},
};

// The tree grows by at most this many rows, and this long, per turn of the
// event loop.
constexpr int rowsPerSlice = 500;
// 8 ms, counted in nanoseconds because fillTree compares it against QElapsedTimer::nsecsElapsed.
constexpr qint64 sliceNanoseconds = 8'000'000;

// Sizes live in column 0 under the page's own roles; an item without the role reads as 0.
quint64 sizeOf(const QTreeWidgetItem *item, int role)
{
    return item->data(0, role).toULongLong();
}

void alignRow(QTreeWidgetItem *item)
{
    item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
}

bool isCheckable(const QTreeWidgetItem *item)
{
    return item->flags().testFlag(Qt::ItemIsUserCheckable);
}

// A row the clean cannot remove: greyed, unticked, its reason where the
// size would be.
void markLeft(QTreeWidgetItem *item, const QString &reason)
{
    // Dropping ItemIsEnabled as well greys the row, and a size of 0 keeps it out of every total
    // summed from SizeRole.
    item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
    item->setCheckState(0, Qt::Unchecked);
    item->setText(1, reason);
    item->setData(0, CleanPage::SizeRole, quint64(0));
}

QString sizeText(quint64 bytes, bool partlyKept)
{
    const QString size = SizeFormat::formatSize(bytes);
    // For example "1.2 MB（部分保留）" when part of the row is kept.
    return partlyKept ? CleanPage::tr("%1（部分保留）").arg(size) : size;
}

QString obstacleTip(const JunkEntry &entry)
{
    const QString reason = JunkEntry::obstacleText(entry.obstacle);
    // The kept size is added only when something was actually kept.
    return entry.keptSize > 0 ? CleanPage::tr("%1，留下%2").arg(reason, SizeFormat::formatSize(entry.keptSize))
                              : reason;
}

// Returns the first match in findChildren order, or null when there is none.
template <typename T> T *firstChild(QWidget *parent, Qt::FindChildOptions options)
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
    // Lets eventFilter handle Space on the tree.
    m_ui->resultTreeWidget->installEventFilter(this);

    // The position in this list becomes the row's category type, so the containers must come in
    // the order of the OptionType values.
    for (QWidget *container : {m_ui->cOption, m_ui->lOption, m_ui->bOption, m_ui->rbOption}) {
        OptionRow row;
        row.container = container;
        row.checkBox = firstChild<QCheckBox>(container, Qt::FindChildrenRecursively);
        row.arrow = firstChild<QPushButton>(container, Qt::FindDirectChildrenOnly);
        const auto labels = container->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        for (QLabel *label : labels) {
            // If several direct labels have "desc" in their names, the last one found wins.
            if (label->objectName().contains(QLatin1String("desc")))
                row.description = label;
        }
        m_options.append(row);
        // Finds the row's index each time it is clicked; a container no longer in the list gives
        // -1.
        connect(row.arrow, &QPushButton::clicked, this, [this, container] {
            int position = -1;
            for (int i = 0; i < m_options.size(); ++i) {
                if (m_options.at(i).container == container)
                    position = i;
            }
            onOptionExpand(position);
        });
        // The index of the row just appended, which is the category type this box controls.
        const int type = m_options.size() - 1;
        connect(row.checkBox, &QCheckBox::clicked, this, [this, type] { onOptionToggled(type); });
    }

    m_session = new CleanSession(this);
    // The session's signals are re-sent as the page's own, and the page handles them in the slots
    // connected below.
    connect(m_session, &CleanSession::scanResult, this, &CleanPage::optionScanResult);
    connect(m_session, &CleanSession::cleanFinished, this, &CleanPage::cleanFinish);
    connect(this, &CleanPage::optionScanResult, this, &CleanPage::onOptionScanResult);
    connect(this, &CleanPage::cleanFinish, this, &CleanPage::onCleanFinished);

    QTreeWidget *tree = m_ui->resultTreeWidget;
    tree->setSelectionMode(QAbstractItemView::NoSelection);
    tree->setHeaderLabels({tr("名称"), tr("大小")});
    tree->header()->setVisible(true);
    tree->header()->setSectionResizeMode(QHeaderView::Stretch);
    tree->header()->setDefaultAlignment(Qt::AlignCenter);
    tree->header()->setStretchLastSection(true);

    // With a zero interval, fillTree runs at each turn of the event loop until it stops the timer.
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, &CleanPage::fillTree);
    m_ui->lblCleanReport->hide();

    m_ui->loadingWidget->setAnimation(QStringLiteral(":/anim/c/%1.png"), 20, 30);
    m_ui->stackedWidget->setCurrentIndex(0);
    // The first change comes from Initial, and that change alone ticks the categories a scan lists
    // by default.
    setState(Ready);
}

CleanPage::~CleanPage()
{
    // Cleans whose report had no time to arrive still freed what they freed.
    for (const JunkCleanReport &report : m_session->stopAll())
        CleanStatistics::instance()->recordClean(report.bytesRemoved);
}

void CleanPage::setHeader(const QString &title, const QString &subtitle, const QString &image)
{
    m_ui->Icon->setPixmap(HiDpiPixmap::load(QStringLiteral(":/imgs/%1.png").arg(image)));
    m_ui->Icon->setScaledContents(true);
    m_ui->Title->setText(title);
    m_ui->Title->show();
    m_ui->SubTitle->setText(subtitle);
    // An empty subtitle hides its label instead of leaving a blank line.
    m_ui->SubTitle->setVisible(!subtitle.isEmpty());
}

void CleanPage::setState(State state)
{
    const auto face = std::find_if(std::begin(stateFaces), std::end(stateFaces),
                                   [state](const StateFace &candidate) { return candidate.state == state; });
    // A repeat of the current state, or a state with no face, changes nothing, m_state included.
    if (state == m_state || face == std::end(stateFaces))
        return;
    // Kept because the box branches below depend on which state the page is leaving.
    const State oldState = m_state;

    const bool busy = face->busyText != nullptr;
    if (busy) {
        m_ui->loadingWidget->setText(tr(face->busyText));
        // The busy view lives on the overview, wherever the job started.
        m_ui->stackedWidget->setCurrentIndex(0);
    }
    // The loading view and the option group are never shown together.
    m_ui->loadingWidget->setVisible(busy);
    m_ui->optionGroup->setVisible(!busy);
    if (face->reportHidden)
        m_ui->lblCleanReport->hide();
    if (face->headerImage)
        setHeader(tr(defaultTitle), QString(), QLatin1String(face->headerImage));

    for (const OptionRow &row : qAsConst(m_options)) {
        // Arrows come back only through OptionRow::setResult once results arrive again.
        if (face->resultsHidden || face->doneShown)
            row.arrow->hide();
        if (face->resultsHidden)
            row.description->hide();
        if (face->boxesFree) {
            row.checkBox->setTristate(false);
            row.checkBox->setEnabled(true);
        }
    }
    if (face->doneShown) {
        for (auto outcome = m_outcomes.cbegin(); outcome != m_outcomes.cend(); ++outcome) {
            // m_outcomes is keyed by category type, the same index m_options uses.
            m_options.at(outcome.key()).description->setText(outcome.value());
            m_options.at(outcome.key()).description->show();
        }
    }
    // While scanned, the boxes mirror the tree; afterwards they choose
    // what the next scan lists again, as the user left them.
    if (face->boxesFree && oldState != Initial) {
        for (const JunkCategory &category : JunkCategory::all())
            m_options.at(category.type).checkBox->setChecked(m_chosen.contains(category.type));
    }
    // The page's first face ticks the categories a scan lists by default.
    if (state == Ready && oldState == Initial) {
        for (const JunkCategory &category : JunkCategory::all())
            m_options.at(category.type).checkBox->setChecked(category.tickedByDefault);
    }

    QPushButton *scan = m_ui->scanAction;
    if (face->scanIcon) {
        // The icon size must be set again each time, because face rows without an icon set it to
        // zero.
        scan->setIcon(QIcon(QStringLiteral(":/imgs/%1.png").arg(QLatin1String(face->scanIcon))));
        scan->setIconSize(QSize(18, 18));
    } else {
        scan->setIconSize(QSize(0, 0));
    }
    scan->setEnabled(face->scanEnabled);
    scan->setText(tr(face->scanText));
    // The swapped object name takes effect only after the repolish below.
    scan->setObjectName(QLatin1String(face->scanName));
    scan->show();

    QPushButton *stop = m_ui->cancelAction;
    if (face->stopShown) {
        stop->setIcon(QIcon());
        stop->setIconSize(QSize(0, 0));
        stop->setEnabled(true);
        stop->setText(tr("停止"));
        stop->setObjectName(QStringLiteral("cancelAction"));
        stop->show();
    } else {
        stop->hide();
    }
    // The style sheet tells the buttons' faces apart by object name.
    for (QPushButton *button : {scan, stop}) {
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    // Set last on purpose: syncOptionBoxes does nothing unless m_state is already Scanned.
    m_state = state;
    if (state == Scanned)
        syncOptionBoxes();
}

void CleanPage::on_scanAction_clicked()
{
    // Any other state ignores the click; the button is also disabled while busy.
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
    if (m_state == Scanning) {
        // The timer and the queue are emptied as well, so no late rows reach the tree;
        // onOptionScanResult also drops anything that arrives outside Scanning.
        m_session->stop();
        m_fillTimer.stop();
        m_pending.clear();
        setState(Ready);
    } else if (m_state == Cleaning) {
        // The clean finishes the entry in hand; its report then shows and
        // records what it freed.
        m_session->stop();
        // Back to Scanned at once; onCleanFinished later treats the report as a stopped clean and
        // refreshes what it removed.
        setState(Scanned);
    }
}

void CleanPage::on_back_clicked()
{
    m_ui->stackedWidget->setCurrentIndex(0);
}

void CleanPage::startScan()
{
    // A new generation makes earlier cleans stale: their entry ids point into rows that are
    // cleared just below, so onCleanFinished does not apply them.
    ++m_scanGeneration;
    m_fillTimer.stop();
    m_pending.clear();
    m_ui->resultTreeWidget->clear();
    m_rows.clear();
    m_rowItems.clear();

    // Collected in JunkCategory::all() order, whatever the order of the boxes on screen.
    QVector<OptionType> chosen;
    for (const JunkCategory &category : JunkCategory::all()) {
        if (m_options.at(category.type).checkBox->isChecked())
            chosen.append(category.type);
    }
    // Kept so the boxes can return to this choice after the scanned state.
    m_chosen = chosen;
    m_session->startScan(chosen);
}

void CleanPage::startClean()
{
    // Kept in m_cleans and looked up again by version when its report arrives.
    auto run = std::make_shared<CleanRun>();
    run->scanGeneration = m_scanGeneration;

    JunkEntryList chosen;
    QTreeWidget *tree = m_ui->resultTreeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *category = tree->topLevelItem(i);
        // Partly ticked categories still go in; only fully unticked ones are skipped.
        if (category->checkState(0) == Qt::Unchecked)
            continue;
        // Every category that is not unticked is recorded, even when none of its entries ends up
        // chosen.
        run->categories.insert(category->data(0, TypeRole).toInt());
        for (int j = 0; j < category->childCount(); ++j) {
            const QTreeWidgetItem *item = category->child(j);
            if (!isCheckable(item) || item->checkState(0) != Qt::Checked)
                continue;
            const int row = item->data(0, RowRole).toInt();
            // A row covers entries from firstEntry up to, but not including, endEntry; entryIds
            // runs parallel to chosen, so the report's result i belongs to entryIds[i].
            for (int id = m_rows.firstEntry(row); id < m_rows.endEntry(row); ++id) {
                if (m_rows.entries().at(id).removable) {
                    chosen.append(m_rows.entries().at(id));
                    run->entryIds.append(id);
                }
            }
        }
    }

    // The version the session returns identifies this clean's cleanFinished signal.
    run->version = m_session->startClean(chosen);
    m_cleans.append(run);
}

QTreeWidgetItem *CleanPage::newCategoryRow(OptionType type, quint64 total)
{
    auto *category = new QTreeWidgetItem;
    category->setCheckState(0, Qt::Checked);
    category->setText(0, JunkCategory::find(type)->translatedLabel());
    category->setText(1, SizeFormat::formatSize(total));
    category->setData(0, TypeRole, int(type));
    category->setData(0, SizeRole, total);
    category->setData(0, SelectedSizeRole, total);
    alignRow(category);
    return category;
}

QTreeWidgetItem *CleanPage::newRow(int row) const
{
    auto *item = new QTreeWidgetItem;
    QStringList paths;
    for (int id = m_rows.firstEntry(row); id < m_rows.endEntry(row); ++id)
        paths.append(m_rows.entries().at(id).path());
    // A row standing for a whole category is named after it and gets no PathRole.
    if (m_rows.isWholeCategory(row)) {
        item->setText(0, JunkCategory::find(m_rows.category(row))->translatedLabel());
    } else {
        const JunkEntry &entry = m_rows.entries().at(m_rows.firstEntry(row));
        item->setText(0, entry.category == OptionBrowser ? JunkPaths::browserLabel(entry.root, entry.name)
                                                         : entry.fileName());
        item->setData(0, PathRole, paths.first());
    }
    // The name says little ("deepin", "pip"): the tool tip tells which folder goes.
    item->setToolTip(0, PlainToolTip::text(paths.join(QLatin1Char('\n'))));
    item->setData(0, TypeRole, int(m_rows.category(row)));
    item->setData(0, RowRole, row);
    // A blocked row is greyed even when its obstacle is None; it just gets no reason in the tool
    // tip.
    if (const JunkEntry *blocker = m_rows.blocker(row)) {
        markLeft(item, JunkEntry::obstacleText(blocker->obstacle));
        if (blocker->obstacle != JunkObstacle::None)
            item->setToolTip(1, obstacleTip(*blocker));
    } else {
        // A partly kept row stays ticked and removable; only its size text and tool tip note what
        // stays.
        const JunkEntry *kept = m_rows.partlyKept(row);
        item->setText(1, sizeText(m_rows.size(row), kept != nullptr));
        item->setCheckState(0, Qt::Checked);
        item->setData(0, SizeRole, m_rows.size(row));
        if (kept)
            item->setToolTip(1, obstacleTip(*kept));
    }
    alignRow(item);
    return item;
}

QTreeWidgetItem *CleanPage::categoryRow(int type) const
{
    // A linear search; null when the category was not scanned.
    QTreeWidget *tree = m_ui->resultTreeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, TypeRole).toInt() == type)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

void CleanPage::onOptionScanResult(int dataVersion, OptionType type, JunkEntryList dataList)
{
    // Drops results that come outside a scan, from an older session version, or for an unknown
    // category; OptionEnd marks the end of the scan.
    if (m_state != Scanning || dataVersion != m_session->version() || (type != OptionEnd && !JunkCategory::find(type)))
        return;
    PendingResult result;
    result.type = type;
    result.entries = std::move(dataList);
    m_pending.append(result);
    // Restarts the zero-interval timer; fillTree works through the queue in time slices.
    m_fillTimer.start();
}

void CleanPage::fillTree()
{
    QElapsedTimer clock;
    clock.start();
    // Time is checked only between slices, so one slice of up to 500 rows can run past the 8 ms.
    while (!m_pending.isEmpty() && clock.nsecsElapsed() < sliceNanoseconds) {
        // OptionEnd is reached only after every earlier result is fully in, because a result
        // leaves the queue only when its last slice is added.
        if (m_pending.first().type == OptionEnd) {
            m_pending.clear();
            m_fillTimer.stop();
            // Scanned must come before refreshSummary, which sets the scanned header only in that
            // state.
            setState(Scanned);
            refreshSummary();
            return;
        }
        if (fillSlice(m_pending.first()))
            m_pending.removeFirst();
    }
    if (m_pending.isEmpty())
        m_fillTimer.stop();
}

// Puts the next rows of one scan result in the tree; true when it is all in.
bool CleanPage::fillSlice(PendingResult &result)
{
    // Only the first slice of a result registers its rows in m_rows, sizes m_rowItems to match and
    // builds the category row; later slices skip this.
    if (!result.category) {
        result.firstRow = m_rows.add(result.type, result.entries);
        result.rowCount = m_rows.count() - result.firstRow;
        m_rowItems.resize(m_rows.count());
        quint64 total = 0;
        for (int row = result.firstRow; row < m_rows.count(); ++row)
            total = addBytes(total, m_rows.size(row));
        result.category = newCategoryRow(result.type, total);
        m_ui->resultTreeWidget->addTopLevelItem(result.category);
        m_options.at(result.type).setResult(SizeFormat::formatSize(total), true);
    }
    QList<QTreeWidgetItem *> items;
    // For example, 1200 rows go in as 500, 500 and 200, and only the third call returns true.
    for (; result.next < result.rowCount && items.size() < rowsPerSlice; ++result.next) {
        const int row = result.firstRow + result.next;
        items.append(newRow(row));
        m_rowItems[row] = items.last();
    }
    // One addChildren call per slice, rather than one per row.
    result.category->addChildren(items);
    return result.next == result.rowCount;
}

void CleanPage::setCategoryChecked(QTreeWidgetItem *category, Qt::CheckState state)
{
    QTreeWidget *tree = m_ui->resultTreeWidget;
    {
        // One repaint instead of a model signal per row: a category may hold
        // tens of thousands of them.
        const QSignalBlocker blocker(tree->model());
        for (int i = 0; i < category->childCount(); ++i) {
            // Rows the clean cannot remove keep their unticked state.
            if (isCheckable(category->child(i)))
                category->child(i)->setCheckState(0, state);
        }
    }
    // With the model's signals blocked, the view is repainted by hand.
    tree->viewport()->update();
}

void CleanPage::updateCategoryFromChildren(QTreeWidgetItem *category)
{
    quint64 selected = 0;
    int checkable = 0;
    int checked = 0;
    // Only rows the user can tick count: with 3 checkable rows and 1 ticked, the category becomes
    // PartiallyChecked and its selected size is that one row.
    for (int i = 0; i < category->childCount(); ++i) {
        const QTreeWidgetItem *child = category->child(i);
        if (!isCheckable(child))
            continue;
        ++checkable;
        if (child->checkState(0) == Qt::Checked) {
            selected = addBytes(selected, sizeOf(child, SizeRole));
            ++checked;
        }
    }
    // A category with no checkable rows keeps its current tick.
    if (checkable > 0) {
        category->setCheckState(0, checked == 0          ? Qt::Unchecked
                                   : checked < checkable ? Qt::PartiallyChecked
                                                         : Qt::Checked);
    }
    category->setData(0, SelectedSizeRole, selected);
}

void CleanPage::on_resultTreeWidget_itemClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column)
    if (item->checkState(0) == Qt::PartiallyChecked)
        return;
    if (item->childCount() > 0) {
        // The children follow the category's new tick. Ticked, the selected size is the category's
        // own; unticked, it is own minus the children's sum, floored at 0 by qMin (10 MB own and
        // 10 MB of rows give 0).
        setCategoryChecked(item, item->checkState(0));
        quint64 childrenSize = 0;
        for (int i = 0; i < item->childCount(); ++i)
            childrenSize = addBytes(childrenSize, sizeOf(item->child(i), SizeRole));
        const quint64 own = sizeOf(item, SizeRole);
        const quint64 selected = item->checkState(0) == Qt::Checked ? own : own - qMin(own, childrenSize);
        item->setData(0, SelectedSizeRole, selected);
    }
    // A row's click updates its category's tick and selected size.
    if (QTreeWidgetItem *parent = item->parent())
        updateCategoryFromChildren(parent);
    refreshSummary();
}

// Space ticks the current row as a click on its box does, so that the
// category and the sizes follow the keyboard too.
bool CleanPage::eventFilter(QObject *watched, QEvent *event)
{
    QTreeWidget *tree = m_ui->resultTreeWidget;
    // Space on the tree is always consumed, even with no current row, so the tree's own Space
    // handling never runs.
    if (watched != tree || event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Space)
        return QWidget::eventFilter(watched, event);
    QTreeWidgetItem *item = tree->currentItem();
    if (item && isCheckable(item)) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // The same path as a click, so the category and the summary follow.
        on_resultTreeWidget_itemClicked(item, 0);
    }
    return true;
}

void CleanPage::onOptionToggled(int type)
{
    QTreeWidgetItem *category = categoryRow(type);
    // Boxes drive the tree only while scanned, and only for a category that is in it.
    if (m_state != Scanned || !category)
        return;
    // A partly ticked box counts as ticked, so it ticks the whole category.
    const bool checked = m_options.at(type).checkBox->checkState() != Qt::Unchecked;
    category->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    on_resultTreeWidget_itemClicked(category, 0);
}

// In the scanned state each box shows its category's tick, partial ticks
// included; a category that was not scanned cannot be chosen.
void CleanPage::syncOptionBoxes()
{
    if (m_state != Scanned)
        return;
    for (const JunkCategory &junk : JunkCategory::all()) {
        QCheckBox *box = m_options.at(junk.type).checkBox;
        const QTreeWidgetItem *category = categoryRow(junk.type);
        // A category that was not scanned gets a disabled box.
        box->setEnabled(category != nullptr);
        if (!category)
            continue;
        const Qt::CheckState state = category->checkState(0);
        // Tristate only while partial, so the user's next click moves the box to fully on or off.
        box->setTristate(state == Qt::PartiallyChecked);
        box->setCheckState(state);
    }
}

// Recomputes every total from the category rows' roles, not from m_rows.
void CleanPage::refreshSummary()
{
    quint64 scannedTotal = 0;
    quint64 selectedTotal = 0;
    QTreeWidget *tree = m_ui->resultTreeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        const int type = category->data(0, TypeRole).toInt();
        // The category's text shows its selected size, not the size scanned.
        category->setText(1, SizeFormat::formatSize(sizeOf(category, SelectedSizeRole)));
        scannedTotal = addBytes(scannedTotal, sizeOf(category, SizeRole));
        // An unticked category adds nothing to the selected total, whatever its SelectedSizeRole
        // holds.
        const quint64 shown = category->checkState(0) != Qt::Unchecked ? sizeOf(category, SelectedSizeRole) : 0;
        selectedTotal = addBytes(selectedTotal, shown);
        // Only known categories have an option row to update.
        if (JunkCategory::find(OptionType(type)))
            m_options.at(type).setResult(SizeFormat::formatSize(shown), true);
    }
    if (m_state == Scanned) {
        setHeader(tr("扫描出%1垃圾").arg(SizeFormat::formatSize(scannedTotal)),
                  tr("己选择%1垃圾").arg(SizeFormat::formatSize(selectedTotal)), QStringLiteral("clean-1"));
    }
    m_ui->optionTitle->setText(
        QStringLiteral("<font style=color:#FF6967;>%1</font>").arg(SizeFormat::formatSize(selectedTotal)));
    // Runs last, so the boxes match the ticks just summed.
    syncOptionBoxes();
}

void CleanPage::onOptionExpand(int expand)
{
    QTreeWidget *tree = m_ui->resultTreeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        // Only the chosen category opens; -1 matches none, so all close. The results page is index
        // 1.
        category->setExpanded(category->data(0, TypeRole).toInt() == expand);
    }
    m_ui->stackedWidget->setCurrentIndex(1);
}

// Removed rows leave the tree; rows that stayed are greyed with the reason.
// A row for a whole category stays and shows what is left of it.
void CleanPage::applyCleanResults(const CleanRun &run)
{
    // m_rows takes the clean first, so the blocker and size checks below see what the clean left.
    m_rows.applyClean(run.entryIds, run.report.results);
    QSet<int> reachedRows;
    for (int i = 0; i < run.report.results.size(); ++i) {
        // Only entries the clean reached change their rows.
        if (run.report.results.at(i).reached)
            reachedRows.insert(m_rows.rowOf(run.entryIds.at(i)));
    }
    QSet<QTreeWidgetItem *> removedRows;
    QSet<QTreeWidgetItem *> touched;
    for (int row : qAsConst(reachedRows)) {
        QTreeWidgetItem *item = m_rowItems.at(row);
        // Null when an earlier clean already removed the row.
        if (!item)
            continue;
        touched.insert(item->parent());
        // A whole-category row stays, showing only its new size.
        if (m_rows.isWholeCategory(row)) {
            item->setData(0, SizeRole, m_rows.size(row));
            item->setText(1, SizeFormat::formatSize(m_rows.size(row)));
        } else if (const JunkEntry *blocker = m_rows.blocker(row)) {
            markLeft(item, JunkEntry::obstacleText(blocker->obstacle));
        } else {
            removedRows.insert(item);
            // Cleared so a later clean never touches the item deleted below.
            m_rowItems[row] = nullptr;
        }
    }
    for (QTreeWidgetItem *category : qAsConst(touched)) {
        // Skips a null parent.
        if (!category)
            continue;
        // A new list of what stays: erasing rows one by one from the taken
        // list would move the rest each time, tens of thousands of times.
        QList<QTreeWidgetItem *> kept;
        quint64 total = 0;
        const QList<QTreeWidgetItem *> taken = category->takeChildren();
        for (QTreeWidgetItem *row : taken) {
            if (removedRows.contains(row)) {
                delete row;
            } else {
                total = addBytes(total, sizeOf(row, SizeRole));
                kept.append(row);
            }
        }
        category->addChildren(kept);
        // The category's size is rebuilt from the rows that stay.
        category->setData(0, SizeRole, total);
        updateCategoryFromChildren(category);
    }
}

// What each category the clean was given came to: "清理完成" when nothing
// of it is left, the reason when nothing of it could go, else what it
// freed and that part stays. Rows the user unticked are no part of it.
QMap<int, QString> CleanPage::categoryOutcomes(const CleanRun &run) const
{
    QMap<int, QString> outcomes;
    // A clean from an older scan gives no outcomes: its entry ids no longer point to the current
    // rows.
    if (run.scanGeneration != m_scanGeneration)
        return outcomes;
    QMap<int, quint64> freed;
    QMap<int, int> removed;
    for (int i = 0; i < run.report.results.size(); ++i) {
        const JunkCleanResult &result = run.report.results.at(i);
        const int type = m_rows.entries().at(run.entryIds.at(i)).category;
        freed[type] = addBytes(freed.value(type), result.bytesRemoved);
        // Only entries both reached and gone count as removed.
        if (result.reached && result.gone)
            ++removed[type];
    }
    QMap<int, QStringList> reasons;
    for (const JunkEntry &entry : m_rows.entries()) {
        // Every entry still unremovable in a category the clean was given adds its reason once; an
        // obstacle of None reads as Failed.
        if (entry.removable || !run.categories.contains(entry.category))
            continue;
        const QString reason = JunkEntry::obstacleText(entry.obstacle == JunkObstacle::None ? JunkObstacle::Failed
                                                                                            : entry.obstacle);
        if (!reasons[entry.category].contains(reason))
            reasons[entry.category].append(reason);
    }
    // For example, a category with two different reasons and nothing removed gets the partial text
    // with its freed size.
    for (int type : run.categories) {
        const QStringList left = reasons.value(type);
        if (left.isEmpty())
            outcomes.insert(type, QStringLiteral("<font style=color:#27D086;>%1</font>").arg(tr("清理完成")));
        else if (removed.value(type) == 0 && left.size() == 1)
            outcomes.insert(type, left.first());
        else
            outcomes.insert(type, tr("%1（部分保留）").arg(SizeFormat::formatSize(freed.value(type))));
    }
    return outcomes;
}

void CleanPage::showCleanReport(const JunkCleanReport &report, bool stopped)
{
    QStringList lines;
    if (stopped)
        lines << tr("已停止清理，清理了%1垃圾").arg(SizeFormat::formatSize(report.bytesRemoved));
    QStringList reasons;
    for (const JunkCleanResult &result : report.results) {
        // Only entries the clean reached but could not remove give a reason.
        if (!result.reached || result.gone)
            continue;
        const QString reason = JunkEntry::obstacleText(result.obstacle == JunkObstacle::None ? JunkObstacle::Failed
                                                                                             : result.obstacle);
        if (!reasons.contains(reason))
            reasons << reason;
    }
    if (!reasons.isEmpty())
        lines << tr("%n项未能清理：%1", nullptr, report.leftCount()).arg(reasons.join(tr("、", "between reasons")));
    m_ui->lblCleanReport->setText(lines.join(QLatin1Char('\n')));
    m_ui->lblCleanReport->setVisible(!lines.isEmpty());
}

void CleanPage::onCleanFinished(int dataVersion, JunkCleanReport report)
{
    auto found = std::find_if(m_cleans.begin(), m_cleans.end(), [dataVersion](const std::shared_ptr<CleanRun> &run) {
        return run->version == dataVersion;
    });
    // An unknown version, or a report already handled, is ignored.
    if (found == m_cleans.end())
        return;
    const std::shared_ptr<CleanRun> run = *found;
    // Erased so each run's report is handled only once.
    m_cleans.erase(found);
    run->report = report;
    // Rows change only while the tree still comes from the scan this clean started from.
    if (run->scanGeneration == m_scanGeneration)
        applyCleanResults(*run);

    // True for the newest clean the session started; older ones never take over the page.
    const bool latest = dataVersion == m_session->version();
    bool reportShown = false;
    if (latest && m_state == Cleaning) {
        // Set before setState, because the Cleaned face shows m_outcomes.
        m_outcomes = categoryOutcomes(*run);
        setState(Cleaned);
        // After setState, since the Cleaned face names no header image and would not touch the
        // header.
        setHeader(tr("成功清理了%1垃圾").arg(SizeFormat::formatSize(report.bytesRemoved)), tr("请保持清理的好习惯"),
                  QStringLiteral("clean-2"));
        showCleanReport(report, false);
        reportShown = true;
    } else if (m_state == Scanned && run->scanGeneration == m_scanGeneration) {
        // A stopped clean: the rows it removed are gone; say what it freed.
        refreshSummary();
        if (latest) {
            showCleanReport(report, true);
            reportShown = true;
        }
    }
    // Whatever a clean removed counts, stopped or not, shown or not; a
    // record that failed is said under the report it belongs to.
    QString notRecorded;
    // recordClean runs for every report; its failure is shown only under a report this call
    // showed, in plain text.
    if (!CleanStatistics::instance()->recordClean(report.bytesRemoved, &notRecorded) && reportShown) {
        QLabel *label = m_ui->lblCleanReport;
        const QString line = tr("清理记录未能保存：%1").arg(notRecorded);
        label->setTextFormat(Qt::PlainText);
        label->setText(label->text().isEmpty() ? line : label->text() + QLatin1Char('\n') + line);
        label->show();
    }
}
