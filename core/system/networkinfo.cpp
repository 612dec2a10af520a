// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/networkinfo.h"

#include "core/system/fileaccess.h"

// Delegates to the testable constructor with the machine's live interface list and the kernel's
// sysfs counter root.
NetworkInfo::NetworkInfo()
    : NetworkInfo(machineInterfaces(), QStringLiteral("/sys/class/net"))
{
}

// m_interfaceName is set before the two paths because it is declared first. With no chosen
// interface the paths read "root//statistics/rx_bytes", and readCounter never opens them.
NetworkInfo::NetworkInfo(const QList<Interface> &interfaces, const QString &countersRoot)
    : m_interfaceName(chooseInterface(interfaces))
    , m_rxPath(QStringLiteral("%1/%2/statistics/rx_bytes").arg(countersRoot, m_interfaceName))
    , m_txPath(QStringLiteral("%1/%2/statistics/tx_bytes").arg(countersRoot, m_interfaceName))
{
}

qint64 NetworkInfo::rxBytes() const
{
    return readCounter(m_rxPath);
}

qint64 NetworkInfo::txBytes() const
{
    return readCounter(m_txPath);
}

QString NetworkInfo::chooseInterface(const QList<Interface> &interfaces)
{
    // The first match in list order wins: with two interfaces up and running, the one listed first
    // is chosen.
    for (const Interface &interface : interfaces) {
        if (interface.flags.testFlag(QNetworkInterface::IsUp) && interface.flags.testFlag(QNetworkInterface::IsRunning)
            && !interface.flags.testFlag(QNetworkInterface::IsLoopBack))
            return interface.name;
    }
    return QString();
}

QList<NetworkInfo::Interface> NetworkInfo::machineInterfaces()
{
    QList<Interface> interfaces;
    // Flags are taken once here; because the choice is made in the constructor, later changes to
    // an interface's state are not seen.
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : all)
        interfaces.append({interface.name(), interface.flags()});
    return interfaces;
}

qint64 NetworkInfo::readCounter(const QString &path) const
{
    // Without an interface the path names no interface's counter at all.
    if (m_interfaceName.isEmpty())
        return 0;
    bool ok = false;
    // Base 10 on trimmed text: "1234\n" gives 1234, while empty or non-numeric text fails
    // toLongLong and gives 0.
    const qint64 bytes = FileAccess::readText(path).trimmed().toLongLong(&ok, 10);
    return ok ? bytes : 0;
}
