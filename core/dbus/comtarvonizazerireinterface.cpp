// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/dbus/comtarvonizazerireinterface.h"

// Binds to the given service and object path under the fixed interface name.
ComTarvoniZazErireInterface::ComTarvoniZazErireInterface(const QString &service, const QString &path,
                                                         const QDBusConnection &connection, QObject *parent)
    : QDBusAbstractInterface(service, path, staticInterfaceName(), connection, parent)
{
}

QDBusPendingReply<> ComTarvoniZazErireInterface::exit()
{
    // Each slot sends its method with no arguments and returns at once; the pending reply carries
    // only success or an error.
    return asyncCallWithArgumentList(QStringLiteral("exit"), {});
}

QDBusPendingReply<> ComTarvoniZazErireInterface::hide()
{
    return asyncCallWithArgumentList(QStringLiteral("hide"), {});
}

QDBusPendingReply<> ComTarvoniZazErireInterface::show()
{
    return asyncCallWithArgumentList(QStringLiteral("show"), {});
}
