// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcheritem.h"

#include <QDBusMetaType>

void LauncherItem::registerMetaTypes()
{
    // Both are registered so that a QList<LauncherItem> reply can be marshalled.
    qDBusRegisterMetaType<LauncherItem>();
    qDBusRegisterMetaType<QList<LauncherItem>>();
}

QDBusArgument &operator<<(QDBusArgument &argument, const LauncherItem &item)
{
    argument.beginStructure();
    // This order produces "(ssssxx)": four strings, with path before name, then two 64-bit
    // integers. operator>> reads in the same order.
    argument << item.path << item.name << item.id << item.icon << item.installTime << item.categoryId;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, LauncherItem &item)
{
    argument.beginStructure();
    argument >> item.path >> item.name >> item.id >> item.icon >> item.installTime >> item.categoryId;
    argument.endStructure();
    return argument;
}
