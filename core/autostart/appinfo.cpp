// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/autostart/appinfo.h"

#include <QDBusMessage>
#include <QDBusMetaType>

void AppInfo::registerMetaTypes()
{
    qRegisterMetaType<AppInfo>("AppInfo");
    qRegisterMetaType<AppInfoList>("AppInfoList");
    qDBusRegisterMetaType<AppInfo>();
    qDBusRegisterMetaType<AppInfoList>();
}

AppInfoList AppInfo::listFromReply(const QDBusMessage &reply)
{
    // Anything but a list of items counts as an empty list; the signature is
    // checked before anything is read, since the demarshaller trusts the
    // reader to ask for the types the message holds.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a(ssssxx)")
        || reply.arguments().size() != 1)
        return {};
    return qdbus_cast<AppInfoList>(reply.arguments().constFirst());
}

QDBusArgument &operator<<(QDBusArgument &argument, const AppInfo &info)
{
    argument.beginStructure();
    argument << info.path << info.name << info.id << info.icon << info.value1 << info.value2;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AppInfo &info)
{
    argument.beginStructure();
    argument >> info.path >> info.name >> info.id >> info.icon >> info.value1 >> info.value2;
    argument.endStructure();
    return argument;
}

QDataStream &operator<<(QDataStream &stream, const AppInfo &info)
{
    return stream << info.path << info.name << info.id << info.icon << info.value1 << info.value2;
}

QDataStream &operator>>(QDataStream &stream, AppInfo &info)
{
    return stream >> info.path >> info.name >> info.id >> info.icon >> info.value1 >> info.value2;
}

QDebug operator<<(QDebug debug, const AppInfo &info)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "AppInfo(" << info.path << ", " << info.name << ", " << info.id << ", " << info.icon << ", "
                    << info.value1 << ", " << info.value2 << ')';
    return debug;
}
