// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcheritem.h"
#include "standinservice.h"

#include <QList>
#include <QSet>
#include <QStringList>

// Stands in for the launcher daemon: lists the applications whose desktop
// entries lie in the given applications folders, read afresh on every call
// so that what is installed meanwhile shows up.
class LauncherDaemon : public StandInService
{
public:
    // applicationDirs in order of precedence: of two entries with the same
    // desktop id, the one in the earlier folder counts.
    LauncherDaemon(const QStringList &applicationDirs, Misbehaviour misbehaviour);

    // The applications/ folders of the user's data folder, then of the
    // system's: XDG_DATA_HOME (default ~/.local/share), then XDG_DATA_DIRS
    // (default /usr/local/share:/usr/share).
    static QStringList xdgApplicationDirs();

    QString serviceName() const override;
    QString objectPath() const override;
    QString interfaceName() const override;

    // The visible applications, by desktop id.
    QList<LauncherItem> items();

protected:
    QString interfaceXml() const override;
    bool handleCall(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void reportOnce(const QString &path, const QString &text);

    QStringList m_applicationDirs;
    // Files already named on stderr, so that each call does not repeat them.
    QSet<QString> m_reported;
};
