// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkcleaner.h"
#include "core/junk/junkentry.h"
#include "core/junk/optiontype.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QVector>

#include <atomic>
#include <chrono>
#include <memory>

// The Clean page's jobs: scans and cleans on the global thread pool, each
// with its stop flag, a version that tells its results from an older job's,
// and a watcher that brings what it reports back to this object's thread.
// Holds no widgets.
class CleanSession : public QObject
{
    Q_OBJECT
public:
    explicit CleanSession(QObject *parent = nullptr);
    ~CleanSession() override;

    // How long a finished scan, and a clean that was not stopped, keep the
    // busy view up so that it does not merely flicker. Tests shorten them.
    void setPauses(std::chrono::milliseconds afterScan, std::chrono::milliseconds afterClean);

    // Each start stops the running job and returns the new job's version;
    // a clean starts after any stopped clean that is still finishing its
    // entry in hand, so that reports come in order.
    int startScan(const QVector<OptionType> &types);
    int startClean(const JunkEntryList &entries);
    // The latest job: a scan ends at once, a clean after the entry in hand.
    void stop();
    // Stops every job and waits for it. Returns the reports of cleans that
    // finished without being handed on: what they freed is freed all the same.
    QVector<JunkCleanReport> stopAll();

    // The latest job's version.
    int version() const { return m_version; }

signals:
    // One per category in the order asked, then OptionEnd with no entries
    // after the pause; a stopped scan reports nothing more.
    void scanResult(int version, OptionType type, JunkEntryList entries);
    void cleanFinished(int version, JunkCleanReport report);

private:
    struct ScanPart {
        OptionType type = OptionEnd;
        JunkEntryList entries;
    };
    struct Job {
        int version = 0;
        std::shared_ptr<std::atomic_bool> stop;
        QFuture<void> future;
        QFutureWatcherBase *watcher = nullptr;
        // A clean's, whose result is its report.
        QFuture<JunkCleanReport> clean;
        bool isClean = false;
    };

    Job &addJob(QFutureWatcherBase *watcher, const QFuture<void> &future);
    void dropJob(int version);

    int m_version = 0;
    std::chrono::milliseconds m_scanPause{2000};
    std::chrono::milliseconds m_cleanPause{1500};
    QList<Job> m_jobs;
};
