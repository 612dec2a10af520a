// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusArgument>
#include <QDataStream>
#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

class QDBusMessage;

// One application as the launcher daemon lists it: "(ssssxx)" on the bus.
struct AppInfo {
    QString path; // the desktop entry file
    QString name;
    QString id;
    QString icon;
    qint64 value1 = 0;
    qint64 value2 = 0;

    static void registerMetaTypes();

    // The items of a reply to "GetAllItemInfos"; empty for an error or a
    // reply of any other signature. Needs the types registered.
    static QList<AppInfo> listFromReply(const QDBusMessage &reply);
};

using AppInfoList = QList<AppInfo>;

Q_DECLARE_METATYPE(AppInfo)
Q_DECLARE_METATYPE(AppInfoList)

QDBusArgument &operator<<(QDBusArgument &argument, const AppInfo &info);
const QDBusArgument &operator>>(const QDBusArgument &argument, AppInfo &info);
QDataStream &operator<<(QDataStream &stream, const AppInfo &info);
QDataStream &operator>>(QDataStream &stream, AppInfo &info);
QDebug operator<<(QDebug debug, const AppInfo &info);
