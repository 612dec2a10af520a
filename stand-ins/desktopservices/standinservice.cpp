// SPDX-License-Identifier: GPL-3.0-or-later
#include "standinservice.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QMetaObject>
#include <QStringList>

StandInService::StandInService(Misbehaviour misbehaviour)
    : m_misbehaviour(misbehaviour)
{
}

bool StandInService::publish(QDBusConnection bus, QString *error)
{
    // The object is exported before the name is owned, and unregistered again if the name cannot
    // be had, so a failed publish leaves neither registered.
    if (!bus.registerVirtualObject(objectPath(), this, QDBusConnection::SingleNode)) {
        *error = QStringLiteral("cannot export %1").arg(objectPath());
        return false;
    }
    if (!bus.registerService(serviceName())) {
        *error = QStringLiteral("cannot own %1: %2").arg(serviceName(), bus.lastError().message());
        bus.unregisterObject(objectPath());
        return false;
    }
    return true;
}

QString StandInService::introspect(const QString &path) const
{
    // Only the exact object path gets an interface description; any other path gets an empty
    // string.
    if (path != objectPath())
        return QString();
    return QStringLiteral("  <interface name=\"%1\">\n%2  </interface>\n").arg(interfaceName(), interfaceXml());
}

bool StandInService::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Returning true claims every message, so Qt sends no error either, and callers wait until
    // their own timeout.
    if (m_misbehaviour == Misbehaviour::Hang)
        return true; // taken, and never answered
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Introspection and the other standard interfaces are Qt's to answer,
    // also when a caller leaves the interface out.
    if (message.interface().isEmpty()) {
        // A call without an interface that names one of these members is left to Qt. Any other
        // member without an interface falls through to handleCall.
        static const QStringList standardMembers{QStringLiteral("Introspect"),   QStringLiteral("Ping"),
                                                 QStringLiteral("GetMachineId"), QStringLiteral("Get"),
                                                 QStringLiteral("GetAll"),       QStringLiteral("Set")};
        if (standardMembers.contains(message.member()))
            return false;
    } else if (message.interface() != interfaceName()) {
        return false;
    }

    // handleCall runs later from the event loop, with copies of the message and the connection,
    // while handleMessage returns true at once.
    QMetaObject::invokeMethod(
        this,
        [this, message, connection]() {
            // A false from handleCall means the member is unknown; e.g. "Foo" with signature "s"
            // gets "No method Foo with signature "s" in" followed by the interface name.
            if (!handleCall(message, connection)) {
                connection.send(message.createErrorReply(
                    QDBusError::UnknownMethod, QStringLiteral("No method %1 with signature \"%2\" in %3")
                                                   .arg(message.member(), message.signature(), interfaceName())));
            }
        },
        Qt::QueuedConnection);
    return true;
}

bool StandInService::checkSignature(const QDBusMessage &message, const QDBusConnection &connection,
                                    const QString &signature)
{
    // The comparison is exact, so an empty signature accepts only calls without arguments; e.g.
    // Remove sent with "s" gets InvalidArgs "Remove takes "ss", not "s"".
    if (message.signature() == signature)
        return true;
    connection.send(message.createErrorReply(
        QDBusError::InvalidArgs,
        QStringLiteral("%1 takes \"%2\", not \"%3\"").arg(message.member(), signature, message.signature())));
    return false;
}
