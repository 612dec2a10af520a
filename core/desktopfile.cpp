#include "core/desktopfile.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <sys/stat.h>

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

// A string value as the entry format means it: the escapes \s, \n, \t, \r
// and \\ decoded; any other backslash stays as it is.
QString unescapeString(const QString &text)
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

} // namespace

DesktopFile::DesktopFile(const QString &path)
    : m_path(path)
{
}

// Values are read by the same parser that rewrites the file. Read as INI
// (QSettings), syntax that entry files do not have would make a switch undo
// itself: a lone double quote or a backslash at the end of a value runs on
// into the next lines, and once a rewrite has sorted the keys it swallows the
// "Hidden" or "Name" line written after it, so the entry stays on or drops
// out of the list. Raw values are also what the session's own reader sees.
DesktopFile::Group DesktopFile::mainGroupValues() const
{
    return readGroup(m_path, mainGroup);
}

QString DesktopFile::getName() const
{
    const Group group = mainGroupValues();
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
    // Qt's text-to-boolean rule: empty, "0" and "false" in any case are false.
    const Group group = mainGroupValues();
    const auto hidden = group.constFind(QStringLiteral("Hidden"));
    return hidden == group.constEnd() || !hidden.value().toBool();
}

bool DesktopFile::setStartup(bool enabled)
{
    Group map = readGroup(m_path, mainGroup);
    map.insert(QStringLiteral("Hidden"), !enabled);
    return writeGroup(map, m_path, mainGroup);
}

bool DesktopFile::copyTo(const QString &target) const
{
    Group map = readGroup(m_path, mainGroup);
    map.insert(QStringLiteral("Hidden"), false);
    return writeGroup(map, target, mainGroup);
}

DesktopFile::Group DesktopFile::readGroup(const QString &path, const QString &group)
{
    Group map;
    if (path.isEmpty())
        return map;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return map;

    // Entry files are UTF-8 by their format, whatever the locale says.
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const QString wanted = group.trimmed();
    bool inGroup = group.isEmpty();
    QString line;
    while (stream.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!group.isEmpty() && trimmed.startsWith(QLatin1Char('['))) {
            QString name = trimmed;
            name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            inGroup = (name == wanted);
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && inGroup)
            map.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return map;
}

bool DesktopFile::writeGroup(const Group &map, const QString &path, const QString &group)
{
    // A linked entry is rewritten where it really lives and the link stays,
    // as a plain write through the link would do. A dangling or looping
    // link is refused: writing would create a file wherever it points.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        target = info.canonicalFilePath();
        if (target.isEmpty()) {
            qWarning() << "Not writing through the dangling link" << path;
            return false;
        }
    }

    // Written to a temporary file and renamed over the old one only when
    // complete, so a crash or a full disk leaves the old entry whole. No
    // direct write fallback: in a folder we may not write to, we fail
    // instead of truncating the entry in place.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning() << "Cannot write" << path << file.errorString();
        return false;
    }
    // The new file keeps the old one's mode bits exactly. QSaveFile copies
    // them through QFile::permissions(), which folds what the caller may do
    // into the owner bits (0641 comes back 0741 for root).
    struct stat old;
    if (stat(QFile::encodeName(target).constData(), &old) == 0)
        fchmod(file.handle(), old.st_mode & 07777);
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    if (!group.isEmpty())
        stream << '[' << group << "]\n";
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString value = it.value().type() == QVariant::Bool
            ? QString::fromLatin1(it.value().toBool() ? "true" : "false")
            : it.value().toString();
        stream << it.key() << '=' << value << '\n';
    }
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        qWarning() << "Cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

QString DesktopFile::programEntryText(const QFileInfo &file)
{
    // One multi-argument arg(): a file name holding "%1" or "%2" is not
    // substituted again, as it would be by chained arg() calls.
    const QString name = escapeString(file.completeBaseName());
    return QStringLiteral("[Desktop Entry]\nName=%1\nComment=%2\nExec=%3\nType=Application\nTerminal=false\nHidden=false\n")
        .arg(name, name, execArgument(file.absoluteFilePath()));
}

QString DesktopFile::programEntryPath(const QString &autostartDir, const QFileInfo &file)
{
    const QString name = file.completeBaseName().simplified().replace(QLatin1Char(' '), QLatin1Char('-')).toLower();
    return QStringLiteral("%1/%2.desktop").arg(autostartDir, name);
}
