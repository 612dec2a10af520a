// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One whole disk: its size and how much of it the mounted file systems on it
// use, in bytes.
struct DiskRecord {
    QString device;
    double size = 0;
    double used = 0;
    double free = 0;
};

// The machine's disks from the kernel's block device folder.
namespace DiskInfo {

struct MountedVolume {
    QByteArray device;
    qint64 bytesTotal = 0;
    qint64 bytesAvailable = 0;
};

// Every block device the kernel calls a disk and that has a size;
// partitions are counted into their disk, not listed.
QList<DiskRecord> disks(const QString &blockRoot = QStringLiteral("/sys/class/block"));
QList<DiskRecord> disks(const QString &blockRoot, const QList<MountedVolume> &volumes);

// Bytes in use on the disk at `device` (such as "/dev/sda"): the file
// systems on the disk itself or on one of its partitions, each mounted
// device counted once however often it is mounted.
double usedBytes(const QString &device, const QList<MountedVolume> &volumes);
// True for the disk itself and its partitions ("/dev/sda" takes
// "/dev/sda1", "/dev/nvme0n1" takes "/dev/nvme0n1p1").
bool belongsToDisk(const QByteArray &volumeDevice, const QByteArray &diskDevice);

QList<MountedVolume> mountedVolumes();

} // namespace DiskInfo
