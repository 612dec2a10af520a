// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Where the file of a named icon lies in the XDG icon themes: the theme's
// folders in $HOME/.icons, $XDG_DATA_HOME/icons and $XDG_DATA_DIRS/icons,
// the themes it inherits, "hicolor", then the "pixmaps" folders. Found by
// listing folders only, never by opening a file: Qt's own lookup opens the
// candidates it joins from the name, and blocks for good on a FIFO there.
// The listings are kept and looked at again at most once a second (or
// on refresh()), so a lookup costs a hash probe. Safe to call from any
// thread.
namespace IconThemeIndex {

// The files that may hold the icon, best first (a size near 64 pixels,
// then scalable, then smaller). Empty for a name that holds '/' or is
// "." or "..": a theme name is a file name, never a path.
QStringList files(const QString &name, const QString &theme);

// Looks at the folders of the theme (and of those it inherits) again
// now, whatever the time since the last look, and keeps what changed:
// called once before a list is filled, on a worker thread where the
// list may be long.
void refresh(const QString &theme);

// The folders searched, most important first.
QStringList themeRoots();
QStringList pixmapFolders();

} // namespace IconThemeIndex
