// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/packages/appstoreservice.h"
#include "core/packages/packagebackend.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

// The applications of the platform's app store daemon on the session bus,
// removed through the daemon's own jobs. Every call is asynchronous; a
// removal is followed through the daemon's job list until its jobs are gone,
// however slowly the daemon answers, within removalLimitMs.
class AppStoreBackend : public PackageBackend
{
    Q_OBJECT
public:
    explicit AppStoreBackend(QObject *parent = nullptr);
    ~AppStoreBackend() override;

    Kind kind() const override;
    void list() override;
    // The plan of the ticked applications themselves: the daemon removes
    // nothing else, and knows no sizes beyond the records'.
    void simulate(const RemovableAppList &apps) override;
    void remove(const RemovalPlan &plan) override;
    // The daemon's jobs cannot be stopped from here.
    bool canCancel() const override;
    void cancel() override;

    // How long a removal may take, its Remove calls included.
    static constexpr int removalLimitMs = 10 * 60 * 1000;
    // Pause between two looks at the daemon's job list.
    static constexpr int jobPollIntervalMs = 300;

private:
    void onInstalledListed(const InstalledAppInfoList &apps, AppStoreService::Answer answer);
    void onRemovalRequested(const InstalledAppInfo &app, const QString &jobPath, AppStoreService::Answer answer,
                            const QString &error);
    void onJobsListed(const QStringList &jobPaths, AppStoreService::Answer answer);
    void pollJobs();
    void noteProblem(PackageError error, const QString &message);
    void finishRemoval();

    AppStoreService *m_service;
    // The records of the last list, by id: Remove takes the daemon's name too.
    QHash<QString, InstalledAppInfo> m_listed;

    // The removal in progress.
    bool m_removing = false;
    QElapsedTimer m_removalClock;
    int m_pendingRequests = 0;
    int m_requestedJobs = 0;
    QStringList m_runningJobs;
    bool m_jobListAsked = false;
    QTimer m_poll;
    PackageError m_error = PackageError::None;
    QString m_errorMessage;
};
