#include "core/junkpaths.h"

#include "core/packagecommands.h"

#include <QDir>

namespace {

QString crashFolder = QStringLiteral("/var/crash");
QString logFolder = QStringLiteral("/var/log");

QFileInfoList list(const QString &path, QDir::Filters filters)
{
    return QDir(path).entryInfoList(filters, QDir::NoSort);
}

QFileInfoList files(const QString &path)
{
    return list(path, QDir::Files | QDir::NoDotAndDotDot);
}

QFileInfoList entries(const QString &path)
{
    return list(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

bool sameFile(const QFileInfo &a, const QFileInfo &b)
{
    if (a.absoluteFilePath() == b.absoluteFilePath())
        return true;
    const QString canonical = a.canonicalFilePath();
    return !canonical.isEmpty() && canonical == b.canonicalFilePath();
}

} // namespace

QString JunkPaths::homePath()
{
    return QDir::homePath();
}

QString JunkPaths::trashPath()
{
    return homePath() + QStringLiteral("/.local/share/Trash/");
}

QFileInfoList JunkPaths::packageCacheEntries()
{
    switch (detectedManager()) {
    case PackageManagerKind::Apt:
        return PackageCommands::aptCacheFiles();
    case PackageManagerKind::Dnf:
    case PackageManagerKind::Yum:
    case PackageManagerKind::Pacman:
        return PackageCommands::pacmanCacheFiles();
    case PackageManagerKind::Zypper:
    case PackageManagerKind::Unknown:
        break;
    }
    return {};
}

QFileInfoList JunkPaths::homeCacheEntries()
{
    return entries(homePath() + QStringLiteral("/.cache"));
}

QFileInfoList JunkPaths::browserCacheEntries()
{
    return {QFileInfo(homePath() + QStringLiteral("/.cache/uosbrowser"))};
}

QFileInfoList JunkPaths::trashEntries()
{
    return {QFileInfo(trashPath())};
}

QFileInfoList JunkPaths::crashReportEntries()
{
    return files(crashFolder);
}

QFileInfoList JunkPaths::logEntries()
{
    return entries(logFolder);
}

QFileInfoList JunkPaths::categoryEntries(OptionType type)
{
    switch (type) {
    case OptionCache: {
        // The browser's folder is only counted under its own category.
        QFileInfoList result = packageCacheEntries() + homeCacheEntries();
        const QFileInfo browser = browserCacheEntries().constFirst();
        for (int i = 0; i < result.size(); ++i) {
            if (sameFile(result.at(i), browser)) {
                result.removeAt(i);
                break;
            }
        }
        return result;
    }
    case OptionLog:
        return crashReportEntries() + logEntries();
    case OptionBrowser:
        return browserCacheEntries();
    case OptionRecycleBin:
        return trashEntries();
    case OptionEnd:
        break;
    }
    return {};
}

void JunkPaths::setSystemFoldersForTesting(const QString &crashDir, const QString &logDir)
{
    crashFolder = crashDir;
    logFolder = logDir;
}
