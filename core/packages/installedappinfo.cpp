// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/installedappinfo.h"

#include "core/autostart/desktopfile.h"
#include "core/system/logging.h"

#include <QDBusMessage>
#include <QDBusMetaType>

void InstalledAppInfo::registerMetaTypes()
{
    qRegisterMetaType<InstalledAppInfo>("InstalledAppInfo");
    qRegisterMetaType<InstalledAppInfoList>("InstalledAppInfoList");
    qDBusRegisterMetaType<InstalledAppInfo>();
    qDBusRegisterMetaType<InstalledAppInfoList>();
}

InstalledAppInfoList InstalledAppInfo::listFromReply(const QDBusMessage &reply)
{
    // The signature is checked before anything is read: the demarshaller
    // trusts the reader to ask for the types the message holds.
    static const QString signature = QStringLiteral("a") + QLatin1String(dbusSignature);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    if (reply.signature() != signature || reply.arguments().size() != 1) {
        qCWarning(lcDBus).noquote() << "App store daemon answered" << reply.signature() << "instead of" << signature;
        return {};
    }
    return qdbus_cast<InstalledAppInfoList>(reply.arguments().constFirst());
}

InstalledAppInfo &InstalledAppInfo::loadDesktopInfo()
{
    if (!displayName.isEmpty() || !iconName.isEmpty())
        return *this;
    if (desktopFile.isEmpty()) {
        displayName = name;
        iconName = id;
        return *this;
    }
    // The path comes from the daemon: read it the safe way, as an entry of
    // our own autostart folder would be.
    const DesktopFile desktop(desktopFile);
    displayName = desktop.getName();
    iconName = desktop.getIcon();
    return *this;
}

QDBusArgument &operator<<(QDBusArgument &argument, const InstalledAppInfo &info)
{
    argument.beginStructure();
    argument << info.id << info.name << info.extra << info.desktopFile << info.value1 << info.value2 << info.flag
             << info.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, InstalledAppInfo &info)
{
    argument.beginStructure();
    argument >> info.id >> info.name >> info.extra >> info.desktopFile >> info.value1 >> info.value2 >> info.flag
        >> info.properties;
    argument.endStructure();
    info.displayName.clear();
    info.iconName.clear();
    return argument;
}
