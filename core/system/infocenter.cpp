// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/infocenter.h"

#include <QSysInfo>

InfoCenter *InfoCenter::instance()
{
    // Built once, also when the first calls come from two threads at once
    // (the program builds it on the pool while its window is being made).
    static InfoCenter *const center = new InfoCenter;
    return center;
}

void InfoCenter::updateMemory()
{
    m_memory.update();
}

QList<DiskRecord> InfoCenter::disks() const
{
    return DiskInfo::disks();
}

QString InfoCenter::boardTitle() const
{
    return HostInfo::boardTitle();
}

QString InfoCenter::cpuModel() const
{
    return m_host.processorModel();
}

quint64 InfoCenter::memTotal() const
{
    return m_memory.memTotal();
}

QString InfoCenter::prettyProductName() const
{
    return QSysInfo::prettyProductName();
}
