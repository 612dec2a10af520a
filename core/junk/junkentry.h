// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/optiontype.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>

// The folders junk is listed in. A clean removes only direct entries of these
// folders, each reopened the way the scan opened it.
enum class JunkRoot {
    AptArchives,
    PacmanPackages,
    HomeCache,
    Trash,
    CrashReports,
    Logs,
    FirefoxCache,         // ~/.cache/mozilla/firefox: one folder per profile
    FlatpakFirefoxCache,  // ~/.var/app/org.mozilla.firefox/cache
    FlatpakChromiumCache, // ~/.var/app/org.chromium.Chromium/cache
};

// Why a clean leaves an entry, or part of it, where it is.
enum class JunkObstacle {
    None,
    NotWritable, // its folder may not be changed by this user
    ReadOnlyFileSystem,
    OtherFileSystem, // the entry, or a folder below it, is a mount point
    Unreadable,      // a folder below it cannot be opened or listed
    UnsafeRoot, // the category's folder is missing as a folder, reached through a link, or a link to the home folder or a folder holding it
    RootChanged,      // the category's folder is not the one the scan listed
    Immutable,        // marked immutable or append-only (chattr +i, +a)
    NotSearchable,    // a folder below it may be listed but not entered (no x permission)
    TooManyOpenFiles, // the process ran out of file descriptors
    BrowserRunning,   // the browser whose cache it is holds its profile lock
    Failed,           // anything else; the log says what
};

// Byte counts add up to at most the largest count instead of wrapping.
inline quint64 addBytes(quint64 a, quint64 b)
{
    return a > ~quint64(0) - b ? ~quint64(0) : a + b;
}

// One listed entry, measured as the clean will treat it: a link as a link,
// hidden files below a folder included (the clean removes a folder whole),
// nothing on another file system. Sizes are the storage a removal releases:
// allocated blocks, and a file with links outside the entry releases nothing.
struct JunkEntry {
    OptionType category = OptionEnd;
    JunkRoot root = JunkRoot::HomeCache;
    // The name in its root folder and the whole path, as the file system
    // holds them: any bytes, valid UTF-8 or not.
    QByteArray name;
    QByteArray nativePath;
    // Bytes a clean of this entry releases, and bytes found below it that it
    // cannot remove.
    quint64 size = 0;
    quint64 keptSize = 0;
    // False when the clean leaves the entry whole (then size is 0).
    bool removable = true;
    // The entry stands for its root folder, refused as a whole: it names
    // the folder and its reason and is never removed.
    bool wholeRoot = false;
    // The first reason something stays; None when the clean removes it all.
    JunkObstacle obstacle = JunkObstacle::None;
    // The root folder at the scan (both 0 when it was missing): a clean
    // refuses a root folder that is not this one.
    quint64 rootDevice = 0;
    quint64 rootInode = 0;

    // Readable forms; bytes that are not valid in the locale's encoding
    // show as replacement characters.
    QString path() const;
    QString fileName() const;

    // A short Chinese text for the user.
    static QString obstacleText(JunkObstacle obstacle);
};

using JunkEntryList = QVector<JunkEntry>;

Q_DECLARE_METATYPE(JunkEntry)
Q_DECLARE_METATYPE(JunkEntryList)
