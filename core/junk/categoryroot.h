// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkentry.h"
#include "core/junk/nodeinfo.h"

// A junk category's root folder ("~/.cache", "/var/log" ...), opened as a
// descriptor from a trusted start (the home folder, or "/" for system
// folders) one component at a time. A link on the way, the root folder
// itself included, is followed only when it leads neither to the home
// folder nor to a folder that holds it; and the root folder, however
// reached (a link, a mount laid over it), must be neither of them either.
// Scan and clean open roots this way; the clean then compares the folder
// with the one the scan pinned.
class CategoryRoot
{
public:
    explicit CategoryRoot(JunkRoot root);
    ~CategoryRoot();
    CategoryRoot(const CategoryRoot &) = delete;
    CategoryRoot &operator=(const CategoryRoot &) = delete;

    // The open folder, or -1 when it is missing or refused.
    int fd() const { return m_fd; }
    // None when open or plainly missing; UnsafeRoot when refused.
    JunkObstacle refusal() const { return m_refusal; }
    const NodeInfo &info() const { return m_info; }
    // True when this is the folder whose identity a scan recorded.
    bool matches(quint64 device, quint64 inode) const;

private:
    int m_fd = -1;
    JunkObstacle m_refusal = JunkObstacle::None;
    NodeInfo m_info;
};
