// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "standinservice.h"

#include <QDBusConnection>
#include <QFileSystemWatcher>
#include <QMap>
#include <QString>

// Stands in for the start manager: sends AutostartChanged("added" |
// "deleted" | "modified", file path) when an entry of the user's autostart
// folder comes, goes or changes, and on request through
// EmitAutostartChanged. It only watches: a missing folder is not created,
// its nearest existing parent is watched until it appears.
class StartManager : public StandInService
{
public:
    StartManager(const QDBusConnection &bus, const QString &autostartDir, Misbehaviour misbehaviour);

    // $XDG_CONFIG_HOME/autostart, by default ~/.config/autostart: where the
    // client looks too.
    static QString userAutostartDir();

    QString serviceName() const override;
    QString objectPath() const override;
    QString interfaceName() const override;

protected:
    QString interfaceXml() const override;
    bool handleCall(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    struct EntryState {
        qint64 modified = 0; // ms since 1970
        qint64 size = 0;
        bool operator==(const EntryState &other) const { return modified == other.modified && size == other.size; }
    };

    QMap<QString, EntryState> readEntries() const;
    void rewatch();
    void rescan();
    void emitChanged(const QString &status, const QString &name);
    bool isAutostart(const QString &desktopFile) const;

    QDBusConnection m_bus;
    QString m_dir;
    QFileSystemWatcher m_watcher;
    QMap<QString, EntryState> m_entries; // by absolute path
};
