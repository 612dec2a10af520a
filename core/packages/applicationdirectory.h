// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One application as the desktop's menu shows it.
struct ApplicationEntry {
    // The desktop-file id: the path below "applications/" with '/' as '-'.
    QString id;
    // The file that was read (as found, not resolved).
    QString path;
    // Name and Comment, localized for the language asked for.
    QString name;
    QString comment;
    // A theme name (no '/'), an absolute path to a regular file, or "".
    QString iconName;
    QString exec;
};
using ApplicationEntryList = QList<ApplicationEntry>;

// The applications in the menu: the desktop entries below "applications/" in
// $XDG_DATA_HOME and $XDG_DATA_DIRS. The first folder that holds an id
// decides it, so a user's entry (hidden or not) hides the system one. Each
// file is read as a regular file of at most 1 MiB of UTF-8 text without
// blocking; anything else is left out with a log line. Reads block, so
// callers run this off the GUI thread.
class ApplicationDirectory
{
public:
    // The "applications" folders, most important first.
    static QStringList applicationFolders();
    // $XDG_CURRENT_DESKTOP split at ':'.
    static QStringList currentDesktops();
    // The locale of the language the UI speaks: its translation says so.
    static QString uiLanguage();

    // The entries a menu of these desktops shows, sorted by id: type
    // Application, neither NoDisplay nor Hidden, OnlyShowIn/NotShowIn/TryExec
    // met. language is the UI's locale name ("zh_CN", "de_DE@euro").
    static ApplicationEntryList visibleEntries(const QString &language,
                                               const QStringList &folders = applicationFolders(),
                                               const QStringList &desktops = currentDesktops());

    // The value of a localized key by the XDG rules: key[lang_COUNTRY@MOD],
    // key[lang_COUNTRY], key[lang@MOD], key[lang], then key.
    static QStringList localeKeys(const QString &key, const QString &language);
    // An Icon value we may hand to the icon loader, or "" for none.
    static QString safeIconName(const QString &value);
};
