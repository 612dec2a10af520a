// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Small files that another program or user may have put in our way: a FIFO,
// a device, a socket or a huge file where an entry file was expected, a
// link where a file was expected. Reads never block and never take more
// than a bound; writes are atomic and never go through a link.
namespace SafeFile {

constexpr qint64 maxEntrySize = 1024 * 1024;

enum class Links { Follow, Refuse };
// The bytes of path when it is a regular file (with Links::Follow a
// link to one counts) of at most maxSize bytes; its permission bits go
// to *mode when asked. Anything else is refused with a log line and
// leaves *bytes empty.
bool readRegular(const QString &path, QByteArray *bytes, qint64 maxSize = maxEntrySize, mode_t *mode = nullptr,
                 Links links = Links::Follow);

enum class Existing { Replace, Keep };
// Writes bytes to a new file beside path, then renames it into place.
// Replace swaps whatever directory entry path names (a file or a link:
// a link's target is never written); Keep fails when anything exists
// there. On failure nothing at path changes and *error says why.
bool write(const QString &path, const QByteArray &bytes, mode_t mode, Existing existing, QString *error = nullptr);

} // namespace SafeFile
