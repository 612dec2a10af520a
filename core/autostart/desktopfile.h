// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/system/safefile.h"

#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// One desktop entry file, for one short operation: read its name, icon and
// autostart state, switch it, or copy it. Values come from our own parse of
// the main group (readGroup), never from QSettings, and only regular files
// of at most SafeFile::maxEntrySize bytes are read. Changes edit the bytes
// of the file: only the main group's "Hidden" line changes or is added.
class DesktopFile
{
public:
    // Key-sorted main group of an entry file.
    using Group = QMap<QString, QVariant>;

    explicit DesktopFile(const QString &path);

    QString getName() const;
    QString getIcon() const;
    bool isStartup() const;
    // Whether the entry is meant for a session of one of these desktops
    // (XDG_CURRENT_DESKTOP): OnlyShowIn, NotShowIn and TryExec.
    bool appliesTo(const QStringList &desktops) const;
    // Sets "Hidden" = !enabled. A link is replaced by a regular file (its
    // target is never written). False when the file could not be read or
    // written; it is then unchanged.
    bool setStartup(bool enabled);
    // Writes this file's bytes with "Hidden" = false to target.
    bool copyTo(const QString &target, SafeFile::Existing existing) const;

    // appliesTo() for a group already read.
    static bool groupAppliesTo(const Group &group, const QStringList &desktops);
    // A string value as the entry format means it: the escapes \s, \n, \t,
    // \r and \\ decoded; any other backslash stays as it is.
    static QString unescapeString(const QString &text);

    static Group readGroup(const QString &path, const QString &group);
    static Group parseGroup(const QByteArray &bytes, const QString &group);
    // The bytes with the main group's last "Hidden" line set to hidden, or
    // with one added after the group's last key; false without a main group.
    static bool withHidden(const QByteArray &bytes, bool hidden, QByteArray *edited);

    // A new autostart entry for a program or script.
    static QString programEntryText(const QFileInfo &file);
    static QString programEntryPath(const QString &autostartDir, const QFileInfo &file);

private:
    const Group &mainGroupValues() const;

    QString m_path;
    // Read once per object, so that one operation sees one version of the file.
    mutable std::optional<Group> m_group;
};
