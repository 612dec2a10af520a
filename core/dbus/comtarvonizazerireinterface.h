// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractInterface>
#include <QDBusPendingReply>

// Client side of the program's own control service, used by a second start
// to reach the instance that is already running.
class ComTarvoniZazErireInterface : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    static constexpr const char *staticInterfaceName() { return "com.tarvoni.uos.clean"; }

    ComTarvoniZazErireInterface(const QString &service, const QString &path, const QDBusConnection &connection,
                                QObject *parent = nullptr);

signals:
    void quitApp();

public slots:
    QDBusPendingReply<> exit();
    QDBusPendingReply<> hide();
    QDBusPendingReply<> show();
};
