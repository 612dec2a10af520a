// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/autostart/autostartentry.h"

#include "core/autostart/desktopfile.h"
#include "core/system/safefile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace {

QStringList entryNames(const QString &dir)
{
    // QDir name filters ignore case, so "X.DESKTOP" is listed too; Hidden and System also take dot
    // files and broken links, and a missing folder gives an empty list.
    return QDir(dir).entryList({QStringLiteral("*.desktop")},
                               QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDir::Name | QDir::IgnoreCase);
}

bool exists(const QString &path)
{
    struct stat st;
    // lstat rather than stat, so a link whose target is gone still counts as an existing user
    // file.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void addStat(QDataStream &out, int result, const struct stat &st)
{
    if (result != 0) {
        // The -1 tag tells a file that vanished or cannot be stat'ed apart from any real result.
        out << qint8(-1);
        return;
    }
    // Nanoseconds and ctime are included, so an edit within the same second or a mode change
    // alters the fingerprint.
    out << qint8(0) << quint64(st.st_dev) << quint64(st.st_ino) << quint32(st.st_mode) << qint64(st.st_size)
        << qint64(st.st_mtim.tv_sec) << qint64(st.st_mtim.tv_nsec) << qint64(st.st_ctim.tv_sec)
        << qint64(st.st_ctim.tv_nsec);
}

} // namespace

AutostartEntry::AutostartEntry(const QString &userPath, const QString &systemPath)
    : m_userPath(userPath)
    , m_systemPath(systemPath)
{
}

QString AutostartEntry::fileName() const
{
    return QFileInfo(m_userPath).fileName();
}

QString AutostartEntry::path() const
{
    // With no system file the user path is returned even when that file does not exist yet.
    return m_systemPath.isEmpty() || exists(m_userPath) ? m_userPath : m_systemPath;
}

bool AutostartEntry::hasUserFile() const
{
    return exists(m_userPath) && !isOwnOverride();
}

bool AutostartEntry::setEnabled(bool enabled) const
{
    if (m_systemPath.isEmpty() || exists(m_userPath)) {
        // Switching back on when the user file is only the override deletes it, so the system
        // entry counts again as it was.
        if (enabled && isOwnOverride())
            return QFile::remove(m_userPath);
        return DesktopFile(m_userPath).setStartup(enabled);
    }

    // Only the system's file: a user file of the same name takes its place.
    if (DesktopFile(m_systemPath).isStartup() == enabled)
        return true;
    QByteArray bytes;
    QByteArray edited;
    if (!SafeFile::readRegular(m_systemPath, &bytes) || !DesktopFile::withHidden(bytes, !enabled, &edited))
        return false;
    // The user's autostart folder may not exist yet.
    QDir().mkpath(QFileInfo(m_userPath).absolutePath());
    return SafeFile::write(m_userPath, edited, 0644, SafeFile::Existing::Keep);
}

// The user file is the one that switched an enabled system entry off: the
// system's bytes with "Hidden=true", nothing of the user's own in it.
bool AutostartEntry::isOwnOverride() const
{
    if (m_systemPath.isEmpty())
        return false;
    QByteArray system;
    QByteArray user;
    QByteArray override;
    // The system entry must be enabled and the user file must equal its bytes with "Hidden=true"
    // exactly, so any edit of the user's makes the file their own.
    return SafeFile::readRegular(m_systemPath, &system) && DesktopFile(m_systemPath).isStartup()
           && DesktopFile::withHidden(system, true, &override) && SafeFile::readRegular(m_userPath, &user)
           && user == override;
}

QStringList AutostartEntry::systemDirs()
{
    // Empty parts are skipped: "/a::/b" gives "/a" and "/b".
    QStringList configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (configDirs.isEmpty())
        configDirs.append(QStringLiteral("/etc/xdg"));
    QStringList dirs;
    for (const QString &dir : configDirs) {
        // Relative paths are not allowed in the variable.
        if (!QDir::isAbsolutePath(dir))
            continue;
        // cleanPath makes "/etc/xdg/" and "/etc/xdg" one folder, so the duplicate check catches
        // them.
        const QString autostart = QDir::cleanPath(dir) + QStringLiteral("/autostart");
        if (!dirs.contains(autostart))
            dirs.append(autostart);
    }
    return dirs;
}

QStringList AutostartEntry::currentDesktops()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QList<AutostartEntry> AutostartEntry::list(const QString &userDir, const QStringList &systemDirs,
                                           const QStringList &desktops)
{
    QHash<QString, QString> systemFiles;
    for (const QString &dir : systemDirs) {
        // A system folder that is the user's folder is skipped, so its files are not taken for
        // system entries.
        if (QDir::cleanPath(dir) == QDir::cleanPath(userDir))
            continue;
        const QStringList names = entryNames(dir);
        for (const QString &name : names) {
            // The first folder to list a name keeps it, since systemDirs comes most important
            // first.
            if (!systemFiles.contains(name))
                systemFiles.insert(name, dir + QLatin1Char('/') + name);
        }
    }

    QList<AutostartEntry> entries;
    QSet<QString> userNames;
    const QStringList names = entryNames(userDir);
    for (const QString &name : names) {
        userNames.insert(name);
        QString system = systemFiles.value(name);
        // A system file that does not apply to these desktops is dropped, and the user file stands
        // as the user's own entry.
        if (!system.isEmpty() && !DesktopFile(system).appliesTo(desktops))
            system.clear();
        entries.append(AutostartEntry(userDir + QLatin1Char('/') + name, system));
    }
    // Hash order is arbitrary, which is why the entries are sorted below.
    for (auto it = systemFiles.constBegin(); it != systemFiles.constEnd(); ++it) {
        if (!userNames.contains(it.key()) && DesktopFile(it.value()).appliesTo(desktops))
            entries.append(AutostartEntry(userDir + QLatin1Char('/') + it.key(), it.value()));
    }
    std::sort(entries.begin(), entries.end(), [](const AutostartEntry &a, const AutostartEntry &b) {
        const int order = QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive);
        // Names equal apart from case are ordered case-sensitively: "A.desktop" comes before
        // "a.desktop".
        return order != 0 ? order < 0 : a.fileName() < b.fileName();
    });
    return entries;
}

QByteArray AutostartEntry::folderState(const QStringList &dirs)
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    for (const QString &dir : dirs) {
        // The folder is written too, so a file moving between folders changes the fingerprint.
        out << dir;
        const QStringList names = entryNames(dir);
        for (const QString &name : names) {
            const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name);
            struct stat st;
            out << name;
            // The link itself, then its target: re-pointing a link and editing its target both
            // change the state.
            addStat(out, ::lstat(path.constData(), &st), st);
            addStat(out, ::stat(path.constData(), &st), st);
        }
    }
    return state;
}
