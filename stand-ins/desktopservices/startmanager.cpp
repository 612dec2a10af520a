// SPDX-License-Identifier: GPL-3.0-or-later
#include "startmanager.h"

#include "desktopentry.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

StartManager::StartManager(const QDBusConnection &bus, const QString &autostartDir, Misbehaviour misbehaviour)
    : StandInService(misbehaviour)
    , m_bus(bus)
    , m_dir(QDir::cleanPath(QDir(autostartDir).absolutePath()))
{
    // A service that never answers sends nothing either.
    if (m_misbehaviour == Misbehaviour::Hang)
        return;
    rewatch();
    m_entries = readEntries();
    rewatch();
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this]() { rescan(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this]() { rescan(); });
}

QString StartManager::userAutostartDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart");
}

QString StartManager::serviceName() const
{
    return QStringLiteral("com.deepin.SessionManager");
}

QString StartManager::objectPath() const
{
    return QStringLiteral("/com/deepin/StartManager");
}

QString StartManager::interfaceName() const
{
    return QStringLiteral("com.deepin.StartManager");
}

QString StartManager::interfaceXml() const
{
    // Describes what is really sent, also when misbehaving.
    const bool wrongType = m_misbehaviour == Misbehaviour::WrongType;
    const QString signalArguments = wrongType ? QStringLiteral("      <arg name=\"status\" type=\"i\"/>\n")
                                              : QStringLiteral("      <arg name=\"status\" type=\"s\"/>\n"
                                                               "      <arg name=\"name\" type=\"s\"/>\n");
    return QStringLiteral("    <method name=\"EmitAutostartChanged\">\n"
                          "      <arg name=\"status\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
                          "    </method>\n"
                          "    <method name=\"IsAutostart\">\n"
                          "      <arg name=\"desktopFile\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"autostart\" type=\"%1\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <signal name=\"AutostartChanged\">\n"
                          "%2"
                          "    </signal>\n")
        .arg(wrongType ? QStringLiteral("s") : QStringLiteral("b"), signalArguments);
}

bool StartManager::handleCall(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    if (member == QLatin1String("EmitAutostartChanged")) {
        if (!checkSignature(message, connection, QStringLiteral("ss")))
            return true;
        const QList<QVariant> arguments = message.arguments();
        // The signal goes out before the reply, so that a caller that waits
        // for the reply can count on it having been sent.
        emitChanged(arguments.at(0).toString(), arguments.at(1).toString());
        connection.send(message.createReply());
    } else if (member == QLatin1String("IsAutostart")) {
        if (!checkSignature(message, connection, QStringLiteral("s")))
            return true;
        const bool autostart = isAutostart(message.arguments().at(0).toString());
        const QVariant reply = m_misbehaviour == Misbehaviour::WrongType
                                   ? QVariant(autostart ? QStringLiteral("true") : QStringLiteral("false"))
                                   : QVariant(autostart);
        connection.send(message.createReply(reply));
    } else {
        return false;
    }
    return true;
}

QMap<QString, StartManager::EntryState> StartManager::readEntries() const
{
    QMap<QString, EntryState> entries;
    const QFileInfoList infos = QDir(m_dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                          | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos) {
        EntryState state;
        state.modified = info.lastModified().toMSecsSinceEpoch();
        state.size = info.size();
        entries.insert(info.absoluteFilePath(), state);
    }
    return entries;
}

// Watches the folder and each of its files (a folder watch does not see a
// file rewritten in place), or, while the folder is missing, its nearest
// existing parent, so that we see it appear.
void StartManager::rewatch()
{
    QStringList wanted;
    if (QFileInfo(m_dir).isDir()) {
        wanted.append(m_dir);
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            wanted.append(it.key());
    } else {
        QString parent = m_dir;
        do {
            parent = QFileInfo(parent).absolutePath();
        } while (!QFileInfo(parent).isDir() && parent != QLatin1String("/"));
        wanted.append(parent);
    }

    const QStringList watched = m_watcher.files() + m_watcher.directories();
    QStringList stale;
    for (const QString &path : watched) {
        if (!wanted.contains(path))
            stale.append(path);
    }
    if (!stale.isEmpty())
        m_watcher.removePaths(stale);
    QStringList fresh;
    for (const QString &path : qAsConst(wanted)) {
        if (!watched.contains(path))
            fresh.append(path);
    }
    // A file gone since we listed it just cannot be watched; the folder
    // watch reports its removal.
    if (!fresh.isEmpty())
        m_watcher.addPaths(fresh);
}

// The watches are in place before each read, so a change right after the
// read brings another event; a change between the read and a new watch is
// caught by reading again until nothing moves (a folder that never rests
// gets its next round from the next event).
void StartManager::rescan()
{
    for (int round = 0; round < 10; ++round) {
        rewatch();
        const QMap<QString, EntryState> entries = readEntries();
        if (entries == m_entries)
            return;
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            if (!entries.contains(it.key()))
                emitChanged(QStringLiteral("deleted"), it.key());
        }
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const auto old = m_entries.constFind(it.key());
            if (old == m_entries.cend())
                emitChanged(QStringLiteral("added"), it.key());
            else if (!(old.value() == it.value()))
                emitChanged(QStringLiteral("modified"), it.key());
        }
        m_entries = entries;
    }
    rewatch();
}

void StartManager::emitChanged(const QString &status, const QString &name)
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), interfaceName(), QStringLiteral("AutostartChanged"));
    if (m_misbehaviour == Misbehaviour::WrongType) {
        signal << int(status == QLatin1String("added") ? 0 : status == QLatin1String("deleted") ? 1 : 2);
    } else {
        signal << status << name;
    }
    m_bus.send(signal);
    std::printf("AutostartChanged %s %s\n", status.toUtf8().constData(), name.toUtf8().constData());
    std::fflush(stdout);
}

// Whether the named entry (a path or a file name; only the file name counts)
// is in the user's autostart folder and switched on.
bool StartManager::isAutostart(const QString &desktopFile) const
{
    const QString name = QFileInfo(desktopFile).fileName();
    if (name.isEmpty())
        return false;
    const QString path = m_dir + QLatin1Char('/') + name;
    if (!QFileInfo(path).isFile())
        return false;
    const DesktopEntry entry(path);
    return entry.isValid() && !entry.boolValue(QStringLiteral("Hidden"))
           && entry.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}
