// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/installedappinfo.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

class QDBusMessage;

// Client of the platform's app store daemon on the session bus: lists the
// applications it installed and removes them through its jobs. Every call
// is a plain method call with a bounded wait: no introspection, so a daemon
// that owns its name but never answers costs at most that wait.
class AppStoreService : public QObject
{
    Q_OBJECT
public:
    explicit AppStoreService(QObject *parent = nullptr);
    ~AppStoreService() override;

    // The daemon's list in its order, without records lacking a desktop
    // file; empty when the daemon is absent, silent or answers nonsense.
    // Blocks the calling thread for at most listTimeoutMs.
    InstalledAppInfoList listInstalled() const;
    // The same without waiting: installedListed() carries the list.
    void requestInstalled();
    // The object path of the removal job, or "" on failure.
    QString remove(const InstalledAppInfo &app) const;
    // True while one of jobPaths is in the daemon's job list.
    bool hasRunningJob(const QStringList &jobPaths) const;

    static constexpr int listTimeoutMs = 2000;
    // Removal calls run on a worker, which the page waits for when it goes.
    static constexpr int jobTimeoutMs = 5000;

signals:
    void onTaskChanged();
    void installedListed(const InstalledAppInfoList &apps);

private:
    static QDBusMessage methodCall(const QString &method, const QVariantList &arguments = {});
};
