// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkentry.h"

#include <QByteArray>
#include <QList>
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

    // The browsers' cache folders in "~/.cache" (Chromium and the browsers
    // built on it), listed under OptionBrowser and never under OptionCache,
    // with "uosbrowser" first. "mozilla" holds Firefox's (its FirefoxCache
    // root) and is not listed under OptionCache either.
    static QList<QByteArray> browserCacheFolders();
    static QList<QByteArray> foldersNotInAppCache();
    // True when the browser that owns the entry name of root holds its
    // profile lock: Firefox's "lock" link in the profile folder, the
    // "SingletonLock" link in a Chromium browser's configuration folder.
    // False for anything that is no browser's cache.
    static bool browserRunning(JunkRoot root, const QByteArray &name);
    // The name a browser's cache shows in a list: the browser's own name,
    // with the Firefox profile or the Flatpak folder it is; the entry's name
    // for anything else.
    static QString browserLabel(JunkRoot root, const QByteArray &name);

    // For tests only: the system folders to list instead of "/var/crash" and
    // "/var/log". Set before any scan runs.
    static void setSystemFoldersForTesting(const QString &crashDir, const QString &logDir);
};
