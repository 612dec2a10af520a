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

enum class Listing { Files, Entries };

bool stopped(const std::atomic_bool *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

JunkEntry listed(OptionType category, JunkRoot root, const CategoryRoot &folder, const QByteArray &name)
{
    JunkEntry entry;
    entry.category = category;
    entry.root = root;
    entry.name = name;
    entry.nativePath = JunkPaths::rootPath(root) + '/' + name;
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

// The entries of one root folder, measured together so that helpers can
// take whole entries.
void measureAll(OptionType category, JunkRoot root, const CategoryRoot &folder, const QVector<QByteArray> &names,
                const std::atomic_bool *stop, JunkEntryList *entries)
{
    QVector<FileTreeWalker::Tally> tallies;
    if (folder.fd() >= 0)
        tallies = FileTreeWalker::measureEach(folder.fd(), names, stop);
    for (int i = 0; i < names.size(); ++i) {
        JunkEntry entry = listed(category, root, folder, names.at(i));
        if (!tallies.isEmpty())
            takeTally(&entry, tallies.at(i));
        if (entry.obstacle != JunkObstacle::None)
            qCDebug(lcClean).noquote() << (entry.removable ? "Partly kept:" : "Kept:") << entry.path() << "-"
                                       << JunkEntry::obstacleText(entry.obstacle);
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

void list(OptionType category, JunkRoot root, Listing listing, const QByteArray &skipped, const std::atomic_bool *stop,
          JunkEntryList *entries)
{
    const CategoryRoot folder(root);
    if (folder.fd() < 0)
        return;
    QList<QByteArray> names;
    const int listFd = fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    DIR *dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            close(listFd);
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.' && skipped != entry->d_name)
            names.append(QByteArray(entry->d_name));
    }
    closedir(dir);
    QVector<QByteArray> shown;
    for (const QByteArray &name : qAsConst(names)) {
        if (isListed(folder.fd(), name.constData(), listing))
            shown.append(name);
    }
    if (!stopped(stop))
        measureAll(category, root, folder, shown, stop, entries);
}

void listExisting(OptionType category, JunkRoot root, const QList<QByteArray> &names, JunkEntryList *entries)
{
    const CategoryRoot folder(root);
    QVector<QByteArray> present;
    struct stat st;
    for (const QByteArray &name : names) {
        if (folder.fd() >= 0 && fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            present.append(name);
    }
    measureAll(category, root, folder, present, nullptr, entries);
}

} // namespace

JunkEntryList JunkScanner::scan(OptionType type, const std::atomic_bool *stop)
{
    static const QByteArray browserFolder = QByteArrayLiteral("uosbrowser");
    JunkEntryList entries;
    switch (type) {
    case OptionCache:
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
        // The browser's folder is only counted under its own category.
        list(type, JunkRoot::HomeCache, Listing::Entries, browserFolder, stop, &entries);
        break;
    case OptionLog:
        list(type, JunkRoot::CrashReports, Listing::Files, {}, stop, &entries);
        list(type, JunkRoot::Logs, Listing::Entries, {}, stop, &entries);
        break;
    case OptionBrowser: {
        const CategoryRoot cache(JunkRoot::HomeCache);
        measureAll(type, JunkRoot::HomeCache, cache, {browserFolder}, stop, &entries);
        break;
    }
    case OptionRecycleBin:
        listExisting(type, JunkRoot::Trash, {QByteArrayLiteral("files"), QByteArrayLiteral("info")}, &entries);
        break;
    case OptionEnd:
        break;
    }
    return entries;
}
