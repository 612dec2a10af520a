// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The icon an entry names: a theme icon, or an absolute path to an image
// file. Icon texts come from files and services of other programs, so a
// theme name is only looked up by listing the theme folders (a name with a
// '/' names nothing), and a file is read only when it is a regular file of
// bounded size, without blocking, and decoded only when its pixels are
// bounded too: a FIFO, a device or an image bomb gives no icon.
namespace EntryIcon {

// On the GUI thread, in the current icon theme.
QIcon fromText(const QString &icon);
// On any thread: the image at most side pixels wide and high (vector
// images drawn at that size), or a null image when there is none.
QImage imageFromText(const QString &icon, const QString &theme, int side);
// The neutral icon of an entry that has none: one icon for every row,
// decoded once (GUI thread).
QIcon placeholder();

} // namespace EntryIcon
