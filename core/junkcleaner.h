#pragma once

#include <QStringList>

#include <atomic>

// What the user kept ticked after a scan.
struct JunkSelection {
    bool trash = false;
    QStringList paths;
};

// Deletes a selection with the user's own rights; never elevates.
class JunkCleaner
{
public:
    // Empties the trash when selected (not counted), then measures every
    // selected path and removes those the user may write. Returns the bytes
    // measured, unwritable paths included. When stopRequested turns true the
    // path in hand is finished and the rest are left alone.
    static quint64 clean(const JunkSelection &selection, const std::atomic_bool &stopRequested);

    // Removes the trash's "files" and "info" folders. A trash folder that is
    // a symbolic link is not followed.
    static void emptyTrash();
};
