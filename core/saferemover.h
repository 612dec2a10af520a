#pragma once

#include <QByteArray>
#include <QString>

// Deletes a selected entry the way "rm -rf" does, and nothing beyond it:
// - a symbolic link is removed as a link, its target stays;
// - a directory is emptied through descriptors opened with O_NOFOLLOW, so a
//   subdirectory swapped for a link while we work cannot redirect the removal;
// - other file systems (and bind mounts) below the entry are left alone.
class SafeRemover
{
public:
    // True when the entry no longer exists afterwards.
    static bool remove(const QString &path);
    // Removes the entry called name inside the directory open as dirFd.
    static bool removeAt(int dirFd, const QByteArray &name);
};
