// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junkpaths.h"
#include "core/packagecommands.h"

#include <QDir>
#include <QString>

// A clean runs as root in CI: the window tests that clean refuse to start
// unless HOME lies in the test's own folder, and point the system junk
// folders (logs, crash reports, package caches) at <testRoot>/system, which
// they return.
inline QString useTestJunkFolders(const QString &testRoot)
{
    if (testRoot.isEmpty() || !QDir::homePath().startsWith(testRoot))
        qFatal("HOME is not inside the test folder; refusing to run");
    const QString system = testRoot + "/system";
    JunkPaths::setSystemFoldersForTesting(system + "/crash", system + "/log");
    PackageCommands::setCacheDirectoriesForTesting(system + "/apt/", system + "/pacman/");
    PackageCommands::setManagerForTesting(PackageManagerKind::Apt);
    return system;
}
