// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

class QDBusMessage;

// One application as the app store daemon lists it: "(ssssxxba{ss})" on the
// bus. displayName and iconName are ours, filled from the desktop file.
struct InstalledAppInfo {
    QString id;
    QString name;
    QString extra;
    QString desktopFile;
    qint64 value1 = 0;
    qint64 value2 = 0;
    bool flag = false;
    QMap<QString, QString> properties;
    QString displayName;
    QString iconName;

    static constexpr const char *dbusSignature = "(ssssxxba{ss})";

    // Registers the record and its list with the meta-type system and Qt D-Bus.
    static void registerMetaTypes();

    // The list in a reply to "ListInstalled", in the daemon's order; empty
    // for an error or a reply of any other signature. Needs the types
    // registered.
    static QList<InstalledAppInfo> listFromReply(const QDBusMessage &reply);

    // Fills displayName and iconName from the desktop file, once.
    InstalledAppInfo &loadDesktopInfo();

    bool operator==(const InstalledAppInfo &other) const { return id == other.id; }
};

using InstalledAppInfoList = QList<InstalledAppInfo>;

Q_DECLARE_METATYPE(InstalledAppInfo)
Q_DECLARE_METATYPE(InstalledAppInfoList)

QDBusArgument &operator<<(QDBusArgument &argument, const InstalledAppInfo &info);
const QDBusArgument &operator>>(const QDBusArgument &argument, InstalledAppInfo &info);
