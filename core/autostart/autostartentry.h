// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One program that starts with the session, as the XDG autostart rules see
// it: the user's entry file in the user's autostart folder, and the system
// entry of the same name (from $XDG_CONFIG_DIRS/autostart) when one applies
// to this desktop. The user's file, when there is one, is the one that
// counts; a system entry is switched off by a user file of the same name
// with "Hidden=true", as GNOME and KDE do.
class AutostartEntry
{
public:
    AutostartEntry(const QString &userPath, const QString &systemPath);

    QString fileName() const;
    QString userPath() const { return m_userPath; }
    // Empty for an entry of the user's own.
    QString systemPath() const { return m_systemPath; }
    bool isSystemEntry() const { return !m_systemPath.isEmpty(); }
    // The file that counts: the user's when it exists, else the system's.
    QString path() const;
    // The user has a file of their own here, one that deleting gives up
    // (a system entry of the same name then counts again): not just the
    // system's entry, nor the file that only switched it off.
    bool hasUserFile() const;

    // Switches the entry. The user's own entries are edited in place; a
    // system entry gets a user file of the same name with the new "Hidden",
    // and switching it on again removes the file that switched it off.
    bool setEnabled(bool enabled) const;

    // "$XDG_CONFIG_DIRS/autostart" folders, most important first
    // ("/etc/xdg/autostart" when the variable is unset or empty).
    static QStringList systemDirs();
    // The desktops of this session ($XDG_CURRENT_DESKTOP).
    static QStringList currentDesktops();
    // Every entry of the user's folder, and of the system folders those
    // that apply to one of desktops, sorted by file name ignoring case.
    // Of system entries with the same name, the first folder's counts.
    static QList<AutostartEntry> list(const QString &userDir, const QStringList &systemDirs,
                                      const QStringList &desktops);
    // A fingerprint of the entries in the folders (names, inodes, sizes and
    // times, of links and of their targets): equal fingerprints mean that
    // no entry came, went or changed in between.
    static QByteArray folderState(const QStringList &dirs);

private:
    bool isOwnOverride() const;

    QString m_userPath;
    QString m_systemPath;
};
