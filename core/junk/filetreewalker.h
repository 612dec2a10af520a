// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkentry.h"

#include <QByteArray>
#include <QVector>

#include <atomic>

// Walks one entry of a folder, and everything below it, through folder
// descriptors: it never follows a link, never leaves the folder's mount (a
// mount point at any depth, the entry itself included, is left whole), works
// at any depth with a bounded number of open descriptors, and takes names as
// raw bytes. Measuring and removal are the same walk, so a measure counts
// what a removal of the same tree releases: the allocated blocks of every
// non-folder (a link its own, never its target's) whose folder this user
// may change and that is not immutable or append-only; folders count
// nothing of their own. A file with several names counts only when all of
// them lie in the entry (a removal: when it unlinks the last one). The
// entry itself is removed only when this user may write it (a link
// always); below it, what may go goes, as rm -rf removes. Sums saturate. A
// removal counts each file as it unlinks it, in the one pass.
//
// Folders are read once each. While a walk has folders left to go and one of
// the shared helper threads is idle, it hands a subfolder to that helper,
// which walks it by the same rules from its own copy of the parent folder's
// descriptor; the walk takes back what no helper has started before it needs
// the result. The *Each calls share the entries out in runs between the
// caller and the idle helpers. Walks mostly wait on the disk, so there are
// about four helpers per core, as many as half the soft RLIMIT_NOFILE allows
// (see filetreewalker.cpp).
class FileTreeWalker
{
public:
    struct Tally {
        // Measure: what a removal would release. Removal: what it released.
        quint64 bytes = 0;
        // Found below the entry and left where it is.
        quint64 keptBytes = 0;
        // The entry does not exist afterwards (measure: would not).
        bool gone = false;
        // False when a stop came before the walk of this entry began.
        bool reached = true;
        // The first reason something stays.
        JunkObstacle obstacle = JunkObstacle::None;
    };

    // folderFd is an open folder and name one entry of it (no "/"). stop,
    // when given and raised, cuts the measure short.
    static Tally measure(int folderFd, const QByteArray &name, const std::atomic_bool *stop = nullptr);
    static Tally remove(int folderFd, const QByteArray &name);

    // Several entries of one folder, one tally each in the order of names.
    // When stop is raised, a measure ends at once; a removal finishes the
    // entries in hand and leaves the others unreached.
    static QVector<Tally> measureEach(int folderFd, const QVector<QByteArray> &names,
                                      const std::atomic_bool *stop = nullptr);
    static QVector<Tally> removeEach(int folderFd, const QVector<QByteArray> &names,
                                     const std::atomic_bool *stop = nullptr);

    // For tests only: hand every subfolder and entry to a free helper, the
    // last ones too, so that the helpers' side of a walk meets every case.
    static void setEagerHandoffForTesting(bool eager);
    // For tests only: the number of subfolders and entries helpers took.
    static quint64 handoffsForTesting();
};
