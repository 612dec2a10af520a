// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/appstorebackend.h"

#include "core/system/logging.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

// The failure texts of a call that did not give what was asked.
QString answerText(AppStoreService::Answer answer)
{
    // Each answer other than Ok gets its own user-facing text; Ok and Error fall through to the
    // generic service-error text below the switch, so every Answer value yields a non-empty
    // message.
    switch (answer) {
    case AppStoreService::Answer::NoService:
        return AppStoreBackend::tr("应用商店服务已退出。");
    case AppStoreService::Answer::NoReply:
        return AppStoreBackend::tr("应用商店服务没有应答。");
    case AppStoreService::Answer::Invalid:
        return AppStoreBackend::tr("应用商店服务的应答无法识别。");
    case AppStoreService::Answer::Ok:
    case AppStoreService::Answer::Error:
        break;
    }
    return AppStoreBackend::tr("应用商店服务出错。");
}

// Desktop files are read off the GUI thread: the daemon names them, and any
// of them may be slow to read.
InstalledAppInfoList withDesktopInfo(InstalledAppInfoList apps)
{
    // Runs on a pool thread. The list arrives by value, so the copy's desktop info is filled
    // without touching the caller's list, and that copy goes back to the watcher.
    for (InstalledAppInfo &app : apps)
        app.loadDesktopInfo();
    return apps;
}

// Builds one row per daemon record. The app's id is the row's only package, and remove() later
// looks it up in m_listed.
RemovableApp removable(const InstalledAppInfo &app)
{
    RemovableApp removable;
    removable.id = app.id;
    // A desktop file without a name still gets a row the user can read.
    removable.name = app.displayName.isEmpty() ? app.name : app.displayName;
    removable.iconName = app.iconName;
    removable.packages = QStringList{app.id};
    return removable;
}

} // namespace

AppStoreBackend::AppStoreBackend(QObject *parent)
    : PackageBackend(parent)
    , m_service(new AppStoreService(this))
{
    // Registered so these types can travel through queued signal connections.
    qRegisterMetaType<RemovableAppList>("RemovableAppList");
    qRegisterMetaType<RemovalPlan>("RemovalPlan");
    qRegisterMetaType<PackageError>("PackageError");
    connect(m_service, &AppStoreService::installedListed, this, &AppStoreBackend::onInstalledListed);
    connect(m_service, &AppStoreService::removalRequested, this, &AppStoreBackend::onRemovalRequested);
    connect(m_service, &AppStoreService::jobsListed, this, &AppStoreBackend::onJobsListed);
    // Single-shot, so the next poll is scheduled only after a job-list answer has come back.
    m_poll.setSingleShot(true);
    m_poll.setInterval(jobPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &AppStoreBackend::pollJobs);
}

AppStoreBackend::~AppStoreBackend() = default;

PackageBackend::Kind AppStoreBackend::kind() const
{
    return Kind::AppStore;
}

void AppStoreBackend::list()
{
    m_service->requestInstalled();
}

void AppStoreBackend::onInstalledListed(const InstalledAppInfoList &apps, AppStoreService::Answer answer)
{
    // NoService maps to PackageError::NoService. NoReply, Invalid and Error all become Failed,
    // each with its answerText.
    if (answer != AppStoreService::Answer::Ok) {
        qCWarning(lcUninstall).noquote() << "No list from the app store:" << answerText(answer);
        emit failed(answer == AppStoreService::Answer::NoService ? PackageError::NoService : PackageError::Failed,
                    answerText(answer));
        return;
    }
    // The watcher is parented to this backend, so its finished handler runs on this object's
    // thread after the pool thread has loaded the desktop files.
    auto *watcher = new QFutureWatcher<InstalledAppInfoList>(this);
    connect(watcher, &QFutureWatcher<InstalledAppInfoList>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const InstalledAppInfoList loaded = watcher->result();
        // m_listed is replaced wholesale, so a later removal finds only the ids of this listing.
        // An id listed twice keeps the later record in m_listed, although both rows are shown.
        m_listed.clear();
        RemovableAppList found;
        for (const InstalledAppInfo &app : loaded) {
            m_listed.insert(app.id, app);
            found.append(removable(app));
        }
        // applicationsFound is skipped for an empty list, but listFinished always follows, so it
        // reliably ends a listing.
        if (!found.isEmpty())
            emit applicationsFound(found);
        emit listFinished();
    });
    watcher->setFuture(QtConcurrent::run(withDesktopInfo, apps));
}

void AppStoreBackend::simulate(const RemovableAppList &apps)
{
    RemovalPlan plan;
    for (const RemovableApp &app : apps)
        plan.append({app.id, app.name, app.bytes, true});
    // Answered from the event loop, as every other backend answers.
    QMetaObject::invokeMethod(
        this, [this, plan] { emit simulated(plan); }, Qt::QueuedConnection);
}

void AppStoreBackend::remove(const RemovalPlan &plan)
{
    // A removal asked for while another runs is dropped with only a log line. No signal answers
    // it, so callers wait for the running one's removed or failed.
    if (m_removing) {
        qCWarning(lcUninstall) << "A removal is already running; the new one is refused";
        return;
    }
    m_removing = true;
    // The overall limit starts here, before any Remove call, and all per-removal state is reset.
    m_removalClock.start();
    m_pendingRequests = 0;
    m_requestedJobs = 0;
    m_runningJobs.clear();
    m_error = PackageError::None;
    m_errorMessage.clear();
    // A progress of -1 is sent while no job is known; percentages follow only once onJobsListed
    // sees jobs end.
    emit progressChanged(-1, tr("正在卸载"));
    for (const RemovalPlan::Package &package : plan.packages) {
        const auto listed = m_listed.constFind(package.id);
        // Ids missing from the last listing are noted as PackageGone and skipped; the other ids
        // still go ahead.
        if (listed == m_listed.constEnd()) {
            noteProblem(PackageError::PackageGone, tr("%1已不在应用商店的列表中。").arg(package.name));
            continue;
        }
        // Counts the Remove calls awaiting an answer. onRemovalRequested decrements it and moves
        // on only when it reaches zero.
        ++m_pendingRequests;
        // However long the daemon takes to hand out the job, it is the same
        // removal: the overall limit is the only one.
        m_service->requestRemoval(*listed, removalLimitMs);
    }
    // If nothing was requested, the result still arrives queued, after remove returns. For
    // example, a plan whose two ids are both gone ends in failed with the first PackageGone
    // message.
    if (m_pendingRequests == 0)
        QMetaObject::invokeMethod(this, &AppStoreBackend::finishRemoval, Qt::QueuedConnection);
}

void AppStoreBackend::onRemovalRequested(const InstalledAppInfo &app, const QString &jobPath,
                                         AppStoreService::Answer answer, const QString &error)
{
    // Answers that arrive after the removal ended, or beyond the number requested, are ignored so
    // they cannot unbalance the count.
    if (!m_removing || m_pendingRequests == 0)
        return;
    --m_pendingRequests;
    const QString name = app.displayName.isEmpty() ? app.name : app.displayName;
    // Only Ok adds a job to follow. m_requestedJobs is the denominator of the progress percentage.
    if (answer == AppStoreService::Answer::Ok) {
        m_runningJobs.append(jobPath);
        ++m_requestedJobs;
    } else if (answer == AppStoreService::Answer::Error) {
        noteProblem(PackageError::Failed, tr("应用商店未能卸载%1：%2").arg(name, error));
    } else {
        noteProblem(PackageError::Failed, tr("%1没有卸载：%2").arg(name, answerText(answer)));
    }
    // All Remove answers are awaited before jobs are followed. If none gave a job, the removal
    // ends now, and it fails if any problem was noted.
    if (m_pendingRequests > 0)
        return;
    if (m_runningJobs.isEmpty())
        finishRemoval();
    else
        pollJobs();
}

void AppStoreBackend::pollJobs()
{
    // Both the timer and the last Remove answer call this, so m_jobListAsked keeps one jobList
    // call in flight.
    if (!m_removing || m_jobListAsked)
        return;
    m_jobListAsked = true;
    const qint64 left = removalLimitMs - m_removalClock.elapsed();
    // The wait is the time left, clamped to 1..jobListTimeoutMs. With 9 min 50 s elapsed it is
    // 10000 ms. With 2 min elapsed it is capped at 25000. Past the limit it is 1 ms.
    m_service->requestJobs(int(qBound<qint64>(1, left, AppStoreService::jobListTimeoutMs)));
}

void AppStoreBackend::onJobsListed(const QStringList &jobPaths, AppStoreService::Answer answer)
{
    // Cleared before the m_removing check, so a reply landing after the removal ended does not
    // block the next removal's polls.
    m_jobListAsked = false;
    if (!m_removing)
        return;
    if (answer == AppStoreService::Answer::Ok) {
        const int before = m_runningJobs.size();
        // Keeps only the jobs the daemon still lists. A job absent from the list counts as done,
        // whatever its outcome.
        for (auto job = m_runningJobs.begin(); job != m_runningJobs.end();)
            job = jobPaths.contains(*job) ? job + 1 : m_runningJobs.erase(job);
        if (m_runningJobs.isEmpty()) {
            finishRemoval();
            return;
        }
        if (m_runningJobs.size() != before)
            emit progressChanged(100 * (m_requestedJobs - m_runningJobs.size()) / m_requestedJobs, tr("正在卸载"));
    } else if (answer != AppStoreService::Answer::NoReply) {
        // Nothing more can be learnt from a daemon that left or talks
        // nonsense; the reloaded list shows what went.
        qCWarning(lcUninstall).noquote() << "Following the app store's jobs ends:" << answerText(answer);
        finishRemoval();
        return;
    }
    // A slow answer is not the end of the removal: ask again, within the limit.
    if (m_removalClock.elapsed() >= removalLimitMs) {
        // The %n count is the limit in whole minutes, which is 10 with removalLimitMs as declared.
        noteProblem(PackageError::Failed, tr("卸载在%n分钟内没有完成。", nullptr, removalLimitMs / 60000));
        finishRemoval();
        return;
    }
    // On NoReply, or while jobs remain, the next look comes jobPollIntervalMs later.
    m_poll.start();
}

void AppStoreBackend::noteProblem(PackageError error, const QString &message)
{
    qCWarning(lcUninstall).noquote() << message;
    // The first problem is the one the user reads; the log has the rest.
    if (m_error == PackageError::None) {
        m_error = error;
        m_errorMessage = message;
    }
}

void AppStoreBackend::finishRemoval()
{
    // Guarded so that a second call, such as a queued one after the removal already ended, emits
    // nothing. Stopping m_poll ends the polling, and onJobsListed ignores a reply still in flight.
    if (!m_removing)
        return;
    m_removing = false;
    m_poll.stop();
    m_runningJobs.clear();
    if (m_error == PackageError::None)
        emit removed();
    else
        emit failed(m_error, m_errorMessage);
}

bool AppStoreBackend::canCancel() const
{
    return false;
}

void AppStoreBackend::cancel() { }
