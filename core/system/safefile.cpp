// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/safefile.h"

#include "core/system/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Closes the descriptor on every way out.
struct Descriptor {
    explicit Descriptor(int fd)
        : fd(fd)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

const char *kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISLNK(mode))
        return "a link";
    return "not a regular file";
}

} // namespace

bool SafeFile::readRegular(const QString &path, QByteArray *bytes, qint64 maxSize, mode_t *mode, Links links)
{
    bytes->clear();
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    const bool follow = links == Links::Follow;
    // Looked at before opening: opening a device may already do something.
    struct stat before;
    if ((follow ? ::stat(native.constData(), &before) : ::lstat(native.constData(), &before)) != 0)
        return false;
    if (!S_ISREG(before.st_mode)) {
        qCWarning(lcAutostart).noquote()
            << QStringLiteral("Skipping %1: %2").arg(path, QLatin1String(kindOf(before.st_mode)));
        return false;
    }
    // Non-blocking, in case it was swapped for a FIFO since; the descriptor
    // decides, not the name.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
    Descriptor file(::open(native.constData(), flags));
    if (file.fd < 0) {
        qCWarning(lcAutostart).noquote() << QStringLiteral("Cannot read %1: %2").arg(path, lastError());
        return false;
    }
    struct stat opened;
    if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        qCWarning(lcAutostart).noquote()
            << QStringLiteral("Skipping %1: %2").arg(path, QLatin1String(kindOf(opened.st_mode)));
        return false;
    }
    if (opened.st_size > maxSize) {
        qCWarning(lcAutostart).noquote() << QStringLiteral("Skipping %1: larger than %2 bytes").arg(path).arg(maxSize);
        return false;
    }
    // The size may grow while we read; never take more than the bound.
    QByteArray content(int(opened.st_size) + 1, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (total == content.size()) {
            if (content.size() > maxSize)
                break;
            content.resize(int(maxSize) + 1);
        }
        const ssize_t got = ::read(file.fd, content.data() + total, size_t(content.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            qCWarning(lcAutostart).noquote() << QStringLiteral("Cannot read %1: %2").arg(path, lastError());
            return false;
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > maxSize) {
        qCWarning(lcAutostart).noquote() << QStringLiteral("Skipping %1: larger than %2 bytes").arg(path).arg(maxSize);
        return false;
    }
    content.truncate(int(total));
    *bytes = content;
    if (mode)
        *mode = opened.st_mode & 07777;
    return true;
}

bool SafeFile::write(const QString &path, const QByteArray &bytes, mode_t mode, Existing existing, QString *error)
{
    auto fail = [&](const QString &why) {
        qCWarning(lcAutostart).noquote() << QStringLiteral("Cannot write %1: %2").arg(path, why);
        if (error)
            *error = why;
        return false;
    };

    // A hidden name that no entry pattern matches, in the same folder, so
    // that the rename cannot cross file systems.
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + QStringLiteral("/.tidvarn-XXXXXX"));
    if (!temporary.open())
        return fail(temporary.errorString());
    if (::fchmod(temporary.handle(), mode) != 0)
        return fail(lastError());
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return fail(temporary.errorString());
    if (::fsync(temporary.handle()) != 0)
        return fail(lastError());

    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(path);
    if (existing == Existing::Replace) {
        // rename() swaps the directory entry itself: a link at path is
        // replaced, its target is never opened.
        if (::rename(from.constData(), to.constData()) != 0)
            return fail(lastError());
    } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return fail(lastError());
        // A file system without RENAME_NOREPLACE: link() refuses an
        // existing name just the same; the temporary name goes with the
        // object.
        if (::link(from.constData(), to.constData()) != 0)
            return fail(lastError());
        return true;
    }
    temporary.setAutoRemove(false);
    return true;
}
