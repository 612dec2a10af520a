// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packagecommands.h"

#include "core/commandrunner.h"
#include "core/logging.h"

#include <QDir>
#include <QRegularExpression>

#include <utility>

namespace {

PackageManagerKind &managerSlot()
{
    static PackageManagerKind kind = PackageCommands::detectManager(&CommandRunner::isProgramAvailable);
    return kind;
}

// Pins the manager down while statics are initialised, before the
// application object or any worker thread exists.
[[maybe_unused]] const PackageManagerKind managerAtStart = managerSlot();

QString &aptCacheDir()
{
    static QString dir = QStringLiteral("/var/cache/apt/archives/");
    return dir;
}

QString &pacmanCacheDir()
{
    static QString dir = QStringLiteral("/var/cache/pacman/pkg/");
    return dir;
}

// A name we may show and hand to the package manager. Empty names would be
// empty rows; control characters only come from garbage (and a NUL would cut
// the argument short at exec); a leading "-" would be read as an option by
// a package manager running as root.
bool isUsableName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar ch : name) {
        if (ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// The output's lines, each trimmed so that CRLF output and stray blanks give
// the same names as clean output.
QStringList listingLines(const QString &output)
{
    QStringList lines = output.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

QString firstField(const QString &line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return line.split(blanks).constFirst();
}

void appendName(QStringList &names, const QString &name)
{
    if (isUsableName(name))
        names.append(name);
}

QStringList dpkgPackages(const QString &output)
{
    // Packages marked deinstall, purge or hold are not installed for us.
    static const QRegularExpression installed(QStringLiteral("\\s+install$"));
    QStringList names;
    for (const QString &line : listingLines(output)) {
        if (line.contains(installed))
            appendName(names, firstField(line));
    }
    return names;
}

QStringList rpmPackages(const QString &output)
{
    QStringList names;
    for (const QString &line : listingLines(output))
        appendName(names, line);
    return names;
}

QStringList pacmanPackages(const QString &output)
{
    QStringList names;
    for (const QString &line : listingLines(output))
        appendName(names, firstField(line));
    return names;
}

QFileInfoList cacheFiles(const QString &dir)
{
    // An empty path would make QDir list the working directory.
    if (dir.isEmpty())
        return {};
    // QDir::Files keeps links to regular files and drops dangling links,
    // folders, special files and, without QDir::Hidden, dot entries.
    return QDir(dir).entryInfoList(QDir::Files, QDir::NoSort);
}

} // namespace

PackageManagerKind detectedManager()
{
    return managerSlot();
}

PackageManagerKind PackageCommands::detectManager(const std::function<bool(const QString &)> &isAvailable)
{
    static const std::pair<const char *, PackageManagerKind> candidates[] = {
        {"apt-get", PackageManagerKind::Apt},   {"dnf", PackageManagerKind::Dnf},
        {"yum", PackageManagerKind::Yum},       {"pacman", PackageManagerKind::Pacman},
        {"zypper", PackageManagerKind::Zypper},
    };
    for (const auto &candidate : candidates) {
        if (isAvailable(QString::fromLatin1(candidate.first)))
            return candidate.second;
    }
    return PackageManagerKind::Unknown;
}

QStringList PackageCommands::installedPackages()
{
    const PackageManagerKind kind = detectedManager();
    QString commandLine;
    switch (kind) {
    case PackageManagerKind::Apt:
        commandLine = QStringLiteral("dpkg --get-selections 2> /dev/null");
        break;
    case PackageManagerKind::Dnf:
    case PackageManagerKind::Yum:
        commandLine = QStringLiteral("rpm -qa 2> /dev/null");
        break;
    case PackageManagerKind::Pacman:
        commandLine = QStringLiteral("pacman -Q 2> /dev/null");
        break;
    case PackageManagerKind::Zypper:
    case PackageManagerKind::Unknown:
        return {};
    }

    return parseListing(
        kind, CommandRunner::runOrEmpty(lcUninstall, QStringLiteral("bash"), {QStringLiteral("-c"), commandLine}));
}

QStringList PackageCommands::parseListing(PackageManagerKind kind, const QString &output)
{
    switch (kind) {
    case PackageManagerKind::Apt:
        return dpkgPackages(output);
    case PackageManagerKind::Dnf:
    case PackageManagerKind::Yum:
        return rpmPackages(output);
    case PackageManagerKind::Pacman:
        return pacmanPackages(output);
    case PackageManagerKind::Zypper:
    case PackageManagerKind::Unknown:
        break;
    }
    return {};
}

bool PackageCommands::removePackages(QStringList names)
{
    QString program;
    switch (detectedManager()) {
    case PackageManagerKind::Apt:
        program = QStringLiteral("apt-get");
        break;
    case PackageManagerKind::Dnf:
        program = QStringLiteral("dnf");
        break;
    case PackageManagerKind::Yum:
        program = QStringLiteral("yum");
        break;
    case PackageManagerKind::Pacman:
        program = QStringLiteral("pacman");
        break;
    case PackageManagerKind::Zypper:
    case PackageManagerKind::Unknown:
        return false;
    }

    QStringList usable;
    for (const QString &name : qAsConst(names)) {
        if (isUsableName(name))
            usable.append(name);
        else
            qCWarning(lcUninstall) << "Not removing a package with the name" << name;
    }
    // Asking for the administrator password to remove nothing helps no one.
    if (usable.isEmpty())
        return false;

    // Names are separate arguments, never a shell line.
    QStringList arguments;
    if (program == QLatin1String("pacman"))
        arguments = usable + QStringList{QStringLiteral("--noconfirm"), QStringLiteral("-R")};
    else
        arguments = QStringList{QStringLiteral("remove"), QStringLiteral("-y")} + usable;
    CommandRunner::runAsRoot(lcUninstall, program, arguments);
    return true;
}

QFileInfoList PackageCommands::aptCacheFiles()
{
    return cacheFiles(aptCacheDir());
}

QFileInfoList PackageCommands::pacmanCacheFiles()
{
    return cacheFiles(pacmanCacheDir());
}

QString PackageCommands::aptCacheDirectory()
{
    return aptCacheDir();
}

QString PackageCommands::pacmanCacheDirectory()
{
    return pacmanCacheDir();
}

bool PackageCommands::isUsableName(const QString &name)
{
    return ::isUsableName(name);
}

void PackageCommands::setManagerForTesting(PackageManagerKind kind)
{
    managerSlot() = kind;
}

void PackageCommands::setCacheDirectoriesForTesting(const QString &aptDir, const QString &pacmanDir)
{
    aptCacheDir() = aptDir;
    pacmanCacheDir() = pacmanDir;
}
