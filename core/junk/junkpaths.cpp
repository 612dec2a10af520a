// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junk/junkpaths.h"

#include "core/packages/packagecommands.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// These are plain globals so setSystemFoldersForTesting can replace them. location() reads them on
// every call.
QString crashFolder = QStringLiteral("/var/crash");
QString logFolder = QStringLiteral("/var/log");

// A system folder is reached from "/".
JunkPaths::Location fromTop(const QString &path)
{
    // Leading slashes are stripped so relative is opened beneath "/": "/var//log/" cleans to
    // "/var/log" and becomes "var/log".
    QByteArray relative = QFile::encodeName(QDir::cleanPath(path));
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    return {QByteArrayLiteral("/"), relative};
}

JunkPaths::Location fromHome(const char *relative)
{
    // When HOME is unset or relative, homePath() is empty, and so is start.
    return {QFile::encodeName(JunkPaths::homePath()), QByteArray(relative)};
}

// Chromium and the browsers built on it: their cache folder in "~/.cache"
// and the configuration folder in the home folder where the running
// browser keeps its "SingletonLock". Cookies, history, sessions and
// passwords live in the configuration folder, which is never listed.
struct ChromiumBrowser {
    const char *cacheFolder;
    const char *configFolder;
    const char *name;
};
// Each row holds the cache folder name in "~/.cache", the configuration folder below home that
// holds the lock, and the name shown in lists.
const ChromiumBrowser chromiumBrowsers[] = {
    {"chromium", ".config/chromium", "Chromium"},
    {"google-chrome", ".config/google-chrome", "Google Chrome"},
    {"google-chrome-beta", ".config/google-chrome-beta", "Google Chrome Beta"},
    {"google-chrome-unstable", ".config/google-chrome-unstable", "Google Chrome Dev"},
    {"BraveSoftware", ".config/BraveSoftware/Brave-Browser", "Brave"},
    {"microsoft-edge", ".config/microsoft-edge", "Microsoft Edge"},
    {"microsoft-edge-beta", ".config/microsoft-edge-beta", "Microsoft Edge Beta"},
    {"microsoft-edge-dev", ".config/microsoft-edge-dev", "Microsoft Edge Dev"},
    {"vivaldi", ".config/vivaldi", "Vivaldi"},
    {"vivaldi-snapshot", ".config/vivaldi-snapshot", "Vivaldi Snapshot"},
    {"opera", ".config/opera", "Opera"},
};

bool existsInHome(const QByteArray &relative)
{
    const QString home = JunkPaths::homePath();
    struct stat st;
    // lstat does not follow a final link, so a lock that is a link counts even when its target
    // does not exist.
    return !home.isEmpty() && lstat((QFile::encodeName(home) + '/' + relative).constData(), &st) == 0;
}

// Whether any profile folder of a Firefox profiles folder holds a lock.
bool anyFirefoxProfileLocked(const QByteArray &profiles)
{
    const QString home = JunkPaths::homePath();
    if (home.isEmpty())
        return false;
    // A folder that cannot be opened counts as no lock.
    DIR *dir = opendir((QFile::encodeName(home) + '/' + profiles).constData());
    if (!dir)
        return false;
    bool locked = false;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Skips "." and ".."; an entry that is not a profile folder finds no "lock" below it.
        if (name != "." && name != ".." && existsInHome(profiles + '/' + name + "/lock"))
            locked = true;
    }
    closedir(dir);
    return locked;
}

} // namespace

QString JunkPaths::homePath()
{
    // Qt takes "/" for a missing HOME and reads a relative one from the
    // working folder; neither is a home whose junk we may clean.
    const QString home = qEnvironmentVariable("HOME");
    // "/home/u/" gives "/home/u", while a HOME of "home" or an unset one gives an empty string.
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
    case JunkRoot::FirefoxCache:
        return fromHome(".cache/mozilla/firefox");
    case JunkRoot::FlatpakFirefoxCache:
        return fromHome(".var/app/org.mozilla.firefox/cache");
    case JunkRoot::FlatpakChromiumCache:
        return fromHome(".var/app/org.chromium.Chromium/cache");
    }
    // Reached only for a value outside the enumerators, giving an empty Location.
    return {};
}

QList<QByteArray> JunkPaths::browserCacheFolders()
{
    // "uosbrowser" comes first and the table's folders follow in table order, so callers that take
    // the first element get it.
    QList<QByteArray> names{QByteArrayLiteral("uosbrowser")};
    for (const ChromiumBrowser &browser : chromiumBrowsers)
        names.append(QByteArray(browser.cacheFolder));
    return names;
}

QList<QByteArray> JunkPaths::foldersNotInAppCache()
{
    // Adds "mozilla", the folder that holds the FirefoxCache root, so an app-cache listing skips
    // every browser cache.
    return browserCacheFolders() << QByteArrayLiteral("mozilla");
}

QString JunkPaths::browserLabel(JunkRoot root, const QByteArray &name)
{
    const QString folder = QFile::decodeName(name);
    switch (root) {
    case JunkRoot::HomeCache:
        for (const ChromiumBrowser &browser : chromiumBrowsers) {
            // A folder found in the table shows its display name, for example "chromium" shows
            // "Chromium". Any other folder shows its own decoded name.
            if (name == browser.cacheFolder)
                return QString::fromLatin1(browser.name);
        }
        return folder;
    case JunkRoot::FirefoxCache:
        // A profile cache named "abc.default" shows as "Firefox (abc.default)".
        return QStringLiteral("Firefox (%1)").arg(folder);
    case JunkRoot::FlatpakFirefoxCache:
        return QStringLiteral("Firefox Flatpak (%1)").arg(folder);
    case JunkRoot::FlatpakChromiumCache:
        return QStringLiteral("Chromium Flatpak (%1)").arg(folder);
    default:
        return folder;
    }
}

bool JunkPaths::browserRunning(JunkRoot root, const QByteArray &name)
{
    // Only a single path component may be joined into a lock path below. A name such as "../x"
    // returns false before any path is built.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return false;
    switch (root) {
    case JunkRoot::HomeCache:
        for (const ChromiumBrowser &browser : chromiumBrowsers) {
            if (name == browser.cacheFolder)
                return existsInHome(QByteArray(browser.configFolder) + "/SingletonLock");
        }
        return false;
    case JunkRoot::FirefoxCache:
        // The lock sits in the profile folder with the same name as the cache folder.
        return existsInHome(".mozilla/firefox/" + name + "/lock");
    case JunkRoot::FlatpakFirefoxCache:
        // This cache is not matched to a profile, so a lock in any profile counts as running.
        return anyFirefoxProfileLocked(".var/app/org.mozilla.firefox/.mozilla/firefox");
    case JunkRoot::FlatpakChromiumCache:
        return existsInHome(".var/app/org.chromium.Chromium/config/chromium/SingletonLock");
    default:
        return false;
    }
}

QByteArray JunkPaths::rootPath(JunkRoot root)
{
    const Location where = location(root);
    // Avoids a double slash: start "/" with "var/log" gives "/var/log", and "/home/u" with
    // ".cache" gives "/home/u/.cache".
    return where.start.endsWith('/') ? where.start + where.relative : where.start + '/' + where.relative;
}

void JunkPaths::setSystemFoldersForTesting(const QString &crashDir, const QString &logDir)
{
    // The assignment has no locking, so it must happen before any scan reads the folders.
    crashFolder = crashDir;
    logFolder = logDir;
}
