// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/fileaccess.h"

#include <QFile>

// Whole-file helpers built on QFile. readText decodes the bytes as UTF-8 only up to the first NUL,
// which qstrnlen finds within the buffer's size. readLines trims that text and then splits it.
// writeText returns false only when the file cannot be opened.
QString FileAccess::readText(const QString &path, QIODevice::OpenMode mode)
{
    QFile file(path);
    if (!file.open(mode))
        return QString();
    const QByteArray bytes = file.readAll();
    file.close();
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

QStringList FileAccess::readLines(const QString &path, QIODevice::OpenMode mode)
{
    return readText(path, mode).trimmed().split(QLatin1Char('\n'), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool FileAccess::writeText(const QString &path, const QString &text, QIODevice::OpenMode mode)
{
    QFile file(path);
    if (!file.open(mode))
        return false;
    file.write(text.toUtf8());
    file.write("\n");
    file.flush();
    file.close();
    return true;
}
