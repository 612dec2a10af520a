#include "core/filetreewalker.h"

#include "core/nodeinfo.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Folders deeper than this many levels below the one in hand give up their
// descriptor and are reopened through ".." on the way back.
constexpr size_t openFolderWindow = 32;

JunkObstacle obstacleOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return JunkObstacle::NotWritable;
    case EROFS:
        return JunkObstacle::ReadOnlyFileSystem;
    case EBUSY:
    case EXDEV:
        return JunkObstacle::OtherFileSystem;
    default:
        return JunkObstacle::Failed;
    }
}

// Whether this user may remove entries of a folder.
struct FolderAccess {
    JunkObstacle denied = JunkObstacle::None;
    // A sticky folder of someone else: only our own entries may go.
    bool ownEntriesOnly = false;

    static FolderAccess of(int fd, const NodeInfo &info)
    {
        FolderAccess access;
        if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
            access.denied = errno == EROFS ? JunkObstacle::ReadOnlyFileSystem : JunkObstacle::NotWritable;
        const uid_t me = geteuid();
        access.ownEntriesOnly = (info.mode & S_ISVTX) && me != 0 && me != info.owner;
        return access;
    }

    JunkObstacle forEntry(const NodeInfo &entry) const
    {
        if (denied != JunkObstacle::None)
            return denied;
        return ownEntriesOnly && entry.owner != geteuid() ? JunkObstacle::NotWritable : JunkObstacle::None;
    }
};

struct Frame {
    int fd = -1;
    bool borrowed = false; // the caller's folder: never closed here
    NodeInfo info;
    std::string name;
    FolderAccess access;
    std::vector<std::string> children;
    size_t next = 0;
    // Everything below was (measure: would be) removed.
    bool complete = true;
};

bool listFolder(int fd, std::vector<std::string> *names)
{
    const int listFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return false;
    DIR *dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return false;
    }
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names->emplace_back(entry->d_name);
    }
    const bool complete = errno == 0;
    closedir(dir);
    return complete;
}

class Walk
{
public:
    Walk(bool removing, const std::atomic_bool *stop) : m_removing(removing), m_stop(stop) {}
    FileTreeWalker::Tally run(int folderFd, const QByteArray &name);

private:
    void note(JunkObstacle obstacle)
    {
        if (m_tally.obstacle == JunkObstacle::None)
            m_tally.obstacle = obstacle;
    }
    void leave(Frame &frame, JunkObstacle obstacle)
    {
        frame.complete = false;
        note(obstacle);
    }
    void file(Frame &frame, const std::string &name, const NodeInfo &info);
    void descend(const std::string &name, const NodeInfo &info);
    void ascend();
    void closeAll();

    const bool m_removing;
    const std::atomic_bool *const m_stop;
    NodeInfo m_mount;
    std::vector<Frame> m_stack;
    FileTreeWalker::Tally m_tally;
};

FileTreeWalker::Tally Walk::run(int folderFd, const QByteArray &name)
{
    Frame base;
    if (name.isEmpty() || name.contains('/') || name == "." || name == ".." || !NodeInfo::read(folderFd, "", &base.info)) {
        m_tally.obstacle = JunkObstacle::Failed;
        return m_tally;
    }
    base.fd = folderFd;
    base.borrowed = true;
    base.access = FolderAccess::of(folderFd, base.info);
    base.children.emplace_back(name.constData(), size_t(name.size()));
    m_mount = base.info;
    m_stack.push_back(std::move(base));

    while (!m_stack.empty()) {
        if (m_stop && m_stop->load(std::memory_order_relaxed)) {
            closeAll();
            return m_tally;
        }
        Frame &top = m_stack.back();
        if (top.next == top.children.size()) {
            ascend();
            continue;
        }
        const std::string child = top.children[top.next++];
        NodeInfo info;
        if (!NodeInfo::read(top.fd, child.c_str(), &info)) {
            if (errno != ENOENT) {
                qWarning().noquote() << "Cannot examine" << QFile::decodeName(child.c_str()) << "-" << strerror(errno);
                leave(top, JunkObstacle::Failed);
            }
            continue;
        }
        if (!info.isDirectory())
            file(top, child, info);
        else if (!info.onMountOf(m_mount))
            leave(top, JunkObstacle::OtherFileSystem);
        else
            descend(child, info);
    }
    return m_tally;
}

void Walk::file(Frame &frame, const std::string &name, const NodeInfo &info)
{
    const JunkObstacle denied = frame.access.forEntry(info);
    if (denied != JunkObstacle::None) {
        m_tally.keptBytes += info.size;
        leave(frame, denied);
        return;
    }
    if (!m_removing || unlinkat(frame.fd, name.c_str(), 0) == 0) {
        m_tally.bytes += info.size;
        return;
    }
    if (errno == ENOENT)
        return;
    const JunkObstacle obstacle = obstacleOf(errno);
    if (obstacle == JunkObstacle::Failed)
        qWarning().noquote() << "Cannot remove" << QFile::decodeName(name.c_str()) << "-" << strerror(errno);
    m_tally.keptBytes += info.size;
    leave(frame, obstacle);
}

void Walk::descend(const std::string &name, const NodeInfo &info)
{
    Frame &parent = m_stack.back();
    int fd = NodeInfo::openFolder(parent.fd, name.c_str(), true);
    NodeInfo opened;
    // Whatever was examined must be what got opened.
    if (fd >= 0 && (!NodeInfo::read(fd, "", &opened) || !opened.sameNode(info) || !opened.onMountOf(m_mount))) {
        close(fd);
        fd = -1;
        errno = EXDEV;
    }
    if (fd < 0) {
        if (errno != ENOENT)
            leave(parent, errno == EXDEV ? JunkObstacle::OtherFileSystem
                          : errno == EACCES ? JunkObstacle::Unreadable
                                            : JunkObstacle::Failed);
        return;
    }
    Frame frame;
    frame.fd = fd;
    frame.info = opened;
    frame.name = name;
    frame.access = FolderAccess::of(fd, opened);
    if (!listFolder(fd, &frame.children))
        leave(frame, JunkObstacle::Unreadable);
    m_stack.push_back(std::move(frame));
    if (m_stack.size() > openFolderWindow) {
        Frame &far = m_stack[m_stack.size() - 1 - openFolderWindow];
        if (far.fd >= 0 && !far.borrowed) {
            close(far.fd);
            far.fd = -1;
        }
    }
}

void Walk::ascend()
{
    Frame done = std::move(m_stack.back());
    m_stack.pop_back();
    if (m_stack.empty()) {
        m_tally.gone = done.complete;
        return;
    }
    Frame &parent = m_stack.back();
    if (parent.fd < 0) {
        const int up = NodeInfo::openFolder(done.fd, "..", true);
        NodeInfo info;
        if (up < 0 || !NodeInfo::read(up, "", &info) || !info.sameNode(parent.info)) {
            qWarning().noquote() << "Stopped at" << QFile::decodeName(done.name.c_str())
                                 << "- its folder was moved while being worked on";
            if (up >= 0)
                close(up);
            close(done.fd);
            note(JunkObstacle::Failed);
            closeAll();
            return;
        }
        parent.fd = up;
    }
    close(done.fd);
    if (!done.complete) {
        parent.complete = false;
        return;
    }
    const JunkObstacle denied = parent.access.forEntry(done.info);
    if (denied != JunkObstacle::None) {
        leave(parent, denied);
        return;
    }
    if (m_removing && unlinkat(parent.fd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        leave(parent, obstacleOf(errno));
}

void Walk::closeAll()
{
    for (Frame &frame : m_stack) {
        if (frame.fd >= 0 && !frame.borrowed)
            close(frame.fd);
    }
    m_stack.clear();
}

} // namespace

FileTreeWalker::Tally FileTreeWalker::measure(int folderFd, const QByteArray &name, const std::atomic_bool *stop)
{
    return Walk(false, stop).run(folderFd, name);
}

FileTreeWalker::Tally FileTreeWalker::remove(int folderFd, const QByteArray &name)
{
    return Walk(true, nullptr).run(folderFd, name);
}
