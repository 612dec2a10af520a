// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkpaths.h"
#include "core/packages/packagecommands.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

#include <ftw.h>
#include <sys/stat.h>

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

// The storage a path takes as a clean counts it: its allocated blocks, not
// followed when it is a link; 0 when it is missing.
inline quint64 allocated(const QString &path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_blocks) * 512 : 0;
}

// The storage of every non-folder below path, links as links, mounts
// entered, a file with several names once: what du sees.
inline quint64 allocatedOnDisk(const QString &path)
{
    static quint64 sum;
    static QSet<QPair<quint64, quint64>> *seen;
    QSet<QPair<quint64, quint64>> files;
    sum = 0;
    seen = &files;
    nftw(
        QFile::encodeName(path).constData(),
        [](const char *, const struct stat *st, int type, FTW *) {
            if (type != FTW_D && type != FTW_DP && type != FTW_DNR) {
                const QPair<quint64, quint64> id(st->st_dev, st->st_ino);
                if (!seen->contains(id))
                    sum += quint64(st->st_blocks) * 512;
                seen->insert(id);
            }
            return 0;
        },
        16, FTW_PHYS);
    return sum;
}
