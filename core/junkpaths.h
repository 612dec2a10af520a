// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junkentry.h"

#include <QByteArray>
#include <QString>

// Where junk lives: the root folder of each junk source.
class JunkPaths
{
public:
    // A root folder is opened from start (trusted, links followed) through
    // relative (no link followed on the way).
    struct Location {
        QByteArray start;
        QByteArray relative;
    };
    static Location location(JunkRoot root);
    // The whole path, for messages and the entries' paths.
    static QByteArray rootPath(JunkRoot root);

    // HOME as an absolute path, or empty when it is unset or relative.
    static QString homePath();

    // For tests only: the system folders to list instead of "/var/crash" and
    // "/var/log". Set before any scan runs.
    static void setSystemFoldersForTesting(const QString &crashDir, const QString &logDir);
};
