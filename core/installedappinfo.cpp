/*
 * Converts installed-app records between D-Bus and Qt. It registers the type with both meta-type
 * systems and reads a reply that holds an array of the structure, after checking the reply's
 * signature. It also fills in a display name and an icon name from the app's desktop file on
 * demand. Reading a record clears those two names, so loadDesktopInfo is called after a record
 * arrives to fill them.
 */
#include "core/installedappinfo.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDebug>
#include <QSettings>

// Must run before any reply is read with listFromReply and before a record crosses a queued
// connection.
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
    // An error reply, or any message that is not a reply, yields an empty list without a warning.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    if (reply.signature() != signature || reply.arguments().size() != 1) {
        qWarning().noquote() << "App store daemon answered" << reply.signature() << "instead of" << signature;
        return {};
    }
    return qdbus_cast<InstalledAppInfoList>(reply.arguments().constFirst());
}

namespace {

// QSettings reads "a, b" as a list; a desktop name with a comma is still one
// name.
QString textValue(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

InstalledAppInfo &InstalledAppInfo::loadDesktopInfo()
{
    // Either name already set means the record was loaded, so a second call reads nothing.
    if (!displayName.isEmpty() || !iconName.isEmpty())
        return *this;
    // With no desktop file, name serves as displayName and id as iconName.
    if (desktopFile.isEmpty()) {
        displayName = name;
        iconName = id;
        return *this;
    }
    QSettings desktop(desktopFile, QSettings::IniFormat);
    desktop.setIniCodec("UTF-8");
    // The zh_CN localized name is preferred; the plain Name is the fallback when it is missing or
    // empty.
    displayName = textValue(desktop, QStringLiteral("Desktop Entry/Name[zh_CN]"));
    if (displayName.isEmpty())
        displayName = textValue(desktop, QStringLiteral("Desktop Entry/Name"));
    iconName = textValue(desktop, QStringLiteral("Desktop Entry/Icon"));
    return *this;
}

QDBusArgument &operator<<(QDBusArgument &argument, const InstalledAppInfo &info)
{
    argument.beginStructure();
    // The field order must match operator>> and dbusSignature.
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
    // Cleared so that loadDesktopInfo reads them again for the record just received.
    info.displayName.clear();
    info.iconName.clear();
    return argument;
}
