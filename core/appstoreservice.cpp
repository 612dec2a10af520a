// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/appstoreservice.h"

#include "core/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

namespace {

// The single reply argument, when the call succeeded and it has the
// signature we expect; a daemon answering another type counts as failed.
bool replyArgument(const QDBusMessage &reply, const char *signature, QVariant *argument)
{
    // A call counts as failed on an error reply, on a reply with other than one argument, or on a
    // signature other than the expected one, such as "s" where "o" was asked for.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || reply.signature() != QLatin1String(signature)) {
        // Only a real reply of the wrong shape is logged; error replies such as a timeout or an
        // absent daemon return false without a message.
        if (reply.type() == QDBusMessage::ReplyMessage)
            qCWarning(lcDBus).noquote() << "App store daemon answered" << reply.signature() << "instead of"
                                        << signature;
        return false;
    }
    *argument = reply.arguments().constFirst();
    return true;
}

// Keeps the daemon's order and drops only records with an empty desktopFile; an empty input gives
// an empty list.
InstalledAppInfoList withDesktopFile(const InstalledAppInfoList &all)
{
    InstalledAppInfoList apps;
    for (const InstalledAppInfo &app : all) {
        if (!app.desktopFile.isEmpty())
            apps.append(app);
    }
    return apps;
}

} // namespace

AppStoreService::AppStoreService(QObject *parent)
    : QObject(parent)
{
    // Registration runs before any call can be made, so replies can already be turned into
    // InstalledAppInfoList when the first one arrives.
    InstalledAppInfo::registerMetaTypes();
}

AppStoreService::~AppStoreService() = default;

QDBusMessage AppStoreService::methodCall(const QString &method, const QVariantList &arguments)
{
    // Every method goes to the same service, object path and interface; only the method name and
    // its arguments differ.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.deepin.AppStore.Daemon"),
                                                       QStringLiteral("/com/deepin/AppStore/Backend"),
                                                       QStringLiteral("com.deepin.AppStore.Backend.Deb"), method);
    call.setArguments(arguments);
    return call;
}

InstalledAppInfoList AppStoreService::listInstalled() const
{
    // QDBus::Block waits without running the event loop, so this thread stalls for up to
    // listTimeoutMs.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(methodCall(QStringLiteral("ListInstalled")),
                                                                  QDBus::Block, listTimeoutMs);
    return withDesktopFile(InstalledAppInfo::listFromReply(reply));
}

void AppStoreService::requestInstalled()
{
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
        methodCall(QStringLiteral("ListInstalled")), listTimeoutMs);
    // The watcher is parented to the service, so it is destroyed with the service if the service
    // goes first.
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        // deleteLater rather than delete, since the watcher is the sender of the signal being
        // handled.
        call->deleteLater();
        // Emitted once per request, also after an error or timeout; the list is then whatever
        // listFromReply makes of that reply.
        emit installedListed(withDesktopFile(InstalledAppInfo::listFromReply(call->reply())));
    });
}

QString AppStoreService::remove(const InstalledAppInfo &app) const
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        methodCall(QStringLiteral("Remove"), {app.name, app.id}), QDBus::Block, jobTimeoutMs);
    QVariant argument;
    if (!replyArgument(reply, "o", &argument))
        return QString();
    return argument.value<QDBusObjectPath>().path();
}

bool AppStoreService::hasRunningJob(const QStringList &jobPaths) const
{
    // A failed or malformed reply gives false, so a daemon that stops answering counts as having
    // no running job.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(methodCall(QStringLiteral("jobList")), QDBus::Block,
                                                                  jobTimeoutMs);
    QVariant argument;
    if (!replyArgument(reply, "ao", &argument))
        return false;
    const QList<QDBusObjectPath> jobs = qdbus_cast<QList<QDBusObjectPath>>(argument);
    for (const QDBusObjectPath &job : jobs) {
        // Paths must match exactly: with jobPaths {"/a"}, a job at "/a/" does not count.
        if (jobPaths.contains(job.path()))
            return true;
    }
    return false;
}
