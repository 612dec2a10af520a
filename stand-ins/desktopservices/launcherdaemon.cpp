// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcherdaemon.h"

#include "desktopentry.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

#include <optional>

LauncherDaemon::LauncherDaemon(const QStringList &applicationDirs, Misbehaviour misbehaviour)
    : StandInService(misbehaviour)
    , m_applicationDirs(applicationDirs)
{
    // Registered here so that handleCall can send QList<LauncherItem> through QVariant::fromValue.
    LauncherItem::registerMetaTypes();
}

QStringList LauncherDaemon::xdgApplicationDirs()
{
    // Relative paths in these variables are invalid and ignored, as the XDG
    // base directory rules say; an unset or empty variable takes the default.
    QStringList dirs;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // If XDG_DATA_HOME is unset, empty or relative, such as "share", isAbsolutePath fails and the
    // home default is used.
    dirs.append(QDir::isAbsolutePath(dataHome) ? dataHome : QDir::homePath() + QStringLiteral("/.local/share"));

    QStringList systemDirs;
    // With XDG_DATA_DIRS="share:/opt/data::" only "/opt/data" survives: the split drops empty
    // entries and the check below drops relative ones.
    const QStringList listed = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : listed) {
        if (QDir::isAbsolutePath(dir))
            systemDirs.append(dir);
    }
    if (systemDirs.isEmpty())
        systemDirs = QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    dirs += systemDirs;
    // Each base folder gets "/applications" appended, e.g. "/usr/share/applications".
    for (QString &dir : dirs)
        dir += QStringLiteral("/applications");
    return dirs;
}

QString LauncherDaemon::serviceName() const
{
    return QStringLiteral("com.deepin.dde.daemon.Launcher");
}

QString LauncherDaemon::objectPath() const
{
    return QStringLiteral("/com/deepin/dde/daemon/Launcher");
}

QString LauncherDaemon::interfaceName() const
{
    return QStringLiteral("com.deepin.dde.daemon.Launcher");
}

QString LauncherDaemon::interfaceXml() const
{
    // Describes what is really sent, also when misbehaving.
    const bool wrong = m_misbehaviour == Misbehaviour::WrongType;
    return QStringLiteral("    <method name=\"GetAllItemInfos\">\n"
                          "      <arg name=\"items\" type=\"%1\" direction=\"out\"/>\n"
                          "    </method>\n")
        .arg(wrong ? QStringLiteral("s") : QStringLiteral("a(ssssxx)"));
}

bool LauncherDaemon::handleCall(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.member() != QLatin1String("GetAllItemInfos"))
        return false;
    if (!checkSignature(message, connection, QString()))
        return true;
    // Scans the folders afresh on every call and replies at once; no reply delay applies here.
    const QList<LauncherItem> list = items();
    // With WrongType the list becomes a string, such as "5 items".
    const QVariant reply = m_misbehaviour == Misbehaviour::WrongType
                               ? QVariant(QStringLiteral("%1 items").arg(list.size()))
                               : QVariant::fromValue(list);
    connection.send(message.createReply(reply));
    return true;
}

QList<LauncherItem> LauncherDaemon::items()
{
    // The first Application entry of an id decides, also when it is hidden:
    // that is how a user's own copy with NoDisplay=true or Hidden=true takes
    // a system application off the menu. Files that are not such entries do
    // not take the id, so a broken copy leaves the next one visible.
    QMap<QString, std::optional<LauncherItem>> byId;
    for (const QString &dir : qAsConst(m_applicationDirs)) {
        const QDir applications(dir);
        if (!applications.exists())
            continue;
        QStringList files;
        // Subfolders are searched too. Sorting means that, when two files of one folder map to the
        // same id, path order picks the winner rather than directory listing order.
        QDirIterator it(applications.absolutePath(), {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();

        for (const QString &path : qAsConst(files)) {
            // The desktop id: the path below the folder, "/" turned into "-".
            QString id = applications.relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // Removes the 8 characters of ".desktop", which the name filter guarantees is the
            // suffix.
            id.chop(int(qstrlen(".desktop")));
            // An id already taken, visible or hidden, by an earlier folder or an earlier path
            // stays with that file.
            if (byId.contains(id))
                continue;

            const DesktopEntry entry(path);
            if (!entry.isValid()) {
                // Unreadable, oversized or groupless files are reported and do not claim the id,
                // so a later folder's copy can still be listed.
                reportOnce(path, entry.errorString());
                continue;
            }
            if (entry.value(QStringLiteral("Type")) != QLatin1String("Application"))
                continue;
            if (entry.boolValue(QStringLiteral("NoDisplay")) || entry.boolValue(QStringLiteral("Hidden"))) {
                // nullopt claims the id without listing it, which keeps later copies off the list.
                byId.insert(id, std::nullopt);
                continue;
            }
            LauncherItem item;
            item.path = path;
            item.id = id;
            // The zh_CN name is preferred. An absent or empty one falls back to plain Name.
            item.name = entry.value(QStringLiteral("Name[zh_CN]"));
            if (item.name.isEmpty())
                item.name = entry.value(QStringLiteral("Name"));
            item.icon = entry.value(QStringLiteral("Icon"));
            item.installTime = QFileInfo(path).lastModified().toSecsSinceEpoch();
            if (item.name.isEmpty()) {
                // With no name in either key the file is reported and the id is still claimed as
                // hidden, so copies of lower precedence do not show.
                reportOnce(path, QStringLiteral("%1 has no Name, not listed").arg(path));
                byId.insert(id, std::nullopt);
                continue;
            }
            byId.insert(id, item);
        }
    }

    QList<LauncherItem> list;
    // QMap iterates in key order, so the list comes out sorted by desktop id, with the hidden
    // placeholders dropped.
    for (const std::optional<LauncherItem> &item : qAsConst(byId)) {
        if (item)
            list.append(*item);
    }
    return list;
}

void LauncherDaemon::reportOnce(const QString &path, const QString &text)
{
    // Keyed by path alone: once a file has been reported, a later and different error for that
    // path stays silent too.
    if (m_reported.contains(path))
        return;
    m_reported.insert(path);
    QTextStream(stderr) << "tidvarn-desktop-standin: " << text << '\n';
}
