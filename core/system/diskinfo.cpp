// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/diskinfo.h"

#include "core/system/fileaccess.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

namespace {

// Lists whole disks from a kernel-style block folder and works out how much of each the mounted
// file systems use. The two-argument disks() walks the folder's entries, keeps those whose uevent
// names them a disk and whose size file gives a positive count, and then asks usedBytes for each
// one. The one-argument form only takes the volumes from mountedVolumes(), which copies them from
// QStorageInfo. usedBytes sums total minus available over the volumes that belongsToDisk matches,
// and belongsToDisk relies on allDigits to tell partition suffixes apart.
bool allDigits(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

QList<DiskRecord> DiskInfo::disks(const QString &blockRoot)
{
    return disks(blockRoot, mountedVolumes());
}

QList<DiskRecord> DiskInfo::disks(const QString &blockRoot, const QList<MountedVolume> &volumes)
{
    QList<DiskRecord> records;
    const QFileInfoList entries = QDir(blockRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir() || !entry.exists())
            continue;
        const QString path = entry.filePath();
        const QString uevent = FileAccess::readText(QStringLiteral("%1/%2").arg(path, QStringLiteral("uevent")));
        // The test ignores case; entries whose uevent lacks this, such as partitions, are passed
        // over and only add to their disk's used bytes.
        if (!uevent.toLower().contains(QLatin1String("devtype=disk")))
            continue;
        const QString sectors = FileAccess::readText(QStringLiteral("%1/%2").arg(path, QStringLiteral("size")));
        // The size file counts 512-byte sectors, so 1953525168 sectors give 1000204886016 bytes;
        // an unreadable or empty file converts to 0 and is dropped below, and the negated test
        // also drops NaN.
        const double size = sectors.trimmed().toDouble() * 512;
        if (!(size > 0))
            continue;

        DiskRecord record;
        record.device = QStringLiteral("/dev/%1").arg(entry.fileName());
        record.size = size;
        record.used = usedBytes(record.device, volumes);
        record.free = record.size - record.used;
        records.append(record);
    }
    return records;
}

double DiskInfo::usedBytes(const QString &device, const QList<MountedVolume> &volumes)
{
    const QByteArray disk = device.toUtf8();
    QSet<QByteArray> seen;
    double used = 0;
    for (const MountedVolume &volume : volumes) {
        // A device mounted more than once, for example through a bind mount, is only looked at on
        // its first occurrence.
        if (seen.contains(volume.device))
            continue;
        seen.insert(volume.device);
        // Only volumes that report less available than total and a non-negative available count
        // add to the sum: a 100 GB volume with 40 GB available adds 60 GB.
        if (belongsToDisk(volume.device, disk) && volume.bytesTotal > volume.bytesAvailable
            && volume.bytesAvailable >= 0)
            used += double(volume.bytesTotal - volume.bytesAvailable);
    }
    return used;
}

bool DiskInfo::belongsToDisk(const QByteArray &volumeDevice, const QByteArray &diskDevice)
{
    // An empty disk name is rejected, since every volume name would start with it.
    if (diskDevice.isEmpty() || !volumeDevice.startsWith(diskDevice))
        return false;
    const QByteArray rest = volumeDevice.mid(diskDevice.size());
    if (rest.isEmpty())
        return true;
    // The kernel names partitions "<disk><n>", or "<disk>p<n>" when the disk's
    // name ends in a digit. A bare prefix test would give /dev/sda the
    // partitions of /dev/sdaa and /dev/loop1 the file system of /dev/loop10.
    const char last = diskDevice.at(diskDevice.size() - 1);
    // For "/dev/nvme0n1" and "/dev/nvme0n1p2" the rest is "p2" and the name ends in '1', so 'p'
    // plus the digits "2" match; for "/dev/sda" and "/dev/sda1" the rest "1" is all digits.
    if (last >= '0' && last <= '9')
        return rest.startsWith('p') && allDigits(rest.mid(1));
    return allDigits(rest);
}

QList<DiskInfo::MountedVolume> DiskInfo::mountedVolumes()
{
    QList<MountedVolume> volumes;
    const QList<QStorageInfo> storages = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &storage : storages)
        volumes.append({storage.device(), storage.bytesTotal(), storage.bytesAvailable()});
    return volumes;
}
