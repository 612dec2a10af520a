// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>

// Loads an image file, taking its "@2x" version (twice the size, beside it)
// when the screens are scaled: QIcon and the style sheet do that by
// themselves, QPixmap's own loader does not. The returned pixmap carries its
// device pixel ratio, so that widgets lay it out at its 1x size.
namespace HiDpiPixmap {

QPixmap load(const QString &path);
// "dir/name@2x.png" for "dir/name.png".
QString doubleSizePath(const QString &path);

} // namespace HiDpiPixmap
