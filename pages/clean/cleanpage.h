#pragma once

#include "core/junkcleaner.h"
#include "core/optiontype.h"

#include <QFileInfoList>
#include <QFuture>
#include <QList>
#include <QWidget>

#include <atomic>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace Ui {
class CleanPage;
}

// Scans for junk, lets the user review it per category and per file, and
// cleans what stays ticked. Scans and cleans run on the global thread pool
// and report back through the two signals, queued on the GUI thread.
class CleanPage : public QWidget
{
    Q_OBJECT
public:
    enum State { Initial = 0, Ready = 1, Scanning = 2, Scanned = 3, Cleaning = 4, Cleaned = 5 };
    enum Role { TypeRole = Qt::UserRole + 1, PathRole, SizeRole, SelectedSizeRole };

    explicit CleanPage(QWidget *parent = nullptr);
    // Waits for running jobs: a scan stops at once, a clean after the path
    // in hand.
    ~CleanPage() override;

    int state() const { return m_state; }

signals:
    void optionScanResult(int dataVersion, OptionType type, QFileInfoList dataList);
    void cleanFinish(bool isSuccess, qulonglong cleanSize, qulonglong targetSize);

private slots:
    void on_scanAction_clicked();
    void on_cancelAction_clicked();
    void on_back_clicked();
    void on_resultTreeWidget_itemClicked(QTreeWidgetItem *item, int column);
    void onOptionScanResult(int dataVersion, OptionType type, QFileInfoList dataList);
    void onCleanFinished(bool isSuccess, qulonglong cleanSize, qulonglong targetSize);
    void onOptionExpand(int expand);

private:
    struct OptionRow {
        QWidget *container = nullptr;
        QCheckBox *checkBox = nullptr;
        QPushButton *arrow = nullptr;
        QLabel *description = nullptr;
        void setResult(const QString &text, bool arrowVisible) const;
    };

    void setHeader(const QString &title, const QString &subtitle, const QString &image);
    void setState(int state);
    void refreshSummary();
    void startScan();
    void startClean();
    JunkSelection selection() const;
    void addCategory(OptionType type, const QFileInfoList &entries);
    void trackJob(const QFuture<void> &future);
    bool sleepUnlessStopped(int milliseconds) const;

    std::unique_ptr<Ui::CleanPage> m_ui;
    QList<OptionRow> m_options;
    int m_state = Initial;
    QFuture<void> m_future;
    int m_dataVersion = 0;
    // Jobs still alive, so that the destructor can wait for them.
    QList<QFuture<void>> m_jobs;
    std::atomic_bool m_stopJobs{false};
};
