// SPDX-License-Identifier: GPL-3.0-or-later
#include "installedapp.h"

#include <QDBusMetaType>

void InstalledApp::registerMetaTypes()
{
    // Registering both lets QtDBus marshal a single struct and an array of them through the
    // operators below.
    qDBusRegisterMetaType<InstalledApp>();
    qDBusRegisterMetaType<QList<InstalledApp>>();
}

QDBusArgument &operator<<(QDBusArgument &argument, const InstalledApp &app)
{
    argument.beginStructure();
    // This order produces "(ssssxxba{ss})": four strings, two 64-bit integers, a boolean, then a
    // string-to-string map. operator>> must read in the same order.
    argument << app.id << app.name << app.extra << app.desktopFile << app.value1 << app.value2 << app.flag
             << app.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, InstalledApp &app)
{
    argument.beginStructure();
    argument >> app.id >> app.name >> app.extra >> app.desktopFile >> app.value1 >> app.value2 >> app.flag
        >> app.properties;
    argument.endStructure();
    return argument;
}
