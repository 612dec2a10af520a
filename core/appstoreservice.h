#pragma once

#include "core/installedappinfo.h"

#include <QObject>
#include <QStringList>

class QDBusInterface;

// Client of the platform's app store daemon on the session bus: lists the
// applications it installed and removes them through its jobs.
class AppStoreService : public QObject
{
    Q_OBJECT
public:
    explicit AppStoreService(QObject *parent = nullptr);
    ~AppStoreService() override;

    // The daemon's list in its order, without records lacking a desktop
    // file; empty when the daemon is absent or answers nonsense.
    InstalledAppInfoList listInstalled() const;
    // The object path of the removal job, or "" on failure.
    QString remove(const InstalledAppInfo &app) const;
    // True while one of jobPaths is in the daemon's job list.
    bool hasRunningJob(const QStringList &jobPaths) const;

signals:
    void onTaskChanged();

private:
    QDBusInterface *m_interface;
};
