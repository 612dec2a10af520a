// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/clean/cleansession.h"

#include "core/junk/junkscanner.h"

#include <QFutureInterface>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Sleeps in short steps so that a stop is not kept waiting.
bool sleepUnlessStopped(std::chrono::milliseconds pause, const std::atomic_bool &stop)
{
    // Steps are at most 50 ms: a 120 ms pause sleeps 50, 50, then 20. A zero pause sleeps nothing
    // and just reports the flag.
    for (qint64 slept = 0; slept < pause.count() && !stop; slept += 50)
        QThread::msleep(ulong(qMin<qint64>(50, pause.count() - slept)));
    return !stop;
}

} // namespace

CleanSession::CleanSession(QObject *parent)
    : QObject(parent)
{
    // Registered so signals and watchers carrying these types can be queued from pool threads to
    // the GUI thread.
    qRegisterMetaType<OptionType>("OptionType");
    qRegisterMetaType<JunkEntryList>("JunkEntryList");
    qRegisterMetaType<JunkCleanReport>("JunkCleanReport");
}

CleanSession::~CleanSession()
{
    // Any reports of cleans still in flight are dropped here, since the returned list is ignored.
    stopAll();
}

void CleanSession::setPauses(std::chrono::milliseconds afterScan, std::chrono::milliseconds afterClean)
{
    m_scanPause = afterScan;
    m_cleanPause = afterClean;
}

CleanSession::Job &CleanSession::addJob(QFutureWatcherBase *watcher, const QFuture<void> &future)
{
    // The newest job is told to stop before a new one takes its place; the returned reference is
    // only valid until m_jobs changes.
    stop();
    Job job;
    job.version = ++m_version;
    job.stop = std::make_shared<std::atomic_bool>(false);
    job.future = future;
    job.watcher = watcher;
    m_jobs.append(job);
    return m_jobs.last();
}

void CleanSession::dropJob(int version)
{
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [version](const Job &job) { return job.version == version; });
    if (found == m_jobs.end())
        return;
    // deleteLater, because dropJob runs inside this watcher's own finished handler.
    found->watcher->deleteLater();
    m_jobs.erase(found);
}

int CleanSession::startScan(const QVector<OptionType> &types)
{
    // The categories come back one at a time as results of one future.
    QFutureInterface<ScanPart> promise;
    // The promise is driven by hand, so it must be marked started before the watcher attaches.
    promise.reportStarted();
    auto *watcher = new QFutureWatcher<ScanPart>(this);
    Job &job = addJob(watcher, promise.future());
    const int version = job.version;
    const std::shared_ptr<std::atomic_bool> stop = job.stop;
    // Each result carries the job's version, so the receiver can ignore parts from a superseded
    // scan.
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher, version](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const ScanPart part = watcher->resultAt(i);
            emit scanResult(version, part.type, part.entries);
        }
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, version] { dropJob(version); });
    watcher->setFuture(promise.future());

    const std::chrono::milliseconds pause = m_scanPause;
    QThreadPool::globalInstance()->start([promise, types, stop, pause]() mutable {
        for (OptionType type : types) {
            // A category whose scan was stopped partway is discarded, not reported.
            ScanPart part{type, JunkScanner::scan(type, stop.get())};
            if (*stop)
                break;
            promise.reportResult(part, -1);
        }
        // After the last category and the pause, a default ScanPart is reported as an end marker,
        // unless stopped.
        if (!*stop && sleepUnlessStopped(pause, *stop))
            promise.reportResult(ScanPart(), -1);
        // Always reached, so finished fires and dropJob removes the job even after a stop.
        promise.reportFinished();
    });
    return version;
}

int CleanSession::startClean(const JunkEntryList &entries)
{
    stop();
    // A stopped job may still be finishing: this one waits for it.
    QFuture<void> previous = m_jobs.isEmpty() ? QFuture<void>() : m_jobs.last().future;
    // addJob will bump m_version by one, so the version is known before the job exists; the assert
    // checks this.
    const int version = m_version + 1;
    auto stop = std::make_shared<std::atomic_bool>(false);
    const std::chrono::milliseconds pause = m_cleanPause;
    const QFuture<JunkCleanReport> future = QtConcurrent::run([entries, stop, previous, pause]() mutable {
        previous.waitForFinished();
        JunkCleanReport report = JunkCleaner::clean(entries, stop.get());
        if (!report.stopped)
            sleepUnlessStopped(pause, *stop);
        return report;
    });
    auto *watcher = new QFutureWatcher<JunkCleanReport>(this);
    Job &job = addJob(watcher, future);
    Q_ASSERT(job.version == version);
    // addJob made its own flag; it is replaced by the one the worker holds, otherwise stopping
    // this clean would never reach it.
    job.stop = stop;
    job.clean = future;
    job.isClean = true;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, version] {
        // The result is read before dropJob; the watcher is only deleted later, so it is still
        // valid.
        const JunkCleanReport report = watcher->result();
        dropJob(version);
        emit cleanFinished(version, report);
    });
    watcher->setFuture(future);
    return version;
}

void CleanSession::stop()
{
    // Only the newest job needs flagging; older ones were flagged when replaced.
    if (!m_jobs.isEmpty())
        *m_jobs.last().stop = true;
}

QVector<JunkCleanReport> CleanSession::stopAll()
{
    // All flags are set first, so every job winds down at once before any wait begins.
    for (const Job &job : qAsConst(m_jobs))
        *job.stop = true;
    QVector<JunkCleanReport> unreported;
    for (Job &job : m_jobs) {
        job.future.waitForFinished();
        // Only cleans give a report; scans add nothing.
        if (job.isClean)
            unreported.append(job.clean.result());
        // Deleted at once, which drops its finished handler, so a clean's report comes back here
        // instead of through cleanFinished.
        delete job.watcher;
    }
    m_jobs.clear();
    return unreported;
}
