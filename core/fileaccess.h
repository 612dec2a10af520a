#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

// Whole-file reads and writes, and the summed size of a file tree.
class FileAccess
{
public:
    // The file as UTF-8 text up to its first NUL byte; a null string when the
    // file cannot be opened.
    static QString readText(const QString &path, QIODevice::OpenMode mode = QIODevice::ReadOnly);
    // readText, trimmed and split at "\n" (empty parts kept).
    static QStringList readLines(const QString &path, QIODevice::OpenMode mode = QIODevice::ReadOnly);
    // Writes the text as UTF-8 followed by one "\n".
    static bool writeText(const QString &path, const QString &text,
                          QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate);
    // Bytes of a file, or of all regular files below a directory. Symbolic
    // links are followed; hidden entries, special files and dangling links
    // count nothing; a directory adds nothing of its own and is entered once.
    static qint64 totalSize(const QString &path);
};
