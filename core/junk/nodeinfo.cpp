// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junk/nodeinfo.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Set once a kernel without openat2 answered ENOSYS.
std::atomic_bool openat2Missing{false};
// Tests walk as on a kernel before 5.8, whose statx tells neither the mount
// id nor whether an entry is a mount's root.
std::atomic_bool oldStatx{false};

// The mount id for kernels whose statx does not report it (before 5.8).
bool legacyMountId(int dirFd, const char *name, quint64 *mountId)
{
    struct {
        file_handle handle;
        unsigned char bytes[MAX_HANDLE_SZ];
    } buffer;
    buffer.handle.handle_bytes = MAX_HANDLE_SZ;
    int id = 0;
    const int flags = name[0] == '\0' ? AT_EMPTY_PATH : 0;
    if (name_to_handle_at(dirFd, name, &buffer.handle, &id, flags) != 0 && errno != EOVERFLOW)
        return false;
    *mountId = quint64(id);
    return true;
}

} // namespace

bool NodeInfo::isDirectory() const
{
    return S_ISDIR(mode);
}

bool NodeInfo::isLink() const
{
    return S_ISLNK(mode);
}

bool NodeInfo::sameNode(const NodeInfo &other) const
{
    return device == other.device && inode == other.inode;
}

bool NodeInfo::onMountOf(const NodeInfo &folder) const
{
    if (mountRoot || device != folder.device)
        return false;
    return !hasMountId || !folder.hasMountId || mountId == folder.mountId;
}

bool NodeInfo::read(int dirFd, const char *name, NodeInfo *info)
{
    const bool self = name[0] == '\0';
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (self ? AT_EMPTY_PATH : 0);
    const unsigned int wanted = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_NLINK | STATX_INO
                                | STATX_UID | STATX_MNT_ID;
    if (statx(dirFd, name, flags, wanted, &sx) != 0)
        return false;
    info->mode = sx.stx_mode;
    info->size = sx.stx_size;
    // Without a block count (some network file systems) the length is the
    // best guess of what the file takes.
    info->allocated = (sx.stx_mask & STATX_BLOCKS) ? quint64(sx.stx_blocks) * 512 : sx.stx_size;
    info->links = (sx.stx_mask & STATX_NLINK) ? sx.stx_nlink : 1;
    const quint64 lockBits = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    info->locked = (sx.stx_attributes_mask & sx.stx_attributes & lockBits) != 0;
    info->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    info->inode = sx.stx_ino;
    info->owner = sx.stx_uid;
    info->mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)
                      && !oldStatx.load(std::memory_order_relaxed);
    info->hasMountId = (sx.stx_mask & STATX_MNT_ID) && !oldStatx.load(std::memory_order_relaxed);
    info->mountId = sx.stx_mnt_id;
    // Before 5.8 the file handle tells the mount: a folder, or a file, bound
    // over an entry from the same file system shares its device, and its
    // removal would fail (EBUSY), so it must not be counted either. One more
    // call per entry, on those kernels only.
    if (!info->hasMountId) {
        const int saved = errno;
        info->hasMountId = legacyMountId(dirFd, name, &info->mountId);
        errno = saved;
    }
    return true;
}

int NodeInfo::openFolder(int dirFd, const char *name, bool stayOnMount)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (!openat2Missing.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = flags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (stayOnMount ? RESOLVE_NO_XDEV : 0);
        const int fd = int(syscall(SYS_openat2, dirFd, name, &how, sizeof how));
        if (fd >= 0 || errno != ENOSYS)
            return fd;
        openat2Missing = true;
    }
    return openat(dirFd, name, flags);
}

void NodeInfo::setOldStatxForTesting(bool old)
{
    oldStatx = old;
}
