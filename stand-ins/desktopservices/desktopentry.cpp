// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktopentry.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// Undoes the escapes in one pass: "a\sb" becomes "a b" and "\\" becomes one backslash. An unknown
// escape such as "\x" stays as both characters, and a backslash at the very end is kept.
QString unescape(const QString &raw)
{
    QString text;
    text.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            text.append(c);
            continue;
        }
        switch (raw.at(++i).unicode()) {
        case 's':
            text.append(QLatin1Char(' '));
            break;
        case 'n':
            text.append(QLatin1Char('\n'));
            break;
        case 't':
            text.append(QLatin1Char('\t'));
            break;
        case 'r':
            text.append(QLatin1Char('\r'));
            break;
        case '\\':
            text.append(QLatin1Char('\\'));
            break;
        default: // not an escape of ours: keep both characters
            text.append(c);
            text.append(raw.at(i));
        }
    }
    return text;
}

} // namespace

DesktopEntry::DesktopEntry(const QString &path)
{
    const QFileInfo info(path);
    // A missing path or a folder fails here, and the error set makes isValid() false.
    if (!info.isFile()) {
        m_error = QStringLiteral("%1 is not a file").arg(path);
        return;
    }
    // A FIFO or a huge file named *.desktop must not stall or swamp us.
    if (info.size() > maxSize) {
        m_error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxSize);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return;
    }
    // Reads at most maxSize bytes, even if the file grew after the size check.
    if (!parse(QString::fromUtf8(file.read(maxSize))))
        m_error = QStringLiteral("%1 has no [Desktop Entry] group").arg(path);
}

bool DesktopEntry::boolValue(const QString &key) const
{
    // A missing key gives an empty string and so false. The match is exact, so "True" or "yes" are
    // false.
    const QString text = m_values.value(key);
    return text == QLatin1String("true") || text == QLatin1String("1");
}

bool DesktopEntry::parse(const QString &text)
{
    bool inMainGroup = false;
    bool mainGroupSeen = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Only the first main group counts; a repeated one is not ours
            // to merge.
            inMainGroup = !mainGroupSeen && line == QLatin1String("[Desktop Entry]");
            mainGroupSeen = mainGroupSeen || inMainGroup;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Lines without "=", or with an empty key such as "=x", are skipped, as is anything
        // outside the main group.
        if (!inMainGroup || equals <= 0)
            continue;
        // QHash::insert replaces, so a later duplicate key wins. Both sides are trimmed before
        // unescape, so "Name=\sX" keeps its leading space.
        m_values.insert(line.left(equals).trimmed(), unescape(line.mid(equals + 1).trimmed()));
    }
    // Only a file with no main group fails; a main group with no keys still counts as valid.
    return mainGroupSeen;
}
