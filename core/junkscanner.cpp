// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junkscanner.h"

#include "core/categoryroot.h"
#include "core/filetreewalker.h"
#include "core/junkpaths.h"
#include "core/logging.h"
#include "core/packagecommands.h"

#include <QList>
#include <QVector>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files lists regular files and links to them; Entries also lists folders and links to folders.
enum class Listing { Files, Entries };

bool stopped(const std::atomic_bool *stop)
{
    // A relaxed load is enough, because the flag only ends the work early and guards no other
    // data.
    return stop && stop->load(std::memory_order_relaxed);
}

JunkEntry listed(OptionType category, JunkRoot root, const CategoryRoot &folder, const QByteArray &name)
{
    JunkEntry entry;
    entry.category = category;
    entry.root = root;
    entry.name = name;
    // The path is the root's path plus the name, for example "/var/log" + "/" + "syslog".
    entry.nativePath = JunkPaths::rootPath(root) + '/' + name;
    // When the folder is not open, rootDevice and rootInode stay zero, which JunkCleaner::clean()
    // reads as "already gone". Without a refusal, such an entry is removable with size zero.
    if (folder.fd() < 0) {
        entry.obstacle = folder.refusal();
        entry.removable = folder.refusal() == JunkObstacle::None;
        return entry;
    }
    // The scanned folder's identity is recorded here, so a later clean can refuse when the folder
    // was replaced.
    entry.rootDevice = folder.info().device;
    entry.rootInode = folder.info().inode;
    return entry;
}

void takeTally(JunkEntry *entry, const FileTreeWalker::Tally &tally)
{
    entry->size = tally.bytes;
    entry->keptSize = tally.keptBytes;
    entry->obstacle = tally.obstacle;
    // An entry stays removable while any bytes could be removed. For example, 4096 bytes with
    // NotWritable is partly kept, but 0 bytes with NotWritable is not removable.
    entry->removable = tally.bytes > 0 || tally.obstacle == JunkObstacle::None;
}

// A running browser keeps its cache: the entry stays whole.
void keepIfBrowserRuns(JunkEntry *entry)
{
    if (!JunkPaths::browserRunning(entry->root, entry->name))
        return;
    // The whole measured size moves into the kept size, so none of it is offered for removal.
    entry->keptSize = addBytes(entry->size, entry->keptSize);
    entry->size = 0;
    entry->removable = false;
    entry->obstacle = JunkObstacle::BrowserRunning;
}

// A refused root folder is one entry that names it and why.
JunkEntry refusedRoot(OptionType category, JunkRoot root, const CategoryRoot &folder)
{
    qCDebug(lcClean).noquote() << "Kept:" << readableName(JunkPaths::rootPath(root)) << "-"
                               << JunkEntry::obstacleText(folder.refusal());
    JunkEntry entry;
    entry.category = category;
    entry.root = root;
    entry.nativePath = JunkPaths::rootPath(root);
    // The entry is named after the root's last path component, for example ".cache" for
    // "/home/u/.cache".
    entry.name = entry.nativePath.mid(entry.nativePath.lastIndexOf('/') + 1);
    entry.removable = false;
    entry.wholeRoot = true;
    entry.obstacle = folder.refusal();
    return entry;
}

// The entries of one root folder, measured together so that helpers can
// take whole entries.
void measureAll(OptionType category, JunkRoot root, const CategoryRoot &folder, const QVector<QByteArray> &names,
                const std::atomic_bool *stop, JunkEntryList *entries)
{
    QVector<FileTreeWalker::Tally> tallies;
    // When the folder is missing or refused, tallies stays empty and each entry keeps listed()'s
    // zero sizes. Otherwise tallies.at(i) is read for names.at(i), so measureEach is relied on to
    // answer in the same order.
    if (folder.fd() >= 0)
        tallies = FileTreeWalker::measureEach(folder.fd(), names, stop);
    for (int i = 0; i < names.size(); ++i) {
        JunkEntry entry = listed(category, root, folder, names.at(i));
        if (!tallies.isEmpty())
            takeTally(&entry, tallies.at(i));
        // This check comes after the tally, so a running browser's measured size ends up as kept
        // size.
        keepIfBrowserRuns(&entry);
        if (entry.obstacle != JunkObstacle::None)
            qCDebug(lcClean).noquote() << (entry.removable ? "Partly kept:" : "Kept:") << readableName(entry.nativePath)
                                       << "-" << JunkEntry::obstacleText(entry.obstacle);
        entries->append(entry);
    }
}

// What a listing shows: plain files, folders for Entries, and links that
// lead to either (the link itself is the entry).
bool isListed(int folderFd, const char *name, Listing listing)
{
    struct stat st;
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // The link's target is read. A dangling link fails here and is not listed; a link to a socket
    // or device fails the type test below.
    if (S_ISLNK(st.st_mode) && fstatat(folderFd, name, &st, 0) != 0)
        return false;
    return S_ISREG(st.st_mode) || (listing == Listing::Entries && S_ISDIR(st.st_mode));
}

void list(OptionType category, JunkRoot root, Listing listing, const QList<QByteArray> &skipped,
          const std::atomic_bool *stop, JunkEntryList *entries)
{
    const CategoryRoot folder(root);
    if (folder.refusal() != JunkObstacle::None)
        entries->append(refusedRoot(category, root, folder));
    if (folder.fd() < 0)
        return;
    QList<QByteArray> names;
    // The folder's descriptor is duplicated, because closedir closes the descriptor it was given;
    // this keeps folder.fd() open for the stat calls and the measuring that follow. When fdopendir
    // fails, the duplicate is still ours and is closed here.
    const int listFd = fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    DIR *dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            close(listFd);
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        // Every dot name is dropped, which also removes "." and "..", and so are the caller's
        // skipped names.
        if (entry->d_name[0] != '.' && !skipped.contains(QByteArray(entry->d_name)))
            names.append(QByteArray(entry->d_name));
    }
    closedir(dir);
    QVector<QByteArray> shown;
    for (const QByteArray &name : qAsConst(names)) {
        if (isListed(folder.fd(), name.constData(), listing))
            shown.append(name);
    }
    // A stop raised during listing leaves this root with no measured entries, only its refusal
    // entry if it had one.
    if (!stopped(stop))
        measureAll(category, root, folder, shown, stop, entries);
}

// The names that exist of a root folder; with listing, only those a
// listing shows.
QVector<QByteArray> present(const CategoryRoot &folder, const QList<QByteArray> &names, const Listing *listing)
{
    QVector<QByteArray> found;
    struct stat st;
    for (const QByteArray &name : names) {
        if (folder.fd() < 0)
            break;
        // Without a listing, any existing entry counts, including a dangling link or a special
        // file.
        if (listing ? isListed(folder.fd(), name.constData(), *listing)
                    : fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            found.append(name);
    }
    return found;
}

void listTrash(JunkEntryList *entries)
{
    const CategoryRoot folder(JunkRoot::Trash);
    if (folder.refusal() != JunkObstacle::None) {
        entries->append(refusedRoot(OptionRecycleBin, JunkRoot::Trash, folder));
        return;
    }
    const QList<QByteArray> names{QByteArrayLiteral("files"), QByteArrayLiteral("info")};
    // "files" and "info" are measured with no stop flag, so a trash scan always runs to the end.
    measureAll(OptionRecycleBin, JunkRoot::Trash, folder, present(folder, names, nullptr), nullptr, entries);
}

// Today's browser folder, whether it exists or not, then the caches of the
// Chromium browsers in "~/.cache", of each Firefox profile and of the
// Flatpak builds of both. When "~/.cache" itself is refused, its browser
// entry says why and nothing below it is looked at.
void listBrowsers(const std::atomic_bool *stop, JunkEntryList *entries)
{
    const QList<QByteArray> folders = JunkPaths::browserCacheFolders();
    const CategoryRoot cache(JunkRoot::HomeCache);
    const Listing entriesListing = Listing::Entries;
    // The first browser folder is listed even when it does not exist. The others are kept only
    // when they are folders, files or links to either.
    QVector<QByteArray> names{folders.first()};
    names += present(cache, folders.mid(1), &entriesListing);
    // When "~/.cache" is refused, listed() gives each of these names the refusal as its obstacle,
    // which is how the browser entry says why.
    measureAll(OptionBrowser, JunkRoot::HomeCache, cache, names, stop, entries);
    if (cache.refusal() != JunkObstacle::None)
        return;
    // Each of these roots is listed on its own, so a refusal or a missing folder in one does not
    // stop the others.
    for (JunkRoot root : {JunkRoot::FirefoxCache, JunkRoot::FlatpakFirefoxCache, JunkRoot::FlatpakChromiumCache})
        list(OptionBrowser, root, Listing::Entries, {}, stop, entries);
}

} // namespace

JunkEntryList JunkScanner::scan(OptionType type, const std::atomic_bool *stop)
{
    JunkEntryList entries;
    switch (type) {
    case OptionCache:
        // The package cache comes first, so its entries come before those of "~/.cache". Zypper
        // and unknown systems list no package cache.
        switch (detectedManager()) {
        case PackageManagerKind::Apt:
            list(type, JunkRoot::AptArchives, Listing::Files, {}, stop, &entries);
            break;
        case PackageManagerKind::Dnf:
        case PackageManagerKind::Yum:
        case PackageManagerKind::Pacman:
            list(type, JunkRoot::PacmanPackages, Listing::Files, {}, stop, &entries);
            break;
        case PackageManagerKind::Zypper:
        case PackageManagerKind::Unknown:
            break;
        }
        // The browsers' folders are only counted under their own category.
        list(type, JunkRoot::HomeCache, Listing::Entries, JunkPaths::foldersNotInAppCache(), stop, &entries);
        break;
    case OptionLog:
        // Crash reports list only files, while the log folder's subfolders are listed as whole
        // entries.
        list(type, JunkRoot::CrashReports, Listing::Files, {}, stop, &entries);
        list(type, JunkRoot::Logs, Listing::Entries, {}, stop, &entries);
        break;
    case OptionBrowser:
        listBrowsers(stop, &entries);
        break;
    case OptionRecycleBin:
        // The trash scan takes no stop flag.
        listTrash(&entries);
        break;
    case OptionEnd:
        break;
    }
    return entries;
}
