// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkentry.h"

#include <QMetaType>
#include <QVector>

#include <atomic>

// What became of one selected entry.
struct JunkCleanResult {
    // False when the clean stopped before this entry.
    bool reached = false;
    // The entry no longer exists (or never did).
    bool gone = false;
    quint64 bytesRemoved = 0;
    // Why it, or part of it, is left.
    JunkObstacle obstacle = JunkObstacle::None;
};

struct JunkCleanReport {
    // Bytes whose storage was released, counted as they went.
    quint64 bytesRemoved = 0;
    // The clean was asked to stop and left entries unreached.
    bool stopped = false;
    // One per selected entry, in the selection's order.
    QVector<JunkCleanResult> results;

    // Entries reached but not (wholly) removed.
    int leftCount() const;
};

Q_DECLARE_METATYPE(JunkCleanReport)

// Deletes a scan's entries with the user's own rights; never elevates.
class JunkCleaner
{
public:
    // Removes each entry (see FileTreeWalker::removeEach; helper threads may
    // take whole entries) from its root folder, reopened as the scan opened
    // it; the entries of a root folder that is not the one the scan pinned,
    // or that is now refused, are left (RootChanged, UnsafeRoot), and so are
    // an entry that stands for a refused root and the cache of a browser
    // that runs now (BrowserRunning). Only direct entries of the root folders are
    // ever removed: an entry name that is empty, ".", ".." or holds "/" is
    // left (Failed). When stop is raised the entries in hand are finished
    // and the rest are left unreached. Blocking; callable from any thread.
    static JunkCleanReport clean(const JunkEntryList &selection, const std::atomic_bool *stop = nullptr);

    // Lists and removes the categories in one walk (JunkScanner::
    // scanAndRemove()): listed gets every entry found, the report one
    // result for each. What a scan would keep whole (a refused root, a
    // running browser's cache, an entry this user may not remove) is
    // reached and left with its reason.
    static JunkCleanReport cleanCategories(const QVector<OptionType> &categories, JunkEntryList *listed,
                                           const std::atomic_bool *stop = nullptr);

private:
    static void logResults(const JunkEntryList &selection, const JunkCleanReport &report);
};
