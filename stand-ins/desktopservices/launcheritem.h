// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

// One application as the launcher daemon sends it: "(ssssxx)". Our own
// marshalling, independent of the client's, so that tests of the client meet
// the wire format and not a copy of the client's idea of it.
struct LauncherItem {
    QString path;           // absolute path of the desktop entry file
    QString name;           // display name
    QString id;             // desktop id without ".desktop"
    QString icon;           // theme name or file path, as the entry gives it
    qint64 installTime = 0; // the entry's modification time, seconds since 1970
    qint64 categoryId = 0;  // we keep no categories

    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(LauncherItem)
Q_DECLARE_METATYPE(QList<LauncherItem>)

QDBusArgument &operator<<(QDBusArgument &argument, const LauncherItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, LauncherItem &item);
