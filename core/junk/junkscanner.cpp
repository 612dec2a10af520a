// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junk/junkscanner.h"

#include "core/junk/categoryroot.h"
#include "core/junk/filetreewalker.h"
#include "core/junk/junkcategory.h"
#include "core/junk/junkpaths.h"
#include "core/system/logging.h"
#include "core/packages/packagecommands.h"

#include <QList>
#include <QVector>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

enum class Listing { Files, Entries };

using Removals = QVector<JunkCleanResult>;

bool stopped(const std::atomic_bool *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// rootPath: the root folder's path with a "/" at its end.
JunkEntry listed(OptionType category, JunkRoot root, const QByteArray &rootPath, const CategoryRoot &folder,
                 const QByteArray &name)
{
    JunkEntry entry;
    entry.category = category;
    entry.root = root;
    entry.name = name;
    entry.nativePath = rootPath + name;
    if (folder.fd() < 0) {
        entry.obstacle = folder.refusal();
        entry.removable = folder.refusal() == JunkObstacle::None;
        return entry;
    }
    entry.rootDevice = folder.info().device;
    entry.rootInode = folder.info().inode;
    return entry;
}

void takeTally(JunkEntry *entry, const FileTreeWalker::Tally &tally)
{
    entry->size = tally.bytes;
    entry->keptSize = tally.keptBytes;
    entry->obstacle = tally.obstacle;
    entry->removable = tally.bytes > 0 || tally.obstacle == JunkObstacle::None;
}

// A running browser keeps its cache: the entry stays whole.
void keepIfBrowserRuns(JunkEntry *entry)
{
    if (!JunkPaths::browserRunning(entry->root, entry->name))
        return;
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
    entry.name = entry.nativePath.mid(entry.nativePath.lastIndexOf('/') + 1);
    entry.removable = false;
    entry.wholeRoot = true;
    entry.obstacle = folder.refusal();
    return entry;
}

// Lists a refused root folder; a removal leaves it.
void addRefused(OptionType category, JunkRoot root, const CategoryRoot &folder, JunkEntryList *entries,
                Removals *removed)
{
    entries->append(refusedRoot(category, root, folder));
    if (removed) {
        JunkCleanResult result;
        result.reached = true;
        result.obstacle = folder.refusal();
        removed->append(result);
    }
}

// Removes the listed entries of one root folder as JunkCleaner::clean()
// removes a scan's removable ones: the walk that removes decides what may go
// and counts what went, so nothing is walked twice. A running browser's
// cache stays whole, as a scan keeps it.
void removeAll(OptionType category, JunkRoot root, const CategoryRoot &folder, const QVector<QByteArray> &names,
               const std::atomic_bool *stop, JunkEntryList *entries, Removals *removed)
{
    QVector<QByteArray> walked;
    // Where each walked entry is in entries and in removed.
    QVector<std::pair<int, int>> walkedAt;
    const QByteArray rootPath = JunkPaths::rootPath(root) + '/';
    for (const QByteArray &name : names) {
        JunkEntry entry = listed(category, root, rootPath, folder, name);
        JunkCleanResult result;
        result.reached = true;
        if (folder.fd() >= 0 && JunkPaths::browserRunning(root, name)) {
            entry.removable = false;
            entry.obstacle = JunkObstacle::BrowserRunning;
        }
        if (folder.fd() >= 0 && entry.removable) {
            walked.append(name);
            walkedAt.append({entries->size(), removed->size()});
        } else {
            // Missing folders hold nothing that is listed.
            result.gone = entry.removable;
            result.obstacle = entry.obstacle;
            if (entry.obstacle != JunkObstacle::None)
                qCDebug(lcClean).noquote()
                    << "Kept:" << readableName(entry.nativePath) << "-" << JunkEntry::obstacleText(entry.obstacle);
        }
        entries->append(entry);
        removed->append(result);
    }
    if (walked.isEmpty())
        return;
    const QVector<FileTreeWalker::Tally> tallies = FileTreeWalker::removeEach(folder.fd(), walked, stop);
    for (int i = 0; i < walked.size(); ++i) {
        const FileTreeWalker::Tally &tally = tallies.at(i);
        takeTally(&(*entries)[walkedAt.at(i).first], tally);
        JunkCleanResult &result = (*removed)[walkedAt.at(i).second];
        result.reached = tally.reached;
        result.gone = tally.gone;
        result.bytesRemoved = tally.bytes;
        result.obstacle = tally.obstacle;
    }
}

// The entries of one root folder, measured together so that helpers can
// take whole entries. With removed, what a scan would call removable is
// removed instead, and removed gets what became of each entry.
void measureAll(OptionType category, JunkRoot root, const CategoryRoot &folder, const QVector<QByteArray> &names,
                const std::atomic_bool *stop, JunkEntryList *entries, Removals *removed)
{
    if (removed) {
        removeAll(category, root, folder, names, stop, entries, removed);
        return;
    }
    QVector<FileTreeWalker::Tally> tallies;
    if (folder.fd() >= 0)
        tallies = FileTreeWalker::measureEach(folder.fd(), names, stop);
    const QByteArray rootPath = JunkPaths::rootPath(root) + '/';
    for (int i = 0; i < names.size(); ++i) {
        JunkEntry entry = listed(category, root, rootPath, folder, names.at(i));
        if (!tallies.isEmpty())
            takeTally(&entry, tallies.at(i));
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
    if (S_ISLNK(st.st_mode) && fstatat(folderFd, name, &st, 0) != 0)
        return false;
    return S_ISREG(st.st_mode) || (listing == Listing::Entries && S_ISDIR(st.st_mode));
}

// The same from the type the folder's listing gave, so that a plain file
// or folder costs no stat here (the walk that measures it reads it anyway);
// a link, and a type the file system does not tell, are looked at.
bool isListed(int folderFd, const dirent &entry, Listing listing)
{
    switch (entry.d_type) {
    case DT_REG:
        return true;
    case DT_DIR:
        return listing == Listing::Entries;
    case DT_LNK:
    case DT_UNKNOWN:
        return isListed(folderFd, entry.d_name, listing);
    default:
        return false;
    }
}

void list(OptionType category, JunkRoot root, Listing listing, const QList<QByteArray> &skipped,
          const std::atomic_bool *stop, JunkEntryList *entries, Removals *removed)
{
    const CategoryRoot folder(root);
    if (folder.refusal() != JunkObstacle::None)
        addRefused(category, root, folder, entries, removed);
    if (folder.fd() < 0)
        return;
    QVector<QByteArray> shown;
    const int listFd = fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    DIR *dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            close(listFd);
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray name(entry->d_name);
        if (!skipped.contains(name) && isListed(folder.fd(), *entry, listing))
            shown.append(name);
    }
    closedir(dir);
    // A removal lists everything, so that what a stop leaves is named.
    if (removed || !stopped(stop))
        measureAll(category, root, folder, shown, stop, entries, removed);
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
        if (listing ? isListed(folder.fd(), name.constData(), *listing)
                    : fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            found.append(name);
    }
    return found;
}

void listTrash(OptionType category, JunkRoot root, const std::atomic_bool *stop, JunkEntryList *entries,
               Removals *removed)
{
    const CategoryRoot folder(root);
    if (folder.refusal() != JunkObstacle::None) {
        addRefused(category, root, folder, entries, removed);
        return;
    }
    const QList<QByteArray> names{QByteArrayLiteral("files"), QByteArrayLiteral("info")};
    // A scan of the trash is quick and not cut short; a removal may be.
    measureAll(category, root, folder, present(folder, names, nullptr), removed ? stop : nullptr, entries, removed);
}

// Today's browser folder, whether it exists or not, then the caches of the
// Chromium browsers in root ("~/.cache"). False when root is refused: its
// browser entry says why, and the other browser caches are not looked at.
bool listBrowserFolders(OptionType category, JunkRoot root, const std::atomic_bool *stop, JunkEntryList *entries,
                        Removals *removed)
{
    const QList<QByteArray> folders = JunkPaths::browserCacheFolders();
    const CategoryRoot cache(root);
    const Listing entriesListing = Listing::Entries;
    QVector<QByteArray> names{folders.first()};
    names += present(cache, folders.mid(1), &entriesListing);
    measureAll(category, root, cache, names, stop, entries, removed);
    return cache.refusal() == JunkObstacle::None;
}

// A package cache is listed only for the package manager that keeps it.
bool packageCacheInUse(JunkRoot root)
{
    switch (root) {
    case JunkRoot::AptArchives:
        return detectedManager() == PackageManagerKind::Apt;
    case JunkRoot::PacmanPackages:
        switch (detectedManager()) {
        case PackageManagerKind::Dnf:
        case PackageManagerKind::Yum:
        case PackageManagerKind::Pacman:
            return true;
        default:
            return false;
        }
    default:
        return true;
    }
}

} // namespace

JunkEntryList JunkScanner::scan(OptionType type, const std::atomic_bool *stop)
{
    return walk(type, stop, nullptr);
}

JunkEntryList JunkScanner::scanAndRemove(OptionType type, const std::atomic_bool *stop,
                                         QVector<JunkCleanResult> *results)
{
    return walk(type, stop, results);
}

JunkEntryList JunkScanner::walk(OptionType type, const std::atomic_bool *stop, QVector<JunkCleanResult> *removed)
{
    JunkEntryList entries;
    const JunkCategory *category = JunkCategory::find(type);
    if (!category)
        return entries;
    bool browserFoldersRefused = false;
    for (const JunkSource &source : category->sources) {
        switch (source.listing) {
        case JunkListing::Files:
        case JunkListing::Entries:
            if (packageCacheInUse(source.root))
                list(type, source.root, source.listing == JunkListing::Files ? Listing::Files : Listing::Entries, {},
                     stop, &entries, removed);
            break;
        case JunkListing::AppCaches:
            list(type, source.root, Listing::Entries, JunkPaths::foldersNotInAppCache(), stop, &entries, removed);
            break;
        case JunkListing::BrowserFolders:
            browserFoldersRefused = !listBrowserFolders(type, source.root, stop, &entries, removed);
            break;
        case JunkListing::BrowserProfiles:
            if (!browserFoldersRefused)
                list(type, source.root, Listing::Entries, {}, stop, &entries, removed);
            break;
        case JunkListing::TrashFolders:
            listTrash(type, source.root, stop, &entries, removed);
            break;
        }
    }
    return entries;
}
