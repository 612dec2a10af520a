// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junk/filetreewalker.h"

#include "core/system/logging.h"
#include "core/junk/nodeinfo.h"

#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Folders deeper than this many levels below the one in hand give up their
// descriptor and are reopened through ".." on the way back.
constexpr size_t openFolderWindow = 16;
// What one walk holds open at most: the window, the descriptor a measure
// carries up past finished folders, the copy made for a hand-off and the
// folder being opened.
constexpr int descriptorsPerWalk = int(openFolderWindow) + 3;

// A subfolder goes to a helper only while at least this many entries are
// left in its folder: the walk has that much to do itself meanwhile, which
// is worth a thread's wake-up. A chain of folders (one subfolder and a file
// or two each) is walked by one thread instead of a chain of hand-offs.
constexpr size_t entriesLeftWorthAHandoff = 8;

std::atomic_bool eagerHandoff{false};
std::atomic<quint64> handoffsTaken{0};

bool worthHandingOff(size_t entriesLeft)
{
    return entriesLeft >= entriesLeftWorthAHandoff || eagerHandoff.load(std::memory_order_relaxed);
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

// Whether this user may remove entries of a folder, found once per folder
// so that a flat folder costs one stat per entry.
struct FolderAccess {
    JunkObstacle denied = JunkObstacle::None;
    uid_t me = 0;
    // The walk's mount (a walk never leaves it).
    bool readOnly = false;
    // A sticky folder of someone else: only our own entries may go.
    bool ownEntriesOnly = false;

    // The folder a walk starts in: who this user is and whether the mount
    // may be written are found here, once for the whole walk.
    static FolderAccess ofTop(int fd, const NodeInfo &info)
    {
        FolderAccess access;
        access.me = geteuid();
        struct statvfs fileSystem;
        access.readOnly = fstatvfs(fd, &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY);
        access.decide(fd, info);
        return access;
    }

    // A folder below, on the same mount, for the same user.
    FolderAccess below(int fd, const NodeInfo &info) const
    {
        FolderAccess access;
        access.me = me;
        access.readOnly = readOnly;
        access.decide(fd, info);
        return access;
    }

    JunkObstacle forEntry(const NodeInfo &entry) const
    {
        if (denied != JunkObstacle::None)
            return denied;
        if (entry.locked)
            return JunkObstacle::Immutable;
        return ownEntriesOnly && entry.owner != me ? JunkObstacle::NotWritable : JunkObstacle::None;
    }

    void decide(int fd, const NodeInfo &info)
    {
        // Root, and the owner of a folder with its write and search bits,
        // may change it wherever the mount may be written (the owner's ACL
        // entry is those bits), so only others pay for the access check.
        constexpr mode_t ownerMayChange = S_IWUSR | S_IXUSR;
        const bool plainlyWritable = me == 0 || (info.owner == me && (info.mode & ownerMayChange) == ownerMayChange);
        if (info.locked)
            denied = JunkObstacle::Immutable;
        else if (readOnly)
            denied = JunkObstacle::ReadOnlyFileSystem;
        else if (!plainlyWritable && faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
            denied = errno == EROFS ? JunkObstacle::ReadOnlyFileSystem : JunkObstacle::NotWritable;
        ownEntriesOnly = (info.mode & S_ISVTX) && me != 0 && me != info.owner;
    }

    // Why the user may not remove a selected entry itself: it must be
    // writable to them, as a path the user cannot write is left whole. A
    // link stands for itself, and any user may remove a link from their
    // folder. Root, and the owner of an entry with its write bit, may write
    // it wherever the folder may be written (the folder's check covers a
    // read-only mount), so only others pay for the access check.
    JunkObstacle forSelected(int folderFd, const char *name, const NodeInfo &folder, const NodeInfo &entry) const
    {
        if (entry.locked)
            return JunkObstacle::Immutable;
        if (entry.isLink())
            return JunkObstacle::None;
        const bool plainlyWritable = me == 0 || (entry.owner == me && (entry.mode & S_IWUSR));
        if (plainlyWritable && denied == JunkObstacle::None && entry.onMountOf(folder))
            return JunkObstacle::None;
        if (faccessat(folderFd, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0)
            return JunkObstacle::None;
        return errno == EROFS ? JunkObstacle::ReadOnlyFileSystem : JunkObstacle::NotWritable;
    }
};

// A folder whose entries are walked: what is read about it once.
struct FolderContext {
    NodeInfo info;
    FolderAccess access;

    bool read(int fd)
    {
        if (!NodeInfo::read(fd, "", &info))
            return false;
        access = FolderAccess::ofTop(fd, info);
        return true;
    }
};

// The helper threads, shared by every walk of the process. Two rules live
// here:
// - No walk waits forever. Work goes to a helper only through tryStart,
//   which succeeds only when a pool thread is idle (or may be started), so
//   handed work never queues behind other work. A walk waits only for work
//   a helper has begun and takes back what none has begun (settle()), and a
//   helper waits for its own hand-offs by the same rule: every chain of
//   waits ends at a helper that is walking.
// - Descriptors stay within the soft RLIMIT_NOFILE. A walk holds at most
//   descriptorsPerWalk; helpers start only while all walks of the pool and
//   the caller's together need at most half the limit, whatever the number
//   of cores. The other half is left to the rest of the program.
class Helpers
{
    static constexpr int helperNiceness = 5;

public:
    static Helpers &instance()
    {
        // Never destroyed: a walk may still run while the process exits.
        static Helpers *const helpers = new Helpers;
        return *helpers;
    }

    // Runs work on an idle helper; false when none is idle, when the walk
    // has as many as its kind may have, or when another one would break the
    // descriptor budget.
    bool tryRun(bool removing, std::function<void()> work)
    {
        if (!reserve(limitFor(removing)))
            return false;
        if (m_pool.tryStart(QRunnable::create([this, work = std::move(work)] {
                runAsBatch();
                work();
                m_busy.fetch_sub(1);
            })))
            return true;
        m_busy.fetch_sub(1);
        return false;
    }

    // Whether tryRun could succeed now: a cheap look before a hand-off
    // copies a descriptor.
    bool mayRun(bool removing) const { return m_busy.load(std::memory_order_relaxed) < limitFor(removing); }

private:
    Helpers()
        : m_count(qBound(3, 4 * QThread::idealThreadCount() - 1, 63))
        , m_removalCount(qMax(1, QThread::idealThreadCount() - 1))
    {
        m_pool.setMaxThreadCount(m_count);
        m_pool.setExpiryTimeout(-1);
    }

    // A measure mostly waits on the disk: threads beyond the cores overlap
    // those waits, and a cold walk on 2 cores was fastest with 8 threads in
    // all; more only add contention. A removal follows a scan that read
    // the same folders, or works in a tmpfs: it works in the kernel without
    // waiting, and threads beyond the cores only contend for the folders'
    // locks (see docs/performance.md).
    int limitFor(bool removing) const { return removing ? m_removalCount : m_count; }

    bool reserve(int limit)
    {
        int busy = m_busy.load(std::memory_order_relaxed);
        while (busy < limit) {
            // The limit may change while the program runs: look each time.
            rlimit limit{};
            if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                && rlim_t(busy + 2) * descriptorsPerWalk > limit.rlim_cur / 2)
                return false;
            if (m_busy.compare_exchange_weak(busy, busy + 1))
                return true;
        }
        return false;
    }

    static void runAsBatch()
    {
        // Helpers are batch work at nice 5: a thread that wakes up, the
        // window's first, does not wait for them to use up their time slice,
        // and while they keep every core busy the window's thread still gets
        // its share (the longest event-loop gap of a scan fell from 36-52 ms
        // to 23-27 ms). A lower priority still would starve the helper that
        // a walk waits for on a busy machine; the thread that starts a walk
        // keeps its own priority.
        thread_local bool batch = false;
        if (batch)
            return;
        const sched_param parameters{};
        const auto thread = pid_t(syscall(SYS_gettid));
        sched_setscheduler(thread, SCHED_BATCH, &parameters);
        setpriority(PRIO_PROCESS, id_t(thread), helperNiceness);
        batch = true;
    }

    const int m_count;
    const int m_removalCount;
    std::atomic_int m_busy{0};
    QThreadPool m_pool;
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

// A folder's entry as its listing gives it: the type (DT_*) lets a folder
// be opened without a look first; DT_UNKNOWN entries are looked at.
struct Child {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

struct Frame {
    int fd = -1;
    bool borrowed = false; // the caller's folder: never closed here
    NodeInfo info;
    std::string name;
    FolderAccess access;
    std::vector<Child> children;
    size_t next = 0;
    // Subfolders that helpers walk.
    std::vector<HandoffPtr> handedOff;
    // Everything below was (measure: would be) removed.
    bool complete = true;
};

// Lists a folder through its own descriptor, read once just after it was
// opened: nothing else reads its entries, and the *at calls ignore the
// offset this moves. Subfolders come last, so that a folder is done with
// when the walk comes back from its last subfolder.
bool listFolder(int fd, std::vector<Child> *children)
{
    alignas(dirent64) char buffer[32768];
    std::vector<Child> folders;
    bool complete = false;
    for (;;) {
        const ssize_t got = getdents64(fd, buffer, sizeof buffer);
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            (entry->d_type == DT_DIR ? folders : *children).push_back({entry->d_name, entry->d_type});
        }
    }
    std::move(folders.begin(), folders.end(), std::back_inserter(*children));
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
    // folder, when given, is what was read about folderFd before.
    FileTreeWalker::Tally run(int folderFd, const QByteArray &name, const FolderContext *folder = nullptr);

private:
    FileTreeWalker::Tally leaveSelected(int folderFd, const QByteArray &name, const FolderContext *folder,
                                        JunkObstacle obstacle);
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
    bool descend(const std::string &name, const NodeInfo *expected);
    void settleHandoffs(Frame &frame);
    void ascend();
    bool reopen(Frame &done, Frame &parent);
    void carryUp(Frame &done);
    void dropCarried();
    void closeAll();

    const bool m_removing;
    const bool m_selected;
    const std::atomic_bool *const m_stop;
    const LinkCountPtr m_links;
    const int m_entry;
    NodeInfo m_mount;
    std::vector<Frame> m_stack;
    // A measure passes folders beyond the window that have nothing left
    // without reopening them: this descriptor, of a folder that many levels
    // below the top frame, is what the next one that is needed opens from.
    int m_carriedFd = -1;
    int m_carriedLevels = 0;
    FileTreeWalker::Tally m_tally;
};

FileTreeWalker::Tally Walk::run(int folderFd, const QByteArray &name, const FolderContext *folder)
{
    FolderContext readHere;
    if (!folder && readHere.read(folderFd))
        folder = &readHere;
    if (name.isEmpty() || name.contains('/') || name == "." || name == ".." || !folder) {
        m_tally.obstacle = JunkObstacle::Failed;
        return m_tally;
    }
    // The entry is read once: the walk below takes it from here.
    NodeInfo entry;
    bool entryRead = false;
    if (m_selected && NodeInfo::read(folderFd, name.constData(), &entry)) {
        const JunkObstacle denied = folder->access.forSelected(folderFd, name.constData(), folder->info, entry);
        if (denied != JunkObstacle::None)
            return leaveSelected(folderFd, name, folder, denied);
        entryRead = true;
    }
    Frame base;
    base.fd = folderFd;
    base.borrowed = true;
    base.info = folder->info;
    base.access = folder->access;
    base.children.push_back({std::string(name.constData(), size_t(name.size())), DT_UNKNOWN});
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
        const std::string child = std::move(top.children[top.next].name);
        const unsigned char type = top.children[top.next++].type;
        const bool handingOff = worthHandingOff(top.children.size() - top.next);
        if (type == DT_DIR) {
            // A folder, as its listing says: handed off, or opened at once
            // (the open makes sure it still is one); otherwise it is looked
            // at below like any entry.
            if (handingOff) {
                if (HandoffPtr handoff = handOff(m_removing, false, top.fd, child, m_stop, m_links, m_entry)) {
                    top.handedOff.push_back(std::move(handoff));
                    continue;
                }
            }
            if (descend(child, nullptr))
                continue;
        }
        NodeInfo info;
        if (entryRead) {
            info = entry;
            entryRead = false;
        } else if (!NodeInfo::read(top.fd, child.c_str(), &info)) {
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
        } else if (handingOff && type != DT_DIR) {
            // Enough is left here: a free helper may take this subfolder.
            if (HandoffPtr handoff = handOff(m_removing, false, top.fd, child, m_stop, m_links, m_entry))
                top.handedOff.push_back(std::move(handoff));
            else
                descend(child, &info);
        } else {
            descend(child, &info);
        }
    }
    return m_tally;
}

// The selected entry may not be removed: all of it is kept.
FileTreeWalker::Tally Walk::leaveSelected(int folderFd, const QByteArray &name, const FolderContext *folder,
                                          JunkObstacle obstacle)
{
    const FileTreeWalker::Tally inside = Walk(false, false, m_stop, std::make_shared<LinkCount>(), 0)
                                             .run(folderFd, name, folder);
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

// Opens the subfolder name of the top frame and walks into it. expected is
// what a look at the entry found before, and what gets opened must be that;
// without one, a failed open is left to the caller (false), which looks at
// the entry to tell why.
bool Walk::descend(const std::string &name, const NodeInfo *expected)
{
    Frame &parent = m_stack.back();
    int fd = NodeInfo::openFolder(parent.fd, name.c_str(), true);
    if (fd < 0 && !expected)
        return false;
    NodeInfo opened;
    if (fd >= 0
        && (!NodeInfo::read(fd, "", &opened) || (expected && !opened.sameNode(*expected))
            || !opened.onMountOf(m_mount))) {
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
        return true;
    }
    Frame frame;
    frame.fd = fd;
    frame.info = opened;
    frame.name = name;
    frame.access = parent.access.below(fd, opened);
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
    return true;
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
            frame.children.push_back({handoff->name, DT_UNKNOWN});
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
        dropCarried();
        return;
    }
    Frame &parent = m_stack.back();
    if (parent.fd < 0) {
        // A removal needs every folder's descriptor to remove what it held;
        // a measure only that of a folder with entries left to walk.
        const bool needed = m_removing || parent.next < parent.children.size() || !parent.handedOff.empty();
        if (!needed)
            carryUp(done);
        else if (!reopen(done, parent))
            return;
    }
    if (parent.fd >= 0)
        dropCarried();
    if (done.fd >= 0)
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

// Opens the parent of a folder that is done through "..", from the folder
// or from the descriptor carried up past folders in between, and makes sure
// it is the folder that was walked into.
bool Walk::reopen(Frame &done, Frame &parent)
{
    int from = done.fd;
    int levels = 1;
    if (from < 0) {
        from = m_carriedFd;
        levels = m_carriedLevels + 1;
    }
    int up = from;
    // "../" a thousand times stays within PATH_MAX.
    for (int step = 0; up >= 0 && levels > 0; levels -= step) {
        step = qMin(levels, 1000);
        std::string path;
        for (int i = 0; i < step; ++i)
            path += i == 0 ? ".." : "/..";
        const int next = NodeInfo::openFolder(up, path.c_str(), true);
        if (up != from)
            close(up);
        up = next;
    }
    NodeInfo info;
    if (up < 0 || !NodeInfo::read(up, "", &info) || !info.sameNode(parent.info)) {
        qCWarning(lcClean).noquote() << "Stopped at" << readableName(QByteArray(done.name.c_str()))
                                     << "- its folder was moved while being worked on";
        if (up >= 0)
            close(up);
        if (done.fd >= 0)
            close(done.fd);
        note(JunkObstacle::Failed);
        closeAll();
        return false;
    }
    parent.fd = up;
    return true;
}

void Walk::carryUp(Frame &done)
{
    if (done.fd >= 0) {
        dropCarried();
        m_carriedFd = done.fd;
        m_carriedLevels = 1;
        done.fd = -1;
    } else {
        ++m_carriedLevels;
    }
}

void Walk::dropCarried()
{
    if (m_carriedFd >= 0)
        close(m_carriedFd);
    m_carriedFd = -1;
    m_carriedLevels = 0;
}

// Ends the walk early. What helpers removed still counts, so their work is
// waited for; what they have not started is left.
void Walk::closeAll()
{
    dropCarried();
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
    if (!helpers.mayRun(removing))
        return nullptr;
    // The helper's own copy: the walk may close its folder (the window)
    // before the helper is done.
    const int fd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    auto handoff = std::make_shared<Handoff>();
    handoff->folderFd = fd;
    handoff->name = name;
    handoff->removing = removing;
    handoff->selected = selected;
    handoff->stop = stop;
    handoff->links = links;
    handoff->entry = entry;
    const bool started = helpers.tryRun(removing, [handoff] {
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
    });
    if (started)
        return handoff;
    close(fd);
    return nullptr;
}

bool settle(Handoff &handoff, FileTreeWalker::Tally *tally)
{
    std::unique_lock<std::mutex> lock(handoff.mutex);
    if (handoff.state == Handoff::Waiting) {
        handoff.state = Handoff::TakenBack;
        lock.unlock();
        close(handoff.folderFd);
        return false;
    }
    handoff.done.wait(lock, [&handoff] { return handoff.state == Handoff::Done; });
    *tally = handoff.tally;
    return true;
}

// The entries of one folder, shared out in runs: the caller and every
// helper that was idle take the next run until none is left, so a flat
// folder of small files costs one hand-off per run, not per entry. Runs
// shrink as the entries run out, so that the last ones spread over all.
class EachWalk
{
public:
    EachWalk(bool removing, int folderFd, const QVector<QByteArray> &names, const std::atomic_bool *stop,
             FileTreeWalker::Tally *tallies)
        : m_removing(removing)
        , m_folderFd(folderFd)
        , m_names(names)
        , m_stop(stop)
        , m_tallies(tallies)
    {
        m_readable = m_folder.read(folderFd);
    }

    // Walks the next run of entries; false when none was left.
    bool walkRun()
    {
        const int count = int(m_names.size());
        int first = m_next.load(std::memory_order_relaxed);
        int end = first;
        do {
            if (first >= count)
                return false;
            const int step = eagerHandoff.load(std::memory_order_relaxed)
                                 ? 1
                                 : qBound(1, (count - first) / (2 * joinedThreads()), maxRun);
            end = qMin(count, first + step);
        } while (!m_next.compare_exchange_weak(first, end));
        for (int i = first; i < end; ++i)
            walkEntry(i);
        return true;
    }

    // Offers the rest to an idle helper. The walk (held by a shared_ptr,
    // so it outlives a helper that finds nothing left) waits in finish()
    // for every helper that joined.
    static bool offerHelp(const std::shared_ptr<EachWalk> &each)
    {
        if (!each->moreLeft() || !Helpers::instance().mayRun(each->m_removing))
            return false;
        {
            // No more helpers than entries left for them.
            const std::lock_guard<std::mutex> lock(each->m_mutex);
            if (each->m_helping + 1 >= each->left() && !eagerHandoff.load(std::memory_order_relaxed))
                return false;
            ++each->m_helping;
        }
        const bool started = Helpers::instance().tryRun(each->m_removing, [each] {
            handoffsTaken.fetch_add(1, std::memory_order_relaxed);
            while (each->walkRun()) { }
            const std::lock_guard<std::mutex> lock(each->m_mutex);
            --each->m_helping;
            each->m_helpersDone.notify_all();
        });
        if (!started) {
            const std::lock_guard<std::mutex> lock(each->m_mutex);
            --each->m_helping;
        }
        return started;
    }

    // Helpers that joined have begun or are about to on a thread that was
    // idle: waiting for them cannot deadlock.
    void finish()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_helpersDone.wait(lock, [this] { return m_helping == 0; });
    }

    int left() const { return m_names.size() - m_next.load(std::memory_order_relaxed); }
    bool moreLeft() const { return left() > 1 || (left() == 1 && eagerHandoff.load(std::memory_order_relaxed)); }

private:
    // The most entries one run takes: enough that hand-offs cost nothing
    // beside the stats, few enough that a slow entry holds back little.
    static constexpr int maxRun = 256;

    int joinedThreads()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_helping + 1;
    }

    void walkEntry(int i)
    {
        FileTreeWalker::Tally &tally = m_tallies[i];
        if (m_stop && m_stop->load(std::memory_order_relaxed)) {
            tally.reached = false;
            return;
        }
        if (!m_readable) {
            tally.obstacle = JunkObstacle::Failed;
            return;
        }
        // A removal finishes each entry it began; only a measure stops
        // inside one.
        tally = Walk(m_removing, true, m_removing ? nullptr : m_stop, m_links, i)
                    .run(m_folderFd, m_names.at(i), &m_folder);
    }

    const bool m_removing;
    const int m_folderFd;
    const QVector<QByteArray> m_names;
    const std::atomic_bool *const m_stop;
    FileTreeWalker::Tally *const m_tallies;
    const LinkCountPtr m_links = std::make_shared<LinkCount>();
    FolderContext m_folder;
    bool m_readable = false;
    std::atomic_int m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_helpersDone;
    int m_helping = 0;
};

QVector<FileTreeWalker::Tally> walkEach(bool removing, int folderFd, const QVector<QByteArray> &names,
                                        const std::atomic_bool *stop)
{
    QVector<FileTreeWalker::Tally> tallies(names.size());
    const auto each = std::make_shared<EachWalk>(removing, folderFd, names, stop, tallies.data());
    // Helpers that are idle now, then between runs those that became idle.
    while (EachWalk::offerHelp(each)) { }
    while (each->walkRun())
        EachWalk::offerHelp(each);
    each->finish();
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

void FileTreeWalker::setEagerHandoffForTesting(bool eager)
{
    eagerHandoff = eager;
}

quint64 FileTreeWalker::handoffsForTesting()
{
    return handoffsTaken.load();
}
