// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/packages/installedappinfo.h"

#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVariantList>

class QDBusMessage;

// Client of the platform's app store daemon on the session bus: lists the
// applications it installed and removes them through its jobs. Every call is
// asynchronous, a plain method call without introspection, answered once by
// its signal within the wait it was given: a daemon that owns its name but
// never answers costs the caller nothing but that wait.
class AppStoreService : public QObject
{
    Q_OBJECT
public:
    // How a call went, as far as the daemon's answer tells.
    enum class Answer {
        Ok,
        NoService, // nobody owns the name (or it left)
        NoReply,   // no answer within the wait
        Error,     // an error reply; its text goes with it
        Invalid,   // a reply of another type than the contract's
    };
    Q_ENUM(Answer)

    explicit AppStoreService(QObject *parent = nullptr);
    ~AppStoreService() override;

    // installedListed(): the daemon's list in its order, without records
    // lacking a desktop file.
    void requestInstalled(int timeoutMs = listTimeoutMs);
    // removalRequested(): the object path of the removal job.
    void requestRemoval(const InstalledAppInfo &app, int timeoutMs);
    // jobsListed(): the daemon's current jobs.
    void requestJobs(int timeoutMs = jobListTimeoutMs);

    // A daemon that lists slowly still gets its list shown.
    static constexpr int listTimeoutMs = 10000;
    // A job list slower than this is asked for again, not taken as the end.
    static constexpr int jobListTimeoutMs = 25000;

signals:
    void onTaskChanged();
    void installedListed(const InstalledAppInfoList &apps, AppStoreService::Answer answer);
    void removalRequested(const InstalledAppInfo &app, const QString &jobPath, AppStoreService::Answer answer,
                          const QString &error);
    void jobsListed(const QStringList &jobPaths, AppStoreService::Answer answer);

private:
    static QDBusMessage methodCall(const QString &method, const QVariantList &arguments = {});
    template <typename Handler> void call(const QDBusMessage &message, int timeoutMs, Handler handler);
};

Q_DECLARE_METATYPE(AppStoreService::Answer)
