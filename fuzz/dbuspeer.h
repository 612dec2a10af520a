// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDBusMessage>

// A D-Bus peer whose answers are raw bytes. Qt's own QDBusConnection talks
// over a socket to a small server of ours that answers each method call with
// a reply message whose signature and body are given as bytes, written to the
// socket as they are. So a fuzzed answer takes the road a daemon's answer
// takes: libdbus checks the wire message, Qt demarshals it, and the caller
// gets the QDBusMessage that QDBusConnection::call would return. A message
// that libdbus refuses breaks the connection, as it would on a bus; the call
// then returns an error and the next call connects anew.
//
// Needs a QCoreApplication. Not for use from more than one thread.
class DBusPeer
{
public:
    static DBusPeer &instance();

    // Calls method (no arguments) and returns what Qt made of the reply.
    QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QByteArray &signature,
                      const QByteArray &body);

    // Splits a fuzz input into a reply's signature (the bytes before the
    // first NUL, at most 255) and body (the bytes after it).
    static void splitInput(const QByteArray &input, QByteArray *signature, QByteArray *body);
    // The input that splitInput turns into this signature and body.
    static QByteArray joinInput(const QByteArray &signature, const QByteArray &body);

private:
    DBusPeer();
    void connectClient();

    class Server;
    Server *m_server;
    QString m_connectionName;
    int m_connections = 0;
};
