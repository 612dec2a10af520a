// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

// The icon an entry names: a theme icon, or else an image file. Icon texts
// come from files and services of other programs, so a file is read only
// when it is a regular file of bounded size, and decoded only when its
// pixels are bounded too: a FIFO, a device or an image bomb gives no icon.
class EntryIcon
{
public:
    static QIcon fromText(const QString &icon);
};
