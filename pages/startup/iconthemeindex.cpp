// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/startup/iconthemeindex.h"

#include "core/autostart/desktopfile.h"
#include "core/system/safefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

const QStringList extensions{QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")};
constexpr int preferredSize = 64;
constexpr qint64 recheckMs = 1000;
// Inherits chains are short; a loop or a long chain stops here.
constexpr int maxThemes = 8;
constexpr qint64 maxIndexThemeBytes = 256 * 1024;

qint64 modified(const QString &dir)
{
    struct stat st;
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The names in a folder, split into folders and the rest. Links are
// looked at (icon themes link sizes and icons to each other); nothing is
// opened but the folder.
void listFolder(const QString &dir, QStringList *dirs, QStringList *files)
{
    DIR *stream = ::opendir(QFile::encodeName(dir).constData());
    if (!stream)
        return;
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = ::stat(QFile::encodeName(dir + QLatin1Char('/') + name).constData(), &st) == 0
                    && S_ISDIR(st.st_mode);
        }
        (isDir ? dirs : files)->append(name);
    }
    ::closedir(stream);
}

// How well a theme folder's icons fit: lower is better. "48x48", "48",
// "48x48@2x" and "scalable" name sizes; symbolic icons are single-colour
// shapes, taken last.
int rank(const QString &relative)
{
    static const QRegularExpression sizeName(QStringLiteral("^(\\d+)(?:x\\d+)?(?:@(\\d+)x?)?$"));
    if (relative.contains(QLatin1String("symbolic")))
        return 40000;
    for (const QString &part : relative.split(QLatin1Char('/'))) {
        if (part == QLatin1String("scalable"))
            return 10000;
        const QRegularExpressionMatch match = sizeName.match(part);
        if (match.hasMatch()) {
            const int scale = match.captured(2).isEmpty() ? 1 : qBound(1, match.captured(2).toInt(), 8);
            const int size = qMin(match.captured(1).toInt(), 8192) * scale;
            return size >= preferredSize ? size - preferredSize : 20000 + preferredSize - size;
        }
    }
    return 30000;
}

QString withoutExtension(const QString &file)
{
    for (const QString &extension : extensions) {
        if (file.endsWith(extension))
            return file.left(file.size() - extension.size());
    }
    return QString();
}

// One theme (or the pixmaps folders) across every root: for each icon
// name its files, best first, and the folders whose change makes it stale.
struct ThemeIndex {
    qint64 checkedMs = -1;
    quint64 checkedGeneration = 0;
    QStringList roots;
    QVector<QPair<QString, qint64>> folders;
    // The folders that hold icons, best first, and for each icon name where
    // its files are: a folder's place in that list, shifted left by two,
    // with the extension's place in the low bits. Paths are made only for
    // the names looked up, so a large theme costs little memory.
    QStringList iconFolders;
    QHash<QString, QVector<quint32>> files;
    QStringList inherits;

    bool stale(const QStringList &currentRoots) const
    {
        return roots != currentRoots
               || std::any_of(folders.cbegin(), folders.cend(), [](const QPair<QString, qint64> &folder) {
                      return modified(folder.first) != folder.second;
                  });
    }
};

struct Candidate {
    QString dir;
    QStringList files;
    int rank;
};

QStringList readInherits(const QString &themeDir)
{
    QByteArray bytes;
    if (!SafeFile::readRegular(themeDir + QStringLiteral("/index.theme"), &bytes, maxIndexThemeBytes))
        return {};
    const QString value
        = DesktopFile::parseGroup(bytes, QStringLiteral("Icon Theme")).value(QStringLiteral("Inherits")).toString();
    QStringList themes;
    for (const QString &theme : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!theme.trimmed().isEmpty() && !theme.contains(QLatin1Char('/')))
            themes.append(theme.trimmed());
    }
    return themes;
}

// theme empty: the pixmaps folders, flat.
ThemeIndex buildIndex(const QString &theme, const QStringList &roots)
{
    ThemeIndex index;
    index.roots = roots;
    QVector<Candidate> candidates;
    auto addFolder = [&](const QString &dir, int folderRank) {
        index.folders.append({dir, modified(dir)});
        Candidate candidate{dir, {}, folderRank};
        QStringList dirs;
        listFolder(dir, &dirs, &candidate.files);
        candidates.append(candidate);
        return dirs;
    };
    if (theme.isEmpty()) {
        for (const QString &root : roots)
            addFolder(root, 0);
    } else {
        for (const QString &root : roots) {
            const QString themeDir = root + QLatin1Char('/') + theme;
            // Watched also while missing: a theme installed later counts.
            if (modified(themeDir) < 0) {
                index.folders.append({themeDir, -1});
                continue;
            }
            if (index.inherits.isEmpty())
                index.inherits = readInherits(themeDir);
            const QStringList level1 = addFolder(themeDir, 50000);
            for (const QString &first : level1) {
                const QStringList level2 = addFolder(themeDir + QLatin1Char('/') + first, rank(first));
                for (const QString &second : level2) {
                    const QString relative = first + QLatin1Char('/') + second;
                    addFolder(themeDir + QLatin1Char('/') + relative, rank(relative));
                }
            }
        }
    }
    // Stable: of folders that fit as well, the more important root first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.rank < b.rank; });
    for (const Candidate &candidate : qAsConst(candidates)) {
        bool holdsIcons = false;
        const quint32 folder = quint32(index.iconFolders.size());
        for (const QString &file : candidate.files) {
            for (int extension = 0; extension < extensions.size(); ++extension) {
                if (file.endsWith(extensions.at(extension)) && file.size() > extensions.at(extension).size()) {
                    index.files[file.left(file.size() - extensions.at(extension).size())].append(folder << 2
                                                                                                 | quint32(extension));
                    holdsIcons = true;
                }
            }
        }
        if (holdsIcons)
            index.iconFolders.append(candidate.dir);
    }
    index.files.squeeze();
    return index;
}

QMutex indexMutex;
QHash<QString, ThemeIndex> indexes;
QElapsedTimer indexClock;
// Counts refresh() calls: an index checked under an older count is looked
// at again on its next use.
quint64 generation = 0;

const ThemeIndex &indexOf(const QString &theme)
{
    ThemeIndex &index = indexes[theme];
    const qint64 now = indexClock.elapsed();
    if (index.checkedMs >= 0 && index.checkedGeneration == generation && now - index.checkedMs < recheckMs)
        return index;
    const QStringList roots = theme.isEmpty() ? IconThemeIndex::pixmapFolders() : IconThemeIndex::themeRoots();
    if (index.checkedMs < 0 || index.stale(roots))
        index = buildIndex(theme, roots);
    index.checkedMs = now;
    index.checkedGeneration = generation;
    return index;
}

QStringList split(const QString &paths)
{
    QStringList result;
    for (const QString &path : paths.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(path))
            result.append(QDir::cleanPath(path));
    }
    return result;
}

QString dataHome()
{
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    return QDir::isAbsolutePath(home) ? QDir::cleanPath(home) : QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList dataDirs()
{
    const QStringList dirs = split(qEnvironmentVariable("XDG_DATA_DIRS"));
    return dirs.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")} : dirs;
}

// The themes looked in, in order: the theme, those it inherits, hicolor,
// then the pixmaps folders (""). Called with the mutex held.
QStringList themeChain(const QString &theme)
{
    if (!indexClock.isValid())
        indexClock.start();
    QStringList themes;
    QStringList pending{theme};
    while (!pending.isEmpty() && themes.size() < maxThemes) {
        const QString next = pending.takeFirst();
        if (next.isEmpty() || next.contains(QLatin1Char('/')) || themes.contains(next))
            continue;
        themes.append(next);
        pending = indexOf(next).inherits + pending;
    }
    if (!themes.contains(QLatin1String("hicolor")))
        themes.append(QStringLiteral("hicolor"));
    themes.append(QString());
    return themes;
}

} // namespace

QStringList IconThemeIndex::themeRoots()
{
    QStringList roots{QDir::homePath() + QStringLiteral("/.icons"), dataHome() + QStringLiteral("/icons")};
    for (const QString &dir : dataDirs())
        roots.append(dir + QStringLiteral("/icons"));
    roots.removeDuplicates();
    return roots;
}

QStringList IconThemeIndex::pixmapFolders()
{
    QStringList folders;
    for (const QString &dir : dataDirs())
        folders.append(dir + QStringLiteral("/pixmaps"));
    folders.removeDuplicates();
    return folders;
}

void IconThemeIndex::refresh(const QString &theme)
{
    QMutexLocker locker(&indexMutex);
    ++generation;
    for (const QString &each : themeChain(theme))
        indexOf(each);
}

QStringList IconThemeIndex::files(const QString &name, const QString &theme)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    // "name.png" is an old way to name a pixmap; the theme has it as "name".
    const QString stripped = withoutExtension(name);
    const QString key = stripped.isEmpty() ? name : stripped;

    QMutexLocker locker(&indexMutex);
    const QStringList themes = themeChain(theme);
    QStringList found;
    for (const QString &each : qAsConst(themes)) {
        const ThemeIndex &index = indexOf(each);
        const QVector<quint32> places = index.files.value(key);
        for (const quint32 place : places)
            found.append(index.iconFolders.at(int(place >> 2)) + QLatin1Char('/') + key
                         + extensions.at(int(place & 3)));
    }
    return found;
}
