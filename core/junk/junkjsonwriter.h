// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTextStream;

// Writes a clean preview as one JSON document, an entry at a time, so that
// a million entries never stand in memory as a document:
//   {"categories": [{"id", "name", "bytes", "entries": [{"path", "bytes"
//   [, "keptBytes", "reason"]} ...]} ...], "totalBytes"}
// Byte counts are written as exact unsigned integers (a double would round
// them above 2^53).
class JunkJsonWriter
{
public:
    explicit JunkJsonWriter(QTextStream &out);

    void beginCategory(const QString &id, const QString &name, quint64 bytes);
    // kept: the entry, or part of it, stays; keptBytes and reason say how
    // much and why.
    void entry(const QString &path, quint64 bytes, bool kept, quint64 keptBytes, const QString &reason);
    void endCategory();
    void finish(quint64 totalBytes);

    // text as a JSON string, quotes included.
    static QString quoted(const QString &text);

private:
    QTextStream &m_out;
    bool m_firstCategory = true;
    bool m_firstEntry = true;
};
