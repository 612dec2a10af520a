// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/categoryroot.h"

#include "core/junkpaths.h"
#include "core/logging.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using NodeId = std::pair<dev_t, ino_t>;

// The home folder and every folder that holds it, both along the path as
// written and along its real location.
std::set<NodeId> homeAndItsHolders()
{
    // First pass: each prefix of the path as written, for a home of "/home/u" first "/home" and
    // then "/home/u" itself; stat follows links, so a prefix that is a link adds the folder it
    // leads to.
    std::set<NodeId> ids;
    const QByteArray home = QFile::encodeName(JunkPaths::homePath());
    struct stat st;
    for (int end = home.indexOf('/', 1);; end = home.indexOf('/', end + 1)) {
        const QByteArray prefix = end < 0 ? home : home.left(end);
        if (stat(prefix.constData(), &st) == 0)
            ids.insert({st.st_dev, st.st_ino});
        if (end < 0)
            break;
    }
    // The loop begins after the leading slash and never stats "/", so the top folder is added
    // here.
    if (stat("/", &st) == 0)
        ids.insert({st.st_dev, st.st_ino});

    // Second pass: climbs from the folder home really is, through "..", opening each step from the
    // descriptor of the one below it.
    int fd = open(home.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && fstat(fd, &st) == 0) {
        ids.insert({st.st_dev, st.st_ino});
        const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat up;
        // The top is reached when ".." cannot be opened or read, or is the same node as the folder
        // itself, as at "/".
        const bool atTop = parent < 0 || fstat(parent, &up) != 0 || (up.st_dev == st.st_dev && up.st_ino == st.st_ino);
        close(fd);
        fd = parent;
        if (atTop)
            break;
    }
    if (fd >= 0)
        close(fd);
    return ids;
}

} // namespace

// Walks the relative path one part at a time from the start folder, holding a descriptor at each
// step, and keeps the final descriptor only if it passes the home check.
CategoryRoot::CategoryRoot(JunkRoot root)
{
    const JunkPaths::Location where = JunkPaths::location(root);
    const QString shown = QFile::decodeName(JunkPaths::rootPath(root));
    // Empty and "." parts drop out, so "a//./b" walks "a" and then "b".
    QList<QByteArray> parts = where.relative.split('/');
    parts.removeAll(QByteArray());
    parts.removeAll(QByteArrayLiteral("."));
    // An empty path would make the start folder itself the root.
    if (parts.isEmpty())
        return;
    // A relative start would be resolved against the working folder.
    if (!where.start.startsWith('/')) {
        qCWarning(lcClean).noquote() << "Not using" << shown << "- HOME is not set to an absolute path";
        m_refusal = JunkObstacle::UnsafeRoot;
        return;
    }
    int fd = open(where.start.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray &part = parts.at(i);
        const bool last = i == parts.size() - 1;
        // ".." is never opened; the ELOOP set for it leads to the refusal below, because ".." is
        // no link either.
        int next = part == ".." ? -1 : NodeInfo::openFolder(fd, part.constData(), false);
        if (part == "..")
            errno = ELOOP;
        NodeInfo entry;
        // Only the last part may be a link: when openFolder fails with ENOTDIR or ELOOP there, a
        // plain openat follows the link.
        if (next < 0 && last && (errno == ENOTDIR || errno == ELOOP) && NodeInfo::read(fd, part.constData(), &entry)
            && entry.isLink()) {
            // The root itself may be a link; where it leads is checked below.
            next = openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (next < 0) {
            if (errno == ENOTDIR || errno == ELOOP) {
                qCWarning(lcClean).noquote()
                    << "Not using" << shown << "- the way to it is not a plain folder at" << QFile::decodeName(part);
                m_refusal = JunkObstacle::UnsafeRoot;
            } else if (errno != ENOENT && errno != EACCES) {
                qCWarning(lcClean).noquote() << "Cannot open" << shown << "-" << strerror(errno);
            }
            close(fd);
            return;
        }
        // One descriptor is held between steps: the old folder closes only once the next one is
        // open.
        close(fd);
        fd = next;
    }
    // Whether reached through a link or by a mount laid over it, the root
    // must not be the user's own files.
    if (!NodeInfo::read(fd, "", &m_info) || homeAndItsHolders().count({m_info.device, m_info.inode}) > 0) {
        qCWarning(lcClean).noquote() << "Not using" << shown << "- it is the home folder or a folder that holds it";
        close(fd);
        m_refusal = JunkObstacle::UnsafeRoot;
        return;
    }
    // The object now owns the descriptor; the destructor closes it.
    m_fd = fd;
}

CategoryRoot::~CategoryRoot()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool CategoryRoot::matches(quint64 device, quint64 inode) const
{
    // The identity read through the opened root is widened to quint64 on both sides before the
    // comparison.
    return m_fd >= 0 && quint64(m_info.device) == device && quint64(m_info.inode) == inode;
}
