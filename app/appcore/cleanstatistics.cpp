// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appcore/cleanstatistics.h"

#include "core/system/logging.h"
#include "core/system/safefile.h"
#include "core/system/sizeformat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#include <limits>

#include <sys/stat.h>

namespace {

// Three short lines; anything larger is not ours.
constexpr qint64 maxFileSize = 64 * 1024;
// Another record holds the lock for a few milliseconds; one that keeps it
// longer is hung, and the clean is reported as not recorded.
constexpr int lockTimeoutMs = 5000;

// A value as QSettings writes it: the number itself, maybe quoted. Anything
// else, a negative number included, reads as 0.
quint64 numberOf(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    bool ok = false;
    const quint64 number = value.toULongLong(&ok);
    return ok ? number : 0;
}

bool isRegularOrAbsent(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode);
}

} // namespace

CleanStatistics *CleanStatistics::instance()
{
    static CleanStatistics *statistics = new CleanStatistics;
    return statistics;
}

CleanStatistics::CleanStatistics()
    : m_configDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
    , m_path(QStringLiteral("%1/settings.ini").arg(m_configDir))
{
}

// The command line records its cleans from another process: every read
// starts from what is on disk. The top-level keys of QSettings' INI format
// live in its [General] group.
CleanStatistics::Values CleanStatistics::read() const
{
    QByteArray bytes;
    if (!SafeFile::readRegular(m_path, &bytes, maxFileSize, nullptr, SafeFile::Links::Refuse))
        return Values();
    return parse(bytes);
}

CleanStatistics::Values CleanStatistics::parse(const QByteArray &bytes)
{
    Values values;
    bool inGeneral = true;
    for (const QByteArray &rawLine : bytes.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inGeneral = line == "[General]";
            continue;
        }
        const int eq = line.indexOf('=');
        if (!inGeneral || eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const quint64 number = numberOf(line.mid(eq + 1));
        if (key == CleanStatisticsKeys::LastCleanSize)
            values.lastSize = number;
        else if (key == CleanStatisticsKeys::LastCleanTime)
            values.lastTime = qint64(qMin<quint64>(number, std::numeric_limits<qint64>::max()));
        else if (key == CleanStatisticsKeys::TotalCleanSize)
            values.totalSize = number;
    }
    return values;
}

quint64 CleanStatistics::lastCleanTime() const
{
    return quint64(read().lastTime);
}

QString CleanStatistics::lastCleanSizeText() const
{
    return SizeFormat::formatSize(read().lastSize);
}

QString CleanStatistics::totalCleanSizeText() const
{
    return SizeFormat::formatSize(read().totalSize);
}

bool CleanStatistics::recordClean(quint64 cleanedBytes, QString *error)
{
    auto fail = [&](const QString &why) {
        qCWarning(lcClean).noquote() << QStringLiteral("The clean was not recorded: %1").arg(why);
        if (error)
            *error = why;
        return false;
    };

    if (!QDir().mkpath(m_configDir))
        return fail(QCoreApplication::translate("CleanStatistics", "无法创建文件夹%1").arg(m_configDir));
    // QLockFile reads a lock file it finds, through a link too: one that is
    // not a regular file could block it for good.
    const QString lockPath = m_path + QStringLiteral(".lock");
    if (!isRegularOrAbsent(lockPath))
        return fail(QCoreApplication::translate("CleanStatistics", "%1不是普通文件").arg(lockPath));
    QLockFile lock(lockPath);
    if (!lock.tryLock(lockTimeoutMs)) {
        if (lock.error() == QLockFile::LockFailedError)
            return fail(QCoreApplication::translate("CleanStatistics", "%1正被另一个进程使用").arg(m_path));
        return fail(QCoreApplication::translate("CleanStatistics", "无法锁定%1").arg(m_path));
    }

    Values values = read();
    values.lastSize = cleanedBytes;
    // Saturates rather than wraps: a total past 2^64 bytes stays the largest.
    values.totalSize = values.totalSize > std::numeric_limits<quint64>::max() - cleanedBytes
                           ? std::numeric_limits<quint64>::max()
                           : values.totalSize + cleanedBytes;
    values.lastTime = QDateTime::currentSecsSinceEpoch();
    // A new file renamed into place: a link or a FIFO there is replaced,
    // never written through, and a failed write leaves the old file whole.
    QString why;
    if (!SafeFile::write(m_path, text(values), 0644, SafeFile::Existing::Replace, &why))
        return fail(QCoreApplication::translate("CleanStatistics", "无法写入%1：%2").arg(m_path, why));
    return true;
}

QByteArray CleanStatistics::text(const Values &values)
{
    return QByteArray("[General]\n") + CleanStatisticsKeys::LastCleanSize + '=' + QByteArray::number(values.lastSize)
           + '\n' + CleanStatisticsKeys::LastCleanTime + '=' + QByteArray::number(values.lastTime) + '\n'
           + CleanStatisticsKeys::TotalCleanSize + '=' + QByteArray::number(values.totalSize) + '\n';
}
