// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>

// How a stand-in service misbehaves on purpose, for tests of its clients.
enum class Misbehaviour {
    None,
    WrongType, // answers every method with a value of the wrong D-Bus type
    Hang,      // owns its name but never answers
};

// One service of the desktop that we stand in for: a bus name and one object
// with one interface. Subclasses only answer their methods; the base class
// publishes the object, serves the introspection, and hands every call to the
// main thread, because Qt delivers a virtual object's messages on its own
// D-Bus thread while the subclasses keep state and timers on the main one.
class StandInService : public QDBusVirtualObject
{
public:
    explicit StandInService(Misbehaviour misbehaviour);

    virtual QString serviceName() const = 0;
    virtual QString objectPath() const = 0;
    virtual QString interfaceName() const = 0;

    // Exports the object, then owns the name, so that whoever sees the name
    // owned can call at once. On failure, *error says why.
    bool publish(QDBusConnection bus, QString *error);

    QString introspect(const QString &path) const final;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) final;

protected:
    // The <method>/<signal> elements of the interface, as sent.
    virtual QString interfaceXml() const = 0;
    // Answers one call of our interface, on the main thread. Returns false
    // for a member it does not know.
    virtual bool handleCall(const QDBusMessage &message, const QDBusConnection &connection) = 0;

    // Replies with org.freedesktop.DBus.Error.InvalidArgs unless the call
    // carries exactly the given signature.
    static bool checkSignature(const QDBusMessage &message, const QDBusConnection &connection,
                               const QString &signature);

    Misbehaviour m_misbehaviour;
};
