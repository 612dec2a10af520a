#pragma once

#include "core/junkentry.h"

#include <QByteArray>

#include <atomic>

// Walks one entry of a folder, and everything below it, through folder
// descriptors: it never follows a link, never leaves the folder's mount (a
// mount point at any depth, the entry itself included, is left whole), works
// at any depth with a bounded number of open descriptors, and takes names as
// raw bytes. Measuring and removal are the same walk, so a measure counts
// exactly what a removal of the same tree removes: the size of every
// non-folder (a link counts its own size, never its target's) whose folder
// this user may change; folders count nothing of their own.
class FileTreeWalker
{
public:
    struct Tally {
        // Measure: what a removal would remove. Removal: what it removed.
        quint64 bytes = 0;
        // Found below the entry and left where it is.
        quint64 keptBytes = 0;
        // The entry does not exist afterwards (measure: would not).
        bool gone = false;
        // The first reason something stays.
        JunkObstacle obstacle = JunkObstacle::None;
    };

    // folderFd is an open folder and name one entry of it (no "/"). stop,
    // when given and raised, cuts the measure short.
    static Tally measure(int folderFd, const QByteArray &name, const std::atomic_bool *stop = nullptr);
    static Tally remove(int folderFd, const QByteArray &name);
};
