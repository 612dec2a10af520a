// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>
#include <QString>

// Memory figures of the kernel, in bytes, as of the last update(), and the
// total that the platform's system information service reports.
class MemoryInfo
{
public:
    explicit MemoryInfo(const QString &meminfoPath = QStringLiteral("/proc/meminfo"));

    // Re-reads every figure. A figure the file does not hold (or holds as
    // something other than a number of KiB from 0 to 2^50) is 0.
    void update();

    // The system information service's "MemorySize" when it answers in time
    // with a usable number, otherwise total(). The service is asked again
    // only after serviceRetryMs.
    quint64 memTotal() const;
    qint64 memUsed() const { return m_used; }

    qint64 total() const { return m_total; }
    qint64 memFree() const { return m_free; }
    qint64 buffers() const { return m_buffers; }
    // Page cache as the desktop counts it: with shared memory, without the
    // reclaimable slab.
    qint64 cached() const { return m_cached; }
    qint64 shmem() const { return m_shmem; }
    qint64 sReclaimable() const { return m_sReclaimable; }
    qint64 swapTotal() const { return m_swapTotal; }
    qint64 swapFree() const { return m_swapFree; }
    qint64 swapUsed() const { return m_swapUsed; }

    // How long memTotal() waits for the service before it falls back, and
    // how long it keeps the answer (or the fallback) before asking again.
    static constexpr int serviceTimeoutMs = 250;
    static constexpr int serviceRetryMs = 30000;

private:
    // The service's usable answer, or 0.
    quint64 askService() const;

    QString m_meminfoPath;
    qint64 m_total = 0;
    qint64 m_free = 0;
    qint64 m_used = 0;
    qint64 m_buffers = 0;
    qint64 m_cached = 0;
    qint64 m_shmem = 0;
    qint64 m_sReclaimable = 0;
    qint64 m_swapTotal = 0;
    qint64 m_swapFree = 0;
    qint64 m_swapUsed = 0;
    // A failing service is logged once, not on every call of memTotal().
    mutable bool m_serviceFailing = false;
    mutable quint64 m_serviceTotal = 0;
    mutable QDeadlineTimer m_serviceRetry{0};
};
