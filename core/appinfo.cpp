/*
 * Registers AppInfo and AppInfoList with Qt's meta-type and D-Bus type systems, and defines how
 * one AppInfo is marshalled to a D-Bus structure, a QDataStream and debug output. Every form uses
 * the same field order: path, name, id, icon, value1, value2.
 */
#include "core/appinfo.h"

#include <QDBusMetaType>

void AppInfo::registerMetaTypes()
{
    qRegisterMetaType<AppInfo>("AppInfo");
    qRegisterMetaType<AppInfoList>("AppInfoList");
    qDBusRegisterMetaType<AppInfo>();
    qDBusRegisterMetaType<AppInfoList>();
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
    // The saver restores the stream's spacing setting when it goes out of scope, so nospace()
    // below does not leak to the caller.
    QDebugStateSaver saver(debug);
    debug.nospace() << "AppInfo(" << info.path << ", " << info.name << ", " << info.id << ", " << info.icon << ", "
                    << info.value1 << ", " << info.value2 << ')';
    return debug;
}
