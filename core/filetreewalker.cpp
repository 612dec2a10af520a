// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filetreewalker.h"

#include "core/logging.h"
#include "core/nodeinfo.h"

#include <QThread>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <map>
#include <tuple>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// Folders deeper than this many levels below the one in hand give up their
// descriptor and are reopened through ".." on the way back.
constexpr size_t openFolderWindow = 16;

std::atomic_bool eagerHandoff{false};
std::atomic<quint64> handoffsTaken{0};

// Whether a free helper should be offered an entry: only while the walk has
// more left to do itself, so that it does not sit waiting.
bool worthHandingOff(bool moreLeft)
{
    return moreLeft || eagerHandoff.load(std::memory_order_relaxed);
}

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
    case EMFILE:
    case ENFILE:
        return JunkObstacle::TooManyOpenFiles;
    default:
        return JunkObstacle::Failed;
    }
}

// Why the user may not remove the selected entry itself: it must be
// writable to them, as a path the user cannot write is left whole. A link
// stands for itself, and any user may remove a link from their folder.
JunkObstacle selectedEntryDenied(int folderFd, const char *name, const NodeInfo &entry)
{
    if (entry.locked)
        return JunkObstacle::Immutable;
    if (entry.isLink() || faccessat(folderFd, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0)
        return JunkObstacle::None;
    return errno == EROFS ? JunkObstacle::ReadOnlyFileSystem : JunkObstacle::NotWritable;
}

// The files with several names met in the entries of one measure, shared
// by the helpers that walk their subfolders. A file releases its storage
// only when every one of its names goes, so it counts once the last is
// seen, each entry on its own: a file linked from two entries releases
// nothing when only one of them is removed.
class LinkCount
{
public:
    // True when this name is the file's last one to be seen in the entry.
    bool lastName(int entry, const NodeInfo &file)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        quint64 &seen = m_seen[std::make_tuple(entry, file.device, file.inode)];
        return ++seen == file.links;
    }

private:
    std::mutex m_mutex;
    std::map<std::tuple<int, dev_t, ino_t>, quint64> m_seen;
};
using LinkCountPtr = std::shared_ptr<LinkCount>;

// Whether this user may remove entries of a folder.
struct FolderAccess {
    JunkObstacle denied = JunkObstacle::None;
    // A sticky folder of someone else: only our own entries may go.
    bool ownEntriesOnly = false;

    static FolderAccess of(int fd, const NodeInfo &info)
    {
        FolderAccess access;
        if (info.locked)
            access.denied = JunkObstacle::Immutable;
        else if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
            access.denied = errno == EROFS ? JunkObstacle::ReadOnlyFileSystem : JunkObstacle::NotWritable;
        const uid_t me = geteuid();
        access.ownEntriesOnly = (info.mode & S_ISVTX) && me != 0 && me != info.owner;
        return access;
    }

    JunkObstacle forEntry(const NodeInfo &entry) const
    {
        if (denied != JunkObstacle::None)
            return denied;
        if (entry.locked)
            return JunkObstacle::Immutable;
        return ownEntriesOnly && entry.owner != geteuid() ? JunkObstacle::NotWritable : JunkObstacle::None;
    }
};

// The helper threads, shared by every walk of the process: started when
// first needed, then kept. A walk hands work over only when a helper is
// free, so nothing waits in the queue for long and the open descriptors stay
// bounded.
class Helpers
{
public:
    static Helpers &instance()
    {
        // Never destroyed: a walk may still run while the process exits.
        static Helpers *const helpers = new Helpers;
        return *helpers;
    }
    bool reserve()
    {
        int busy = m_busy.load(std::memory_order_relaxed);
        while (busy < m_count) {
            if (m_busy.compare_exchange_weak(busy, busy + 1))
                return true;
        }
        return false;
    }
    void release() { m_busy.fetch_sub(1); }
    // Runs work on a helper; only after a successful reserve().
    void start(std::function<void()> work)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(work));
        if (m_started < m_count) {
            std::thread(&Helpers::serve, this).detach();
            ++m_started;
        }
        m_ready.notify_one();
    }
    int count() const { return m_count; }

private:
    Helpers()
        : m_count(qMax(2, QThread::idealThreadCount()) - 1)
    {
    }

    void serve()
    {
        // Helpers are batch work: a thread that wakes up, the window's
        // first, does not wait for them to use up their time slice. (A lower
        // priority instead would starve the helper that a walk waits for.)
        const sched_param batch{};
        sched_setscheduler(pid_t(syscall(SYS_gettid)), SCHED_BATCH, &batch);
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_ready.wait(lock, [this] { return !m_queue.empty(); });
            const std::function<void()> work = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            work();
        }
    }

    const int m_count;
    std::atomic_int m_busy{0};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_queue;
    int m_started = 0;
};

// One entry of a folder handed to a helper.
struct Handoff {
    enum State { Waiting, Running, Done, TakenBack };
    int folderFd = -1; // a copy of the folder's descriptor, owned
    std::string name;
    bool removing = false;
    // A selected entry, not a folder below one.
    bool selected = false;
    const std::atomic_bool *stop = nullptr;
    LinkCountPtr links;
    int entry = 0;
    FileTreeWalker::Tally tally;
    State state = Waiting;
    std::mutex mutex;
    std::condition_variable done;
};

using HandoffPtr = std::shared_ptr<Handoff>;

HandoffPtr handOff(bool removing, bool selected, int folderFd, const std::string &name, const std::atomic_bool *stop,
                   const LinkCountPtr &links, int entry);
// The helper's tally, once it is done; false when no helper had started it
// yet: it is taken back and the caller walks it itself.
bool settle(Handoff &handoff, FileTreeWalker::Tally *tally);

struct Frame {
    int fd = -1;
    bool borrowed = false; // the caller's folder: never closed here
    NodeInfo info;
    std::string name;
    FolderAccess access;
    std::vector<std::string> children;
    size_t next = 0;
    // Subfolders that helpers walk.
    std::vector<HandoffPtr> handedOff;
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
    // A selected entry is left whole unless this user may write it; inside
    // it, what may go goes, as rm -rf removes. links is shared by the walks
    // of one entry's measure (a removal sees each file's count as it is).
    Walk(bool removing, bool selected, const std::atomic_bool *stop, LinkCountPtr links, int entry)
        : m_removing(removing)
        , m_selected(selected)
        , m_stop(stop)
        , m_links(std::move(links))
        , m_entry(entry)
    {
    }
    FileTreeWalker::Tally run(int folderFd, const QByteArray &name);

private:
    FileTreeWalker::Tally leaveSelected(int folderFd, const QByteArray &name, JunkObstacle obstacle);
    void keep(quint64 bytes) { m_tally.keptBytes = addBytes(m_tally.keptBytes, bytes); }
    void count(quint64 bytes) { m_tally.bytes = addBytes(m_tally.bytes, bytes); }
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
    bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }
    void file(Frame &frame, const std::string &name, const NodeInfo &info);
    void descend(const std::string &name, const NodeInfo &info);
    void settleHandoffs(Frame &frame);
    void ascend();
    void closeAll();

    const bool m_removing;
    const bool m_selected;
    const std::atomic_bool *const m_stop;
    const LinkCountPtr m_links;
    const int m_entry;
    NodeInfo m_mount;
    std::vector<Frame> m_stack;
    FileTreeWalker::Tally m_tally;
};

FileTreeWalker::Tally Walk::run(int folderFd, const QByteArray &name)
{
    Frame base;
    if (name.isEmpty() || name.contains('/') || name == "." || name == ".."
        || !NodeInfo::read(folderFd, "", &base.info)) {
        m_tally.obstacle = JunkObstacle::Failed;
        return m_tally;
    }
    NodeInfo selected;
    if (m_selected && NodeInfo::read(folderFd, name.constData(), &selected)) {
        const JunkObstacle denied = selectedEntryDenied(folderFd, name.constData(), selected);
        if (denied != JunkObstacle::None)
            return leaveSelected(folderFd, name, denied);
    }
    base.fd = folderFd;
    base.borrowed = true;
    base.access = FolderAccess::of(folderFd, base.info);
    base.children.emplace_back(name.constData(), size_t(name.size()));
    m_mount = base.info;
    m_stack.push_back(std::move(base));

    while (!m_stack.empty()) {
        if (stopped()) {
            closeAll();
            return m_tally;
        }
        Frame &top = m_stack.back();
        if (top.next == top.children.size()) {
            if (top.handedOff.empty())
                ascend();
            else
                settleHandoffs(top);
            continue;
        }
        const std::string child = top.children[top.next++];
        NodeInfo info;
        if (!NodeInfo::read(top.fd, child.c_str(), &info)) {
            const int error = errno;
            if (error == EACCES) {
                // A folder that may be listed but not entered: none of its
                // entries can be looked at, so the rest are not tried.
                const std::string &folder = top.name.empty() ? child : top.name;
                qCWarning(lcClean).noquote() << "Cannot enter" << readableName(QByteArray(folder.c_str()))
                                             << "- the folder has no search (x) permission";
                top.next = top.children.size();
                leave(top, JunkObstacle::NotSearchable);
            } else if (error != ENOENT) {
                qCWarning(lcClean).noquote()
                    << "Cannot examine" << readableName(QByteArray(child.c_str())) << "-" << strerror(error);
                leave(top, obstacleOf(error));
            }
            continue;
        }
        if (!info.onMountOf(m_mount)) {
            // A mount point, a folder or a file bound over an entry: its
            // removal would fail, so it is not counted either.
            if (!info.isDirectory())
                keep(info.allocated);
            leave(top, JunkObstacle::OtherFileSystem);
        } else if (!info.isDirectory()) {
            file(top, child, info);
        } else if (worthHandingOff(top.next < top.children.size())) {
            // More is left here: a free helper may take this subfolder.
            if (HandoffPtr handoff = handOff(m_removing, false, top.fd, child, m_stop, m_links, m_entry))
                top.handedOff.push_back(std::move(handoff));
            else
                descend(child, info);
        } else {
            descend(child, info);
        }
    }
    return m_tally;
}

// The selected entry may not be removed: all of it is kept.
FileTreeWalker::Tally Walk::leaveSelected(int folderFd, const QByteArray &name, JunkObstacle obstacle)
{
    const FileTreeWalker::Tally inside = Walk(false, false, m_stop, std::make_shared<LinkCount>(), 0)
                                             .run(folderFd, name);
    m_tally.keptBytes = addBytes(inside.bytes, inside.keptBytes);
    m_tally.obstacle = obstacle;
    return m_tally;
}

void Walk::file(Frame &frame, const std::string &name, const NodeInfo &info)
{
    const JunkObstacle denied = frame.access.forEntry(info);
    if (denied != JunkObstacle::None) {
        keep(info.allocated);
        leave(frame, denied);
        return;
    }
    if (!m_removing) {
        // A file with names outside the entry keeps its storage.
        if (info.links <= 1 || m_links->lastName(m_entry, info))
            count(info.allocated);
        return;
    }
    if (unlinkat(frame.fd, name.c_str(), 0) == 0) {
        // Its storage is released with its last name.
        if (info.links <= 1)
            count(info.allocated);
        return;
    }
    const int error = errno;
    if (error == ENOENT)
        return;
    const JunkObstacle obstacle = obstacleOf(error);
    if (obstacle == JunkObstacle::Failed || obstacle == JunkObstacle::TooManyOpenFiles)
        qCWarning(lcClean).noquote() << "Cannot remove" << readableName(QByteArray(name.c_str())) << "-"
                                     << strerror(error);
    keep(info.allocated);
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
        const int error = errno;
        if (error == EMFILE || error == ENFILE)
            qCWarning(lcClean).noquote() << "Cannot open" << readableName(QByteArray(name.c_str())) << "-"
                                         << strerror(error);
        if (error != ENOENT)
            leave(parent, error == EACCES ? JunkObstacle::Unreadable : obstacleOf(error));
        return;
    }
    Frame frame;
    frame.fd = fd;
    frame.info = opened;
    frame.name = name;
    frame.access = FolderAccess::of(fd, opened);
    if (!listFolder(fd, &frame.children)) {
        const int error = errno;
        leave(frame, error == EMFILE || error == ENFILE ? JunkObstacle::TooManyOpenFiles : JunkObstacle::Unreadable);
    }
    m_stack.push_back(std::move(frame));
    if (m_stack.size() > openFolderWindow) {
        Frame &far = m_stack[m_stack.size() - 1 - openFolderWindow];
        if (far.fd >= 0 && !far.borrowed) {
            close(far.fd);
            far.fd = -1;
        }
    }
}

// Takes in what the helpers of a frame found; what none of them started is
// walked here after all.
void Walk::settleHandoffs(Frame &frame)
{
    std::vector<HandoffPtr> handed;
    handed.swap(frame.handedOff);
    for (const HandoffPtr &handoff : handed) {
        FileTreeWalker::Tally tally;
        if (!settle(*handoff, &tally)) {
            frame.children.push_back(handoff->name);
            continue;
        }
        count(tally.bytes);
        keep(tally.keptBytes);
        if (tally.obstacle != JunkObstacle::None)
            note(tally.obstacle);
        if (!tally.gone)
            frame.complete = false;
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
            qCWarning(lcClean).noquote() << "Stopped at" << readableName(QByteArray(done.name.c_str()))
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

// Ends the walk early. What helpers removed still counts, so their work is
// waited for; what they have not started is left.
void Walk::closeAll()
{
    for (Frame &frame : m_stack) {
        for (const HandoffPtr &handoff : frame.handedOff) {
            FileTreeWalker::Tally tally;
            if (settle(*handoff, &tally)) {
                count(tally.bytes);
                keep(tally.keptBytes);
            }
        }
        if (frame.fd >= 0 && !frame.borrowed)
            close(frame.fd);
    }
    m_stack.clear();
}

HandoffPtr handOff(bool removing, bool selected, int folderFd, const std::string &name, const std::atomic_bool *stop,
                   const LinkCountPtr &links, int entry)
{
    Helpers &helpers = Helpers::instance();
    if (!helpers.reserve())
        return nullptr;
    const int fd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        helpers.release();
        return nullptr;
    }
    auto handoff = std::make_shared<Handoff>();
    handoff->folderFd = fd;
    handoff->name = name;
    handoff->removing = removing;
    handoff->selected = selected;
    handoff->stop = stop;
    handoff->links = links;
    handoff->entry = entry;
    helpers.start([handoff] {
        {
            const std::lock_guard<std::mutex> lock(handoff->mutex);
            if (handoff->state != Handoff::Waiting)
                return;
            handoff->state = Handoff::Running;
        }
        handoffsTaken.fetch_add(1, std::memory_order_relaxed);
        const QByteArray name(handoff->name.data(), int(handoff->name.size()));
        const FileTreeWalker::Tally tally = Walk(handoff->removing, handoff->selected, handoff->stop, handoff->links,
                                                 handoff->entry)
                                                .run(handoff->folderFd, name);
        close(handoff->folderFd);
        {
            const std::lock_guard<std::mutex> lock(handoff->mutex);
            handoff->tally = tally;
            handoff->state = Handoff::Done;
        }
        handoff->done.notify_all();
        Helpers::instance().release();
    });
    return handoff;
}

bool settle(Handoff &handoff, FileTreeWalker::Tally *tally)
{
    std::unique_lock<std::mutex> lock(handoff.mutex);
    if (handoff.state == Handoff::Waiting) {
        handoff.state = Handoff::TakenBack;
        lock.unlock();
        close(handoff.folderFd);
        Helpers::instance().release();
        return false;
    }
    handoff.done.wait(lock, [&handoff] { return handoff.state == Handoff::Done; });
    *tally = handoff.tally;
    return true;
}

QVector<FileTreeWalker::Tally> walkEach(bool removing, int folderFd, const QVector<QByteArray> &names,
                                        const std::atomic_bool *stop)
{
    QVector<FileTreeWalker::Tally> tallies(names.size());
    std::vector<HandoffPtr> handed(size_t(names.size()));
    const LinkCountPtr links = std::make_shared<LinkCount>();
    // A removal finishes each entry it began; only a measure stops inside one.
    const std::atomic_bool *walkStop = removing ? nullptr : stop;
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    for (int i = 0; i < names.size(); ++i) {
        if (stopped()) {
            tallies[i].reached = false;
            continue;
        }
        const std::string name(names.at(i).constData(), size_t(names.at(i).size()));
        if (worthHandingOff(i + 1 < names.size()) && !name.empty())
            handed[size_t(i)] = handOff(removing, true, folderFd, name, walkStop, links, i);
        if (!handed[size_t(i)])
            tallies[i] = Walk(removing, true, walkStop, links, i).run(folderFd, names.at(i));
    }
    for (int i = 0; i < names.size(); ++i) {
        if (!handed[size_t(i)] || settle(*handed[size_t(i)], &tallies[i]))
            continue;
        if (stopped())
            tallies[i].reached = false;
        else
            tallies[i] = Walk(removing, true, walkStop, links, i).run(folderFd, names.at(i));
    }
    return tallies;
}

} // namespace

FileTreeWalker::Tally FileTreeWalker::measure(int folderFd, const QByteArray &name, const std::atomic_bool *stop)
{
    return Walk(false, true, stop, std::make_shared<LinkCount>(), 0).run(folderFd, name);
}

FileTreeWalker::Tally FileTreeWalker::remove(int folderFd, const QByteArray &name)
{
    return Walk(true, true, nullptr, std::make_shared<LinkCount>(), 0).run(folderFd, name);
}

QVector<FileTreeWalker::Tally> FileTreeWalker::measureEach(int folderFd, const QVector<QByteArray> &names,
                                                           const std::atomic_bool *stop)
{
    return walkEach(false, folderFd, names, stop);
}

QVector<FileTreeWalker::Tally> FileTreeWalker::removeEach(int folderFd, const QVector<QByteArray> &names,
                                                          const std::atomic_bool *stop)
{
    return walkEach(true, folderFd, names, stop);
}

int FileTreeWalker::threadCount()
{
    return Helpers::instance().count() + 1;
}

void FileTreeWalker::setEagerHandoffForTesting(bool eager)
{
    eagerHandoff = eager;
}

quint64 FileTreeWalker::handoffsForTesting()
{
    return handoffsTaken.load();
}
