// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// One application as the app store daemon sends it: "(ssssxxba{ss})". Our
// own marshalling, independent of the client's, so that tests of the client
// meet the wire format and not a copy of the client's idea of it.
struct InstalledApp {
    QString id;
    QString name;
    QString extra;
    QString desktopFile;
    qint64 value1 = 0;
    qint64 value2 = 0;
    bool flag = false;
    QMap<QString, QString> properties;

    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(InstalledApp)
Q_DECLARE_METATYPE(QList<InstalledApp>)

QDBusArgument &operator<<(QDBusArgument &argument, const InstalledApp &app);
const QDBusArgument &operator>>(const QDBusArgument &argument, InstalledApp &app);
