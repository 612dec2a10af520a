#include "core/saferemover.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    bool isDirectory = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool hasMountId = false;
    quint64 mountId = 0;
};

bool statEntry(int dirFd, const char *name, int flags, Entry *entry)
{
    struct statx sx;
    if (statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) != 0)
        return false;
    entry->isDirectory = S_ISDIR(sx.stx_mode);
    entry->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    entry->inode = sx.stx_ino;
    entry->hasMountId = sx.stx_mask & STATX_MNT_ID;
    entry->mountId = sx.stx_mnt_id;
    return true;
}

bool sameMount(const Entry &a, const Entry &b)
{
    if (a.hasMountId && b.hasMountId)
        return a.mountId == b.mountId;
    return a.device == b.device;
}

// Opens the directory entry name without following a link, and makes sure it
// is still the entry we examined a moment ago.
int openVerified(int dirFd, const char *name, const Entry &expected)
{
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    Entry opened;
    if (!statEntry(fd, "", AT_EMPTY_PATH, &opened) || opened.device != expected.device
        || opened.inode != expected.inode) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Child {
    std::string name;
    unsigned char type; // readdir's d_type
};

std::vector<Child> entryNames(int fd)
{
    std::vector<Child> names;
    const int listFd = dup(fd);
    if (listFd < 0)
        return names;
    DIR *dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return names;
    }
    while (const dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back({entry->d_name, entry->d_type});
    }
    closedir(dir);
    return names;
}

bool removeContents(int fd, const Entry &top);

// Removes one entry. top is the selected directory whose mount we stay on;
// null when name is the selected entry itself.
bool removeEntry(int dirFd, const char *name, const Entry *top)
{
    Entry entry;
    if (!statEntry(dirFd, name, 0, &entry))
        return errno == ENOENT;
    if (!entry.isDirectory)
        return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    if (top && !sameMount(entry, *top)) {
        qWarning().noquote() << "Not removing" << QFile::decodeName(name) << "- another file system is mounted there";
        return false;
    }
    const int fd = openVerified(dirFd, name, entry);
    if (fd < 0)
        return false;
    const bool emptied = removeContents(fd, top ? *top : entry);
    close(fd);
    return emptied && (unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool removeContents(int fd, const Entry &top)
{
    bool all = true;
    for (const Child &child : entryNames(fd)) {
        // What the directory says is not a directory is unlinked at once;
        // unlinkat never follows a link and refuses a directory (EISDIR)
        // that was put in its place meanwhile, which then takes the careful
        // road below.
        if (child.type != DT_DIR && child.type != DT_UNKNOWN) {
            if (unlinkat(fd, child.name.c_str(), 0) == 0 || errno == ENOENT)
                continue;
            if (errno != EISDIR && errno != EPERM) {
                all = false;
                continue;
            }
        }
        all = removeEntry(fd, child.name.c_str(), &top) && all;
    }
    return all;
}

} // namespace

bool SafeRemover::removeAt(int dirFd, const QByteArray &name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
        return false;
    return removeEntry(dirFd, name.constData(), nullptr);
}

bool SafeRemover::remove(const QString &path)
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const int parentFd = open(QFile::encodeName(info.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT;
    const bool removed = removeAt(parentFd, name);
    close(parentFd);
    return removed;
}
