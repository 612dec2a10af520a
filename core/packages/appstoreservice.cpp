// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/appstoreservice.h"

#include "core/system/logging.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

namespace {

const QString serviceName = QStringLiteral("com.deepin.AppStore.Daemon");

// What a reply says about the call; the argument is read only when the reply
// has the signature we expect, since the demarshaller trusts its reader.
AppStoreService::Answer answerOf(const QDBusMessage &reply, const char *signature)
{
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // Ok only with exactly one argument of the expected signature. So when the answer is Ok,
        // handlers read arguments().constFirst() knowing its type.
        if (reply.arguments().size() == 1 && reply.signature() == QLatin1String(signature))
            return AppStoreService::Answer::Ok;
        qCWarning(lcDBus).noquote() << "App store daemon answered" << reply.signature() << "instead of" << signature;
        return AppStoreService::Answer::Invalid;
    }
    // Errors are sorted by type: an absent or disconnected owner is NoService, the three timeout
    // kinds are NoReply, and anything else is an Error whose names are logged.
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        return AppStoreService::Answer::NoService;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return AppStoreService::Answer::NoReply;
    default:
        qCWarning(lcDBus).noquote() << "App store daemon refused" << reply.member() << reply.errorName()
                                    << reply.errorMessage();
        return AppStoreService::Answer::Error;
    }
}

InstalledAppInfoList withDesktopFile(const InstalledAppInfoList &all)
{
    // Records with an empty desktopFile are dropped; the rest keep the daemon's order.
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
    InstalledAppInfo::registerMetaTypes();
    qRegisterMetaType<AppStoreService::Answer>("AppStoreService::Answer");
}

AppStoreService::~AppStoreService() = default;

QDBusMessage AppStoreService::methodCall(const QString &method, const QVariantList &arguments)
{
    // Every call goes to the same object and interface; only the method and its arguments vary.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/com/deepin/AppStore/Backend"),
                                                       QStringLiteral("com.deepin.AppStore.Backend.Deb"), method);
    call.setArguments(arguments);
    return call;
}

template <typename Handler> void AppStoreService::call(const QDBusMessage &message, int timeoutMs, Handler handler)
{
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, timeoutMs);
    // The watcher is parented to the service, so an unanswered call's watcher goes with it. The
    // handler, copied into the lambda with its captures, runs once on the reply, and then the
    // watcher is deleted later.
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [handler](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        handler(finished->reply());
    });
}

void AppStoreService::requestInstalled(int timeoutMs)
{
    call(methodCall(QStringLiteral("ListInstalled")), timeoutMs, [this](const QDBusMessage &reply) {
        // Any answer other than Ok emits an empty list, so receivers check the answer before
        // trusting an empty list.
        const Answer answer = answerOf(reply, "a(ssssxxba{ss})");
        emit installedListed(answer == Answer::Ok ? withDesktopFile(InstalledAppInfo::listFromReply(reply))
                                                  : InstalledAppInfoList(),
                             answer);
    });
}

void AppStoreService::requestRemoval(const InstalledAppInfo &app, int timeoutMs)
{
    // Remove takes the daemon's name, then the id. The record is captured by value so the signal
    // hands it back for messages.
    call(methodCall(QStringLiteral("Remove"), {app.name, app.id}), timeoutMs, [this, app](const QDBusMessage &reply) {
        const Answer answer = answerOf(reply, "o");
        // The job path is read only on Ok, where answerOf has confirmed one object-path argument.
        // The daemon's error text goes along only with Error.
        const QString job = answer == Answer::Ok ? qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path()
                                                 : QString();
        emit removalRequested(app, job, answer, answer == Answer::Error ? reply.errorMessage() : QString());
    });
}

void AppStoreService::requestJobs(int timeoutMs)
{
    call(methodCall(QStringLiteral("jobList")), timeoutMs, [this](const QDBusMessage &reply) {
        const Answer answer = answerOf(reply, "ao");
        QStringList paths;
        if (answer == Answer::Ok) {
            // Converted only on Ok; otherwise jobsListed carries an empty list with the answer.
            const QList<QDBusObjectPath> jobs = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
            for (const QDBusObjectPath &job : jobs)
                paths.append(job.path());
        }
        emit jobsListed(paths, answer);
    });
}
