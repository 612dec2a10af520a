// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QNetworkInterface>
#include <QString>

// The kernel's byte counters of one network interface, chosen once when the
// object is built.
class NetworkInfo
{
public:
    struct Interface {
        QString name;
        QNetworkInterface::InterfaceFlags flags;
    };

    // Chooses among the machine's interfaces; counters under /sys/class/net.
    NetworkInfo();
    NetworkInfo(const QList<Interface> &interfaces, const QString &countersRoot);

    QString interfaceName() const { return m_interfaceName; }
    // Totals since the interface came up; 0 when there is no interface or
    // its counter cannot be read.
    qint64 rxBytes() const;
    qint64 txBytes() const;

    // The first interface that is up and running and is not the loopback;
    // empty if there is none.
    static QString chooseInterface(const QList<Interface> &interfaces);
    static QList<Interface> machineInterfaces();

private:
    qint64 readCounter(const QString &path) const;

    QString m_interfaceName;
    QString m_rxPath;
    QString m_txPath;
};
