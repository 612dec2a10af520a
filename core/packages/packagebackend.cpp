// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/packagebackend.h"

#include "core/system/commandrunner.h"
#include "core/packages/aptgetbackend.h"
#include "core/packages/appstorebackend.h"
#include "core/packages/packagekitbackend.h"
#include "core/packages/unavailablebackend.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {

// The name PackageKit owns on the system bus; packageKitAvailable() looks it up both as a current
// owner and among the names the bus can start on demand.
const QString packageKitName = QStringLiteral("org.freedesktop.PackageKit");
// A bus that does not answer this quickly is taken as absent: the choice is
// made before the window shows.
constexpr int busTimeoutMs = 1000;

// Calls a method of the bus daemon itself and returns the reply's first argument. An error reply,
// a timeout past busTimeoutMs or a reply without arguments all give an invalid QVariant, which
// toBool() reads as false and toStringList() as empty.
QVariant busCall(const QDBusConnection &bus, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    // Blocks the calling thread for at most busTimeoutMs per call.
    const QDBusMessage reply = bus.call(call, QDBus::Block, busTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments().first()
                                                                                      : QVariant();
}

bool hasOwner(const QDBusConnection &bus, const QString &name)
{
    // A disconnected bus is tested first, so no call is made on it; the name counts as owned only
    // when the daemon answers true.
    return bus.isConnected() && busCall(bus, QStringLiteral("NameHasOwner"), {name}).toBool();
}

// PackageKit counts as available when it runs now or when the system bus can start it, so a daemon
// that is only activated on first use is still chosen.
bool packageKitAvailable()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    return hasOwner(bus, packageKitName)
           || busCall(bus, QStringLiteral("ListActivatableNames")).toStringList().contains(packageKitName);
}

} // namespace

// The app store daemon on the session bus wins, then PackageKit listing applications, then the
// backend that reports no service. Each check may block for up to busTimeoutMs per bus call.
std::unique_ptr<PackageBackend> PackageBackend::chooseForApplications()
{
    if (hasOwner(QDBusConnection::sessionBus(), QStringLiteral("com.deepin.AppStore.Daemon")))
        return std::make_unique<AppStoreBackend>();
    if (packageKitAvailable())
        return std::make_unique<PackageKitBackend>(PackageKitBackend::Listing::Applications);
    return std::make_unique<UnavailableBackend>();
}

// PackageKit first. The apt-get backend is chosen only when both apt-get and dpkg are on the
// search path.
std::unique_ptr<PackageBackend> PackageBackend::chooseForPackages()
{
    if (packageKitAvailable())
        return std::make_unique<PackageKitBackend>(PackageKitBackend::Listing::Packages);
    if (CommandRunner::isProgramAvailable(QStringLiteral("apt-get"))
        && CommandRunner::isProgramAvailable(QStringLiteral("dpkg")))
        return std::make_unique<AptGetBackend>();
    return std::make_unique<UnavailableBackend>();
}
