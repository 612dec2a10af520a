// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The package managers we know how to drive; the values are fixed.
enum class PackageManagerKind {
    Apt = 0,
    Dnf = 1,
    Yum = 2,
    Pacman = 3,
    Zypper = 4,
    Unknown = 5,
};

// The machine's package manager, found once while the program's statics are
// initialised (before any thread starts) and only read afterwards.
PackageManagerKind detectedManager();

// Lists and removes the distribution's packages and names its package cache.
// Stateless apart from the detected manager and the two cache folders, which
// tests may replace.
namespace PackageCommands {

// The first of apt-get, dnf, yum, pacman and zypper that isAvailable
// accepts, in that order; Unknown when none is.
PackageManagerKind detectManager(const std::function<bool(const QString &)> &isAvailable);

// Names as the package manager prints them, in its order. A listing that
// cannot run gives an empty list and a critical log line. Lines that cannot
// be package names (see CommandRunner::isSafeArgument) are left out.
QStringList installedPackages();

// The names in a listing command's output for that manager, by the same
// rules as installedPackages(); empty for Zypper and Unknown.
QStringList parseListing(PackageManagerKind kind, const QString &output);

// One pkexec run of the manager's removal for all names. True when a command
// was run, whatever its outcome; false for an unsupported manager or when no
// usable name is left.
bool removePackages(QStringList names);

// The two cache folders, which the junk scanner lists.
QString aptCacheDirectory();
QString pacmanCacheDirectory();

// For tests only, before any other thread runs.
void setManagerForTesting(PackageManagerKind kind);
void setCacheDirectoriesForTesting(const QString &aptDir, const QString &pacmanDir);

} // namespace PackageCommands
