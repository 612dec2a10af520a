// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/autostart/desktopfile.h"

#include "core/system/logging.h"

#include <QStandardPaths>
#include <QStringList>
#include <QVector>

#include <cctype>

namespace {

const QString mainGroup = QStringLiteral("Desktop Entry");

// A value of type string in an entry file: a line break or a backslash
// must not reach the file raw, or a file name could add keys of its own.
QString escapeString(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            result += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            result += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            result += QStringLiteral("\\r");
        else
            result += c;
    }
    return result;
}

// The program as one argument of an Exec line: quoted when it holds a
// character the launcher would split at or interpret, with '"', '`', '$'
// and '\' escaped inside the quotes, and '%' doubled so that it is not
// taken for a field code. A plain path stays as it is.
QString execArgument(const QString &program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar c : program) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    QString argument;
    if (needsQuotes) {
        argument += QLatin1Char('"');
        for (const QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        argument = program;
    }
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escapeString(argument);
}

// Keys and values lose the white space around them as GLib's reader sees
// it: ASCII only. A no-break space stays part of the value, so
// "Hidden=true\u00a0" is not "true" here either.
QString asciiTrimmed(const QString &text)
{
    auto isAsciiSpace = [](QChar c) { return c.unicode() < 0x80 && std::isspace(c.unicode()); };
    int begin = 0;
    int end = text.size();
    while (begin < end && isAsciiSpace(text.at(begin)))
        ++begin;
    while (end > begin && isAsciiSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// One line of an entry file: its text without the line break, and where
// it lies in the file's bytes.
struct EntryLine {
    int begin = 0;
    int textEnd = 0; // before "\n" or "\r\n"
    int end = 0;     // after the line break, if any
    bool inGroup = false;
    bool isHeader = false;
    bool hasKey = false;
    QString key;
    QString value;
};

// Splits bytes into lines and marks those of the wanted group, by the rules
// of readGroup: a trimmed line starting with "[" names a group once its
// brackets are removed; a line with "=" holds a key and a raw value, both
// trimmed. With no group name every line counts.
QVector<EntryLine> scanLines(const QByteArray &bytes, const QString &group)
{
    QVector<EntryLine> lines;
    const QString wanted = group.trimmed();
    bool inGroup = group.isEmpty();
    int begin = 0;
    while (begin < bytes.size()) {
        EntryLine line;
        line.begin = begin;
        const int newline = bytes.indexOf('\n', begin);
        line.end = newline < 0 ? bytes.size() : newline + 1;
        line.textEnd = newline < 0 ? bytes.size() : newline;
        if (newline > begin && bytes.at(newline - 1) == '\r')
            --line.textEnd;
        begin = line.end;

        const QString text = QString::fromUtf8(bytes.constData() + line.begin, line.textEnd - line.begin);
        const QString trimmed = text.trimmed();
        if (!group.isEmpty() && trimmed.startsWith(QLatin1Char('['))) {
            QString name = trimmed;
            name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            inGroup = (name == wanted);
            line.isHeader = true;
        }
        line.inGroup = inGroup;
        const int eq = text.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            line.hasKey = true;
            line.key = asciiTrimmed(text.left(eq));
            line.value = asciiTrimmed(text.mid(eq + 1));
        }
        lines.append(line);
    }
    return lines;
}

QStringList listValue(const QString &value)
{
    QStringList items;
    const QStringList parts = DesktopFile::unescapeString(value).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            items.append(part.trimmed());
    }
    return items;
}

bool programFound(const QString &program)
{
    if (QFileInfo(program).isAbsolute()) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

DesktopFile::DesktopFile(const QString &path)
    : m_path(path)
{
}

// Values are read by the same parser that edits the file. Read as INI
// (QSettings), syntax that entry files do not have would make a switch undo
// itself: a lone double quote or a backslash at the end of a value runs on
// into the next lines and can swallow the "Hidden" or "Name" line after it.
// Raw values are also what the session's own reader sees.
const DesktopFile::Group &DesktopFile::mainGroupValues() const
{
    if (!m_group)
        m_group = readGroup(m_path, mainGroup);
    return *m_group;
}

QString DesktopFile::getName() const
{
    const Group &group = mainGroupValues();
    const QString localized = group.value(QStringLiteral("Name[zh_CN]")).toString();
    if (!localized.isEmpty())
        return unescapeString(localized);
    return unescapeString(group.value(QStringLiteral("Name")).toString());
}

QString DesktopFile::getIcon() const
{
    return unescapeString(mainGroupValues().value(QStringLiteral("Icon")).toString());
}

bool DesktopFile::isStartup() const
{
    // As the session's reader (GLib's key file) takes a boolean: only "true"
    // and "1" are true. "TRUE", "yes" or a value it cannot parse leave the
    // entry to start, so the switch must show it on.
    const QString hidden = mainGroupValues().value(QStringLiteral("Hidden")).toString();
    return hidden != QLatin1String("true") && hidden != QLatin1String("1");
}

QString DesktopFile::unescapeString(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            result += c;
            continue;
        }
        switch (text.at(i + 1).unicode()) {
        case 's':
            result += QLatin1Char(' ');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        case '\\':
            result += QLatin1Char('\\');
            break;
        default:
            result += c;
            continue;
        }
        ++i;
    }
    return result;
}

bool DesktopFile::appliesTo(const QStringList &desktops) const
{
    return groupAppliesTo(mainGroupValues(), desktops);
}

bool DesktopFile::groupAppliesTo(const Group &group, const QStringList &desktops)
{
    auto listed = [&](const char *key) {
        const QStringList names = listValue(group.value(QLatin1String(key)).toString());
        for (const QString &desktop : desktops) {
            if (names.contains(desktop))
                return true;
        }
        return false;
    };
    if (!listValue(group.value(QStringLiteral("OnlyShowIn")).toString()).isEmpty() && !listed("OnlyShowIn"))
        return false;
    if (listed("NotShowIn"))
        return false;
    const QString tryExec = unescapeString(group.value(QStringLiteral("TryExec")).toString());
    return tryExec.isEmpty() || programFound(tryExec);
}

bool DesktopFile::setStartup(bool enabled)
{
    QByteArray bytes;
    mode_t mode = 0644;
    if (!SafeFile::readRegular(m_path, &bytes, SafeFile::maxEntrySize, &mode)) {
        qCWarning(lcAutostart).noquote() << QStringLiteral("Cannot switch %1: it cannot be read").arg(m_path);
        return false;
    }
    QByteArray edited;
    if (!withHidden(bytes, !enabled, &edited)) {
        qCWarning(lcAutostart).noquote()
            << QStringLiteral("Cannot switch %1: it has no [%2] group").arg(m_path, mainGroup);
        return false;
    }
    m_group = parseGroup(edited, mainGroup);
    if (edited == bytes)
        return true;
    // A link becomes a file of the user's own: special bits of a target
    // that is not the user's do not come with it.
    if (QFileInfo(m_path).isSymLink())
        mode &= 0777;
    if (!SafeFile::write(m_path, edited, mode, SafeFile::Existing::Replace)) {
        m_group.reset();
        return false;
    }
    return true;
}

bool DesktopFile::copyTo(const QString &target, SafeFile::Existing existing) const
{
    QByteArray bytes;
    if (!SafeFile::readRegular(m_path, &bytes)) {
        qCWarning(lcAutostart).noquote() << QStringLiteral("Cannot copy %1: it cannot be read").arg(m_path);
        return false;
    }
    QByteArray enabled;
    if (!withHidden(bytes, false, &enabled)) {
        qCWarning(lcAutostart).noquote()
            << QStringLiteral("Cannot copy %1: it has no [%2] group").arg(m_path, mainGroup);
        return false;
    }
    return SafeFile::write(target, enabled, 0644, existing);
}

DesktopFile::Group DesktopFile::readGroup(const QString &path, const QString &group)
{
    QByteArray bytes;
    if (!SafeFile::readRegular(path, &bytes))
        return Group();
    return parseGroup(bytes, group);
}

DesktopFile::Group DesktopFile::parseGroup(const QByteArray &bytes, const QString &group)
{
    Group map;
    const QVector<EntryLine> lines = scanLines(bytes, group);
    for (const EntryLine &line : lines) {
        if (line.inGroup && line.hasKey)
            map.insert(line.key, line.value);
    }
    return map;
}

bool DesktopFile::withHidden(const QByteArray &bytes, bool hidden, QByteArray *edited)
{
    const QByteArray hiddenLine = hidden ? QByteArrayLiteral("Hidden=true") : QByteArrayLiteral("Hidden=false");
    const QVector<EntryLine> lines = scanLines(bytes, mainGroup);
    int lastHidden = -1;
    int lastInGroup = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const EntryLine &line = lines.at(i);
        if (!line.inGroup)
            continue;
        if (line.hasKey && line.key == QLatin1String("Hidden"))
            lastHidden = i;
        if (line.isHeader || (line.hasKey && !line.key.startsWith(QLatin1Char('#'))))
            lastInGroup = i;
    }
    if (lastInGroup < 0)
        return false;

    if (lastHidden >= 0) {
        const EntryLine &line = lines.at(lastHidden);
        *edited = bytes.left(line.begin) + hiddenLine + bytes.mid(line.textEnd);
        return true;
    }
    // Added after the group's last key, before any comment or blank line
    // that leads into the next group.
    const EntryLine &after = lines.at(lastInGroup);
    QByteArray lineBreak = bytes.mid(after.textEnd, after.end - after.textEnd);
    *edited = bytes.left(after.end);
    if (lineBreak.isEmpty()) {
        // The file ends without a line break: keep it that way.
        const EntryLine &first = lines.constFirst();
        const QByteArray fileBreak = bytes.mid(first.textEnd, first.end - first.textEnd);
        *edited += fileBreak.isEmpty() ? QByteArrayLiteral("\n") : fileBreak;
    }
    *edited += hiddenLine + lineBreak + bytes.mid(after.end);
    return true;
}

QString DesktopFile::programEntryText(const QFileInfo &file)
{
    // One multi-argument arg(): a file name holding "%1" or "%2" is not
    // substituted again, as it would be by chained arg() calls.
    const QString name = escapeString(file.completeBaseName());
    return QStringLiteral(
               "[Desktop Entry]\nName=%1\nComment=%2\nExec=%3\nType=Application\nTerminal=false\nHidden=false\n")
        .arg(name, name, execArgument(file.absoluteFilePath()));
}

QString DesktopFile::programEntryPath(const QString &autostartDir, const QFileInfo &file)
{
    const QString name = file.completeBaseName().simplified().replace(QLatin1Char(' '), QLatin1Char('-')).toLower();
    return QStringLiteral("%1/%2.desktop").arg(autostartDir, name);
}
