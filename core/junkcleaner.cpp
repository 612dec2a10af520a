#include "core/junkcleaner.h"

#include "core/fileaccess.h"
#include "core/junkpaths.h"
#include "core/saferemover.h"

#include <QDebug>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

void JunkCleaner::emptyTrash()
{
    const QByteArray share = QFile::encodeName(JunkPaths::homePath() + QStringLiteral("/.local/share"));
    const int shareFd = open(share.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (shareFd < 0)
        return;
    const int trashFd = openat(shareFd, "Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(shareFd);
    if (trashFd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            qWarning().noquote() << "Not emptying the trash:" << JunkPaths::trashPath() << "is not a folder";
        return;
    }
    SafeRemover::removeAt(trashFd, "files");
    SafeRemover::removeAt(trashFd, "info");
    close(trashFd);
}

quint64 JunkCleaner::clean(const JunkSelection &selection, const std::atomic_bool &stopRequested)
{
    if (selection.trash)
        emptyTrash();

    quint64 total = 0;
    for (const QString &path : selection.paths) {
        if (stopRequested)
            break;
        total += quint64(FileAccess::totalSize(path));
        if (access(QFile::encodeName(path).constData(), W_OK) == 0)
            SafeRemover::remove(path);
    }
    return total;
}
