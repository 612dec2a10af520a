// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junk/categoryroot.h"

#include "core/junk/junkpaths.h"
#include "core/system/logging.h"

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
    // Gathers the (device, inode) of each prefix of the home path as written, of "/", and of each
    // folder met while climbing ".." from the real home folder. A link or a mount that leads to
    // any of them is then recognized.
    std::set<NodeId> ids;
    const QByteArray home = QFile::encodeName(JunkPaths::homePath());
    struct stat st;
    // The search starts at 1 to skip the leading slash. For "/home/u", end=5 gives "/home"; then
    // end=-1 gives "/home/u" and the loop ends. A prefix whose stat fails is skipped.
    for (int end = home.indexOf('/', 1);; end = home.indexOf('/', end + 1)) {
        const QByteArray prefix = end < 0 ? home : home.left(end);
        if (stat(prefix.constData(), &st) == 0)
            ids.insert({st.st_dev, st.st_ino});
        if (end < 0)
            break;
    }
    if (stat("/", &st) == 0)
        ids.insert({st.st_dev, st.st_ino});

    int fd = open(home.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && fstat(fd, &st) == 0) {
        ids.insert({st.st_dev, st.st_ino});
        const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat up;
        // The climb stops at the top, where ".." is the folder itself, or when ".." cannot be
        // opened or read.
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

CategoryRoot::CategoryRoot(JunkRoot root)
{
    const JunkPaths::Location where = JunkPaths::location(root);
    const QString shown = readableName(JunkPaths::rootPath(root));
    // Empty and "." parts are dropped, so ".cache//x/." walks ".cache" then "x".
    QList<QByteArray> parts = where.relative.split('/');
    parts.removeAll(QByteArray());
    parts.removeAll(QByteArrayLiteral("."));
    // An empty path would make the start folder itself the root.
    if (parts.isEmpty())
        return;
    if (!where.start.startsWith('/')) {
        qCWarning(lcClean).noquote() << "Not using" << shown << "- HOME is not set to an absolute path";
        m_refusal = JunkObstacle::UnsafeRoot;
        return;
    }
    int fd = open(where.start.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A start that cannot be opened leaves the root missing, with no refusal.
    if (fd < 0)
        return;
    std::set<NodeId> home;
    for (const QByteArray &part : qAsConst(parts)) {
        // A ".." part is never opened. Given ELOOP, it ends in the UnsafeRoot refusal below unless
        // it reads as a link.
        int next = part == ".." ? -1 : NodeInfo::openFolder(fd, part.constData(), false);
        // errno is taken straight after the open, before NodeInfo::read can change it.
        int error = part == ".." ? ELOOP : errno;
        NodeInfo entry;
        if (next < 0 && (error == ENOTDIR || error == ELOOP) && NodeInfo::read(fd, part.constData(), &entry)
            && entry.isLink()) {
            // A link on the way (a dotfiles setup links ~/.local/share) is
            // followed when it leads to neither the home folder nor a
            // folder that holds it.
            next = openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            error = errno;
            NodeInfo target;
            // The set is built at most once per constructor, and only when first needed.
            if (home.empty())
                home = homeAndItsHolders();
            // A target that cannot be read is refused as if it were in the set.
            if (next >= 0 && (!NodeInfo::read(next, "", &target) || home.count({target.device, target.inode}) > 0)) {
                qCWarning(lcClean).noquote() << "Not using" << shown << "- the link" << readableName(part)
                                             << "on the way leads to the home folder or a folder that holds it";
                close(next);
                close(fd);
                m_refusal = JunkObstacle::UnsafeRoot;
                return;
            }
        }
        // ENOENT and EACCES leave the root missing silently. Other open errors warn but do not
        // refuse.
        if (next < 0) {
            if (error == ENOTDIR || error == ELOOP) {
                qCWarning(lcClean).noquote()
                    << "Not using" << shown << "- the way to it is not a folder at" << readableName(part);
                m_refusal = JunkObstacle::UnsafeRoot;
            } else if (error != ENOENT && error != EACCES) {
                qCWarning(lcClean).noquote() << "Cannot open" << shown << "-" << strerror(error);
            }
            close(fd);
            return;
        }
        // Only one descriptor is held at a time: the previous folder is closed once the next is
        // open.
        close(fd);
        fd = next;
    }
    // Whether reached through a link or by a mount laid over it, the root
    // must not be the user's own files.
    if (home.empty())
        home = homeAndItsHolders();
    // m_info, read here from the final descriptor, is what matches later compares against.
    if (!NodeInfo::read(fd, "", &m_info) || home.count({m_info.device, m_info.inode}) > 0) {
        qCWarning(lcClean).noquote() << "Not using" << shown << "- it is the home folder or a folder that holds it";
        close(fd);
        m_refusal = JunkObstacle::UnsafeRoot;
        return;
    }
    m_fd = fd;
}

CategoryRoot::~CategoryRoot()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool CategoryRoot::matches(quint64 device, quint64 inode) const
{
    // False whenever the root is not open, whatever identity it is given.
    return m_fd >= 0 && quint64(m_info.device) == device && quint64(m_info.inode) == inode;
}
