#pragma once

#include "core/optiontype.h"

#include <QFileInfoList>
#include <QString>

// Where junk lives. Each source lists one directory level, unsorted, without
// hidden entries, broken links or special files; a missing or unreadable
// directory gives an empty list.
class JunkPaths
{
public:
    // apt's archive cache, or pacman's package cache for dnf, yum and pacman.
    static QFileInfoList packageCacheEntries();
    static QFileInfoList homeCacheEntries();
    // The browser's cache folder itself, whether it exists or not.
    static QFileInfoList browserCacheEntries();
    // The trash folder itself.
    static QFileInfoList trashEntries();
    static QFileInfoList crashReportEntries();
    static QFileInfoList logEntries();

    // One scan result: the sources of the category put together.
    static QFileInfoList categoryEntries(OptionType type);

    static QString homePath();
    static QString trashPath();

    // For tests only: the system folders to list instead of "/var/crash" and
    // "/var/log". Set before any scan runs.
    static void setSystemFoldersForTesting(const QString &crashDir, const QString &logDir);
};
