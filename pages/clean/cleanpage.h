// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkcleaner.h"
#include "core/junk/junkentry.h"
#include "core/junk/optiontype.h"
#include "pages/clean/cleanrows.h"
#include "pages/clean/cleansession.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace Ui {
class CleanPage;
}

// Scans for junk, lets the user review it per category and per file, and
// cleans what stays ticked. Scans (listing and measuring) and cleans run on
// the global thread pool and report back through the two signals, queued on
// the GUI thread; the tree is filled a slice at a time so the window stays
// responsive however much is found.
class CleanPage : public QWidget
{
    Q_OBJECT
public:
    enum State { Initial = 0, Ready = 1, Scanning = 2, Scanned = 3, Cleaning = 4, Cleaned = 5 };
    // RowRole: the row's id in the scan's CleanRows.
    enum Role { TypeRole = Qt::UserRole + 1, PathRole, SizeRole, SelectedSizeRole, RowRole };

    explicit CleanPage(QWidget *parent = nullptr);
    // Stops running jobs and waits: a scan ends at once, a clean after the
    // entry in hand; what a clean freed is recorded even then.
    ~CleanPage() override;

    int state() const { return m_state; }
    // Its jobs; tests shorten their pauses.
    CleanSession *session() const { return m_session; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void optionScanResult(int dataVersion, OptionType type, JunkEntryList dataList);
    void cleanFinish(int dataVersion, JunkCleanReport report);

private slots:
    void on_scanAction_clicked();
    void on_cancelAction_clicked();
    void on_back_clicked();
    void on_resultTreeWidget_itemClicked(QTreeWidgetItem *item, int column);
    void onOptionScanResult(int dataVersion, OptionType type, JunkEntryList dataList);
    void onCleanFinished(int dataVersion, JunkCleanReport report);
    void onOptionExpand(int expand);

private:
    struct OptionRow {
        QWidget *container = nullptr;
        QCheckBox *checkBox = nullptr;
        QPushButton *arrow = nullptr;
        QLabel *description = nullptr;
        void setResult(const QString &text, bool arrowVisible) const;
    };
    // A scan result waiting to be put in the tree.
    struct PendingResult {
        OptionType type = OptionEnd;
        JunkEntryList entries;
        int firstRow = 0;
        int rowCount = 0;
        int next = 0;
        QTreeWidgetItem *category = nullptr;
    };
    // A clean in flight: what it was given, and its report once done.
    struct CleanRun {
        int version = 0;
        int scanGeneration = 0;
        QVector<int> entryIds;
        // The categories ticked, wholly or in part, when it started.
        QSet<int> categories;
        JunkCleanReport report;
    };

    void setHeader(const QString &title, const QString &subtitle, const QString &image);
    void setState(State state);
    void refreshSummary();
    void startScan();
    void startClean();
    void fillTree();
    bool fillSlice(PendingResult &result);
    QTreeWidgetItem *newCategoryRow(OptionType type, quint64 total);
    QTreeWidgetItem *newRow(int row) const;
    QTreeWidgetItem *categoryRow(int type) const;
    void setCategoryChecked(QTreeWidgetItem *category, Qt::CheckState state);
    void updateCategoryFromChildren(QTreeWidgetItem *category);
    void onOptionToggled(int type);
    void syncOptionBoxes();
    void applyCleanResults(const CleanRun &run);
    void showCleanReport(const JunkCleanReport &report, bool stopped);
    QMap<int, QString> categoryOutcomes(const CleanRun &run) const;

    // The form keeps the names the style sheet and the slots know: the rows
    // cOption, lOption, bOption and rbOption (check boxes cb_cache,
    // cb_cache_3, b_cb, cb_cache_2) are cache, log, browser and trash;
    // scanAction is named cleanAction while it cleans; back leaves the tree.
    std::unique_ptr<Ui::CleanPage> m_ui;
    QList<OptionRow> m_options;
    State m_state = Initial;
    CleanSession *m_session = nullptr;
    // Bumped by every scan: the tree and m_rows belong to one scan.
    int m_scanGeneration = 0;
    CleanRows m_rows;
    // The tree item of each of m_rows' rows; none once removed.
    QVector<QTreeWidgetItem *> m_rowItems;
    QList<PendingResult> m_pending;
    // The categories the user chose for the last scan.
    QVector<OptionType> m_chosen;
    // What the last clean shows on each category's option row.
    QMap<int, QString> m_outcomes;
    QTimer m_fillTimer;
    QList<std::shared_ptr<CleanRun>> m_cleans;
};
