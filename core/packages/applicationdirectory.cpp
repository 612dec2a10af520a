// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/applicationdirectory.h"

#include "core/autostart/desktopfile.h"
#include "core/system/logging.h"
#include "core/system/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTextCodec>

#include <algorithm>

#include <sys/stat.h>

namespace {

const QString mainGroup = QStringLiteral("Desktop Entry");
// Deeper trees are not menus; the bound also stops a loop of links.
constexpr int maxFolderDepth = 8;

QStringList envList(const char *name, const QString &fallback)
{
    QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        value = fallback;
    return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

bool isPlainText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0;
}

bool isShown(const DesktopFile::Group &group, const QStringList &desktops)
{
    // Only the exact value "true" counts, as in the session's own reader.
    auto isTrue = [&](const char *key) { return group.value(QLatin1String(key)).toString() == QLatin1String("true"); };
    if (group.value(QStringLiteral("Type")).toString() != QLatin1String("Application"))
        return false;
    if (isTrue("NoDisplay") || isTrue("Hidden"))
        return false;
    return DesktopFile::groupAppliesTo(group, desktops);
}

QString localized(const DesktopFile::Group &group, const QString &key, const QString &language)
{
    const QStringList keys = ApplicationDirectory::localeKeys(key, language);
    for (const QString &name : keys) {
        const QString value = group.value(name).toString();
        if (!value.isEmpty())
            return DesktopFile::unescapeString(value);
    }
    return QString();
}

// What the file at path says for the id: false when it cannot be read or
// is not an entry at all, so that a folder further down may give the id.
bool readEntry(const QString &path, const QString &language, const QStringList &desktops, bool *shown,
               ApplicationEntry *entry)
{
    QByteArray bytes;
    if (!SafeFile::readRegular(path, &bytes))
        return false;
    if (!isPlainText(bytes)) {
        qCWarning(lcUninstall).noquote() << QStringLiteral("Skipping %1: it is not UTF-8 text").arg(path);
        return false;
    }
    const DesktopFile::Group group = DesktopFile::parseGroup(bytes, mainGroup);
    if (group.isEmpty()) {
        qCWarning(lcUninstall).noquote() << QStringLiteral("Skipping %1: it has no [%2] group").arg(path, mainGroup);
        return false;
    }
    entry->path = path;
    entry->name = localized(group, QStringLiteral("Name"), language);
    entry->comment = localized(group, QStringLiteral("Comment"), language);
    entry->iconName = ApplicationDirectory::safeIconName(
        DesktopFile::unescapeString(group.value(QStringLiteral("Icon")).toString()));
    entry->exec = DesktopFile::unescapeString(group.value(QStringLiteral("Exec")).toString());
    // An entry without a name is invalid and shown by no menu.
    *shown = isShown(group, desktops) && !entry->name.isEmpty();
    return true;
}

// Every "*.desktop" below folder, by id; ids already known are not read.
void collect(const QString &folder, const QString &prefix, int depth, const QString &language,
             const QStringList &desktops, QSet<QString> *decided, QSet<QString> *visitedFolders,
             ApplicationEntryList *entries)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || depth > maxFolderDepth || visitedFolders->contains(canonical))
        return;
    visitedFolders->insert(canonical);
    const QFileInfoList children = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &child : children) {
        if (child.isDir()) {
            collect(child.filePath(), prefix + child.fileName() + QLatin1Char('-'), depth + 1, language, desktops,
                    decided, visitedFolders, entries);
            continue;
        }
        if (!child.fileName().endsWith(QLatin1String(".desktop")))
            continue;
        const QString id = prefix + child.fileName();
        if (decided->contains(id))
            continue;
        ApplicationEntry entry;
        bool shown = false;
        if (!readEntry(child.filePath(), language, desktops, &shown, &entry))
            continue;
        decided->insert(id);
        if (shown) {
            entry.id = id;
            entries->append(entry);
        }
    }
}

} // namespace

QStringList ApplicationDirectory::applicationFolders()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QFileInfo(dataHome).isAbsolute())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QStringList folders{dataHome + QStringLiteral("/applications")};
    const QStringList dataDirs = envList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &dir : dataDirs) {
        // Relative entries are invalid by the XDG rules (and would depend on
        // the working folder).
        if (QFileInfo(dir).isAbsolute())
            folders.append(dir + QStringLiteral("/applications"));
    }
    folders.removeDuplicates();
    return folders;
}

QStringList ApplicationDirectory::currentDesktops()
{
    return envList("XDG_CURRENT_DESKTOP", QString());
}

QString ApplicationDirectory::uiLanguage()
{
    //: The locale of this translation's language, used to pick the
    //: applications' localized names ("en" for English).
    return QCoreApplication::translate("ApplicationDirectory", "zh_CN");
}

ApplicationEntryList ApplicationDirectory::visibleEntries(const QString &language, const QStringList &folders,
                                                          const QStringList &desktops)
{
    ApplicationEntryList entries;
    QSet<QString> decided;
    for (const QString &folder : folders) {
        // Links between folders are followed, but each real folder is read
        // once per data folder, so a link loop ends.
        QSet<QString> visitedFolders;
        collect(folder, QString(), 0, language, desktops, &decided, &visitedFolders, &entries);
    }
    std::sort(entries.begin(), entries.end(),
              [](const ApplicationEntry &a, const ApplicationEntry &b) { return a.id < b.id; });
    return entries;
}

QStringList ApplicationDirectory::localeKeys(const QString &key, const QString &language)
{
    // "de_DE.UTF-8@euro": the encoding plays no part in the lookup.
    QString name = language;
    QString modifier;
    const int at = name.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        modifier = name.mid(at);
        name.truncate(at);
    }
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const QString lang = name.section(QLatin1Char('_'), 0, 0);
    const bool hasCountry = name.contains(QLatin1Char('_'));

    QStringList locales;
    if (hasCountry && !modifier.isEmpty())
        locales << name + modifier;
    if (hasCountry)
        locales << name;
    if (!modifier.isEmpty())
        locales << lang + modifier;
    locales << lang;

    QStringList keys;
    for (const QString &locale : qAsConst(locales)) {
        if (!locale.isEmpty() && locale != QLatin1String("C") && locale != QLatin1String("POSIX"))
            keys << QStringLiteral("%1[%2]").arg(key, locale);
    }
    keys << key;
    keys.removeDuplicates();
    return keys;
}

QString ApplicationDirectory::safeIconName(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        return QString();
    if (!value.contains(QLatin1Char('/')))
        return value;
    // A path only when it names a regular file plainly: no "..", no
    // relative lookup in the theme folders.
    if (!QDir::isAbsolutePath(value) || QDir::cleanPath(value) != value)
        return QString();
    struct stat st {
    };
    if (::stat(QFile::encodeName(value).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    return value;
}
