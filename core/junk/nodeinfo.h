// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <sys/types.h>

// One file system entry as the junk walkers see it, read without following a
// link, and the one way they open folders.
struct NodeInfo {
    mode_t mode = 0;
    quint64 size = 0;
    // The storage it takes (allocated blocks, not the length a sparse file
    // claims) and its number of names.
    quint64 allocated = 0;
    quint64 links = 1;
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    // The mount the entry lives on, when the kernel tells (statx since 5.8,
    // name_to_handle_at before that, for every kind of entry); otherwise
    // only the device is compared.
    quint64 mountId = 0;
    bool hasMountId = false;
    bool mountRoot = false;
    // Immutable or append-only: not even root may remove it, or anything
    // from it when it is a folder.
    bool locked = false;

    bool isDirectory() const;
    bool isLink() const;
    bool sameNode(const NodeInfo &other) const;
    // True when the entry lies on the folder's mount and is not itself the
    // root of another mount (a bind mount of the same file system included).
    bool onMountOf(const NodeInfo &folder) const;

    // Reads the entry name of the folder open as dirFd; an empty name reads
    // the folder itself. False with errno set when it cannot.
    static bool read(int dirFd, const char *name, NodeInfo *info);

    // Opens the folder entry name of dirFd (one path component) without
    // following a link; with stayOnMount it refuses (EXDEV) a mount point
    // where the kernel has openat2. -1 with errno set on failure.
    static int openFolder(int dirFd, const char *name, bool stayOnMount);

    // For tests only: read entries as on a kernel before 5.8, whose statx
    // tells neither the mount id nor whether an entry is a mount's root.
    static void setOldStatxForTesting(bool old);
};
