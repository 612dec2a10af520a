/*
 * Reads and writes whole files through QFile and sums the sizes below a path. totalSize stats the
 * path and returns a regular file's size directly; for a directory it opens a descriptor and hands
 * it to a new TreeSizer. The sizer lists a folder, closes it, then opens each subfolder by its
 * full path and recurses. Its set of entered (device, inode) pairs stops a folder reached twice
 * through links from being counted again.
 */
#include "core/fileaccess.h"

#include <QDebug>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

// Sums one directory tree. Files are measured relative to their directory's
// descriptor (no path lookups on the hot path); a directory's descriptor is
// closed before its subdirectories are entered, so the number of open
// descriptors stays constant however deep the tree is.
class TreeSizer
{
public:
    qint64 directorySize(const std::string &path, int fd);

private:
    std::set<DirectoryId> m_entered;
};

qint64 TreeSizer::directorySize(const std::string &path, int fd)
{
    struct stat self;
    // The descriptor is owned here and closed on every path out. A folder already entered adds 0.
    if (fstat(fd, &self) != 0 || !m_entered.insert({self.st_dev, self.st_ino}).second) {
        close(fd);
        return 0;
    }

    // On success fdopendir takes the descriptor, and closedir below closes it.
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 0;
    }

    qint64 sum = 0;
    std::vector<std::string> subdirectories;
    while (const dirent *entry = readdir(dir)) {
        // Hidden entries (and "." and "..") do not count.
        if (entry->d_name[0] == '.')
            continue;
        struct stat st;
        // DT_DIR is taken without a stat. Links and DT_UNKNOWN go to fstatat, which follows links.
        if (entry->d_type == DT_DIR) {
            subdirectories.emplace_back(entry->d_name);
            continue;
        }
        // Follow links; a dangling link fails here and counts nothing.
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            sum += st.st_size;
        else if (S_ISDIR(st.st_mode))
            subdirectories.emplace_back(entry->d_name);
    }
    closedir(dir);

    for (const std::string &name : subdirectories) {
        const std::string childPath = path + '/' + name;
        // Each subfolder is opened by full path only after its parent is closed.
        const int childFd = open(childPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (childFd < 0) {
            if (errno != EACCES && errno != ENOENT)
                qWarning().noquote() << "Cannot measure" << QString::fromStdString(childPath) << strerror(errno);
            continue;
        }
        sum += directorySize(childPath, childFd);
    }
    return sum;
}

} // namespace

QString FileAccess::readText(const QString &path, QIODevice::OpenMode mode)
{
    QFile file(path);
    if (!file.open(mode))
        return QString();
    const QByteArray bytes = file.readAll();
    file.close();
    // qstrnlen stops at the first NUL byte, so for "ab\0cd" only "ab" is decoded.
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

QStringList FileAccess::readLines(const QString &path, QIODevice::OpenMode mode)
{
    return readText(path, mode).trimmed().split(QLatin1Char('\n'), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool FileAccess::writeText(const QString &path, const QString &text, QIODevice::OpenMode mode)
{
    QFile file(path);
    if (!file.open(mode))
        return false;
    file.write(text.toUtf8());
    // The newline is written even for empty text; write errors are not checked, and true only
    // means the file opened.
    file.write("\n");
    file.flush();
    file.close();
    return true;
}

qint64 FileAccess::totalSize(const QString &path)
{
    const std::string nativePath = QFile::encodeName(path).toStdString();
    struct stat st;
    if (nativePath.empty() || stat(nativePath.c_str(), &st) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return st.st_size;
    if (!S_ISDIR(st.st_mode))
        return 0;
    const int fd = open(nativePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    return TreeSizer().directorySize(nativePath, fd);
}
