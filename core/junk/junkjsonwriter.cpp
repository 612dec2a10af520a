// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junk/junkjsonwriter.h"

#include <QTextStream>

// Writes the opening at once. Calls must then go beginCategory, entry as often as needed,
// endCategory for each category, and finish once at the end.
JunkJsonWriter::JunkJsonWriter(QTextStream &out)
    : m_out(out)
{
    m_out << "{\n    \"categories\": [";
}

void JunkJsonWriter::beginCategory(const QString &id, const QString &name, quint64 bytes)
{
    // Only the first category is preceded by a bare newline and later ones by ",\n", so the array
    // never ends with a trailing comma.
    m_out << (m_firstCategory ? "\n" : ",\n");
    m_firstCategory = false;
    // Reset so the first entry of each category gets no leading comma.
    m_firstEntry = true;
    m_out << "        {\n            \"id\": " << quoted(id) << ",\n            \"name\": " << quoted(name)
          << ",\n            \"bytes\": " << QString::number(bytes) << ",\n            \"entries\": [";
}

void JunkJsonWriter::entry(const QString &path, quint64 bytes, bool kept, quint64 keptBytes, const QString &reason)
{
    m_out << (m_firstEntry ? "\n" : ",\n");
    m_firstEntry = false;
    m_out << "                {\"path\": " << quoted(path) << ", \"bytes\": " << QString::number(bytes);
    // keptBytes and reason are written only for a kept entry; otherwise the object has just path
    // and bytes.
    if (kept)
        m_out << ", \"keptBytes\": " << QString::number(keptBytes) << ", \"reason\": " << quoted(reason);
    m_out << '}';
}

void JunkJsonWriter::endCategory()
{
    // A category with no entries closes as "entries": [] on the same line.
    m_out << (m_firstEntry ? "]\n        }" : "\n            ]\n        }");
}

void JunkJsonWriter::finish(quint64 totalBytes)
{
    // With no categories the output is "categories": [], followed by totalBytes.
    m_out << (m_firstCategory ? "],\n" : "\n    ],\n") << "    \"totalBytes\": " << QString::number(totalBytes)
          << "\n}\n";
    m_out.flush();
}

QString JunkJsonWriter::quoted(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            result += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    result += QLatin1Char('"');
    return result;
}
