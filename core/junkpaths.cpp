// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junkpaths.h"

#include "core/packagecommands.h"

#include <QDir>
#include <QFile>

namespace {

// These are plain globals that setSystemFoldersForTesting overwrites, so tests can point the crash
// and log roots elsewhere.
QString crashFolder = QStringLiteral("/var/crash");
QString logFolder = QStringLiteral("/var/log");

// A system folder is reached from "/".
JunkPaths::Location fromTop(const QString &path)
{
    // The path is cleaned, then its leading slashes are stripped, so "/var/cache/apt/archives/"
    // becomes start "/" with relative "var/cache/apt/archives".
    QByteArray relative = QFile::encodeName(QDir::cleanPath(path));
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    return {QByteArrayLiteral("/"), relative};
}

JunkPaths::Location fromHome(const char *relative)
{
    return {QFile::encodeName(JunkPaths::homePath()), QByteArray(relative)};
}

} // namespace

QString JunkPaths::homePath()
{
    // Qt takes "/" for a missing HOME and reads a relative one from the
    // working folder; neither is a home whose junk we may clean.
    const QString home = qEnvironmentVariable("HOME");
    // For example, "/home/u/" gives "/home/u", while an unset or relative HOME gives an empty
    // string.
    return QDir::isAbsolutePath(home) ? QDir::cleanPath(home) : QString();
}

JunkPaths::Location JunkPaths::location(JunkRoot root)
{
    switch (root) {
    case JunkRoot::AptArchives:
        return fromTop(PackageCommands::aptCacheDirectory());
    case JunkRoot::PacmanPackages:
        return fromTop(PackageCommands::pacmanCacheDirectory());
    case JunkRoot::HomeCache:
        return fromHome(".cache");
    case JunkRoot::Trash:
        return fromHome(".local/share/Trash");
    case JunkRoot::CrashReports:
        return fromTop(crashFolder);
    case JunkRoot::Logs:
        return fromTop(logFolder);
    }
    return {};
}

QByteArray JunkPaths::rootPath(JunkRoot root)
{
    const Location where = location(root);
    // A slash is added only when start lacks one. Start "/" with "var/log" gives "/var/log", and
    // start "/home/u" with ".cache" gives "/home/u/.cache".
    return where.start.endsWith('/') ? where.start + where.relative : where.start + '/' + where.relative;
}

void JunkPaths::setSystemFoldersForTesting(const QString &crashDir, const QString &logDir)
{
    // These writes are not synchronised with readers, which is why they must happen before any
    // scan starts.
    crashFolder = crashDir;
    logFolder = logDir;
}
