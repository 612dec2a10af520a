// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

// Whole-file reads and writes.
namespace FileAccess {

// The file as UTF-8 text up to its first NUL byte; a null string when the
// file cannot be opened.
QString readText(const QString &path, QIODevice::OpenMode mode = QIODevice::ReadOnly);
// readText, trimmed and split at "\n" (empty parts kept).
QStringList readLines(const QString &path, QIODevice::OpenMode mode = QIODevice::ReadOnly);
// Writes the text as UTF-8 followed by one "\n".
bool writeText(const QString &path, const QString &text,
               QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate);

} // namespace FileAccess
