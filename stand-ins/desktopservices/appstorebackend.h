// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "installedapp.h"
#include "standinservice.h"

#include <QList>
#include <QStringList>

// Stands in for the application store daemon: lists the installed
// applications and removes them through jobs that stay in the job list for
// a while, as the real daemon's do. Removal only drops the record; the
// desktop file stays. Every answer may be held back replyMs, as a busy
// daemon's are.
class AppStoreBackend : public StandInService
{
public:
    AppStoreBackend(const QList<InstalledApp> &apps, int jobMs, int replyMs, Misbehaviour misbehaviour);

    QString serviceName() const override;
    QString objectPath() const override;
    QString interfaceName() const override;

    // How often jobList was called; clients poll it in a loop.
    quint64 jobListCalls() const { return m_jobListCalls; }

protected:
    QString interfaceXml() const override;
    bool handleCall(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QString startRemoval(const QString &name, const QString &id);
    void answer(const QDBusConnection &connection, const QDBusMessage &reply);

    QList<InstalledApp> m_apps;
    QStringList m_jobs;
    int m_jobMs;
    int m_replyMs;
    int m_lastJob = 0;
    quint64 m_jobListCalls = 0;
};
