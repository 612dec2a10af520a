// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/system/diskinfo.h"
#include "core/system/hostinfo.h"
#include "core/system/memoryinfo.h"
#include "core/system/networkinfo.h"

#include <QList>
#include <QString>

// The process-wide owner of the system information the pages show. Built on
// first use, on any thread, and never destroyed.
class InfoCenter
{
public:
    static InfoCenter *instance();

    void updateMemory();
    QList<DiskRecord> disks() const;
    QString boardTitle() const;
    QString cpuModel() const;
    quint64 memTotal() const;
    QString prettyProductName() const;

private:
    InfoCenter() = default;
    InfoCenter(const InfoCenter &) = delete;
    InfoCenter &operator=(const InfoCenter &) = delete;

    MemoryInfo m_memory;
    NetworkInfo m_network;
    HostInfo m_host;
};
