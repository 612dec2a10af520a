#include "core/appstoreservice.h"

#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDebug>

namespace {

// The single reply argument, when the call succeeded and it has the
// signature we expect; a daemon answering another type counts as failed.
bool replyArgument(const QDBusMessage &reply, const char *signature, QVariant *argument)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || reply.signature() != QLatin1String(signature)) {
        if (reply.type() == QDBusMessage::ReplyMessage)
            qWarning().noquote() << "App store daemon answered" << reply.signature() << "instead of" << signature;
        return false;
    }
    *argument = reply.arguments().constFirst();
    return true;
}

} // namespace

AppStoreService::AppStoreService(QObject *parent)
    : QObject(parent)
{
    InstalledAppInfo::registerMetaTypes();
    m_interface = new QDBusInterface(QStringLiteral("com.deepin.AppStore.Daemon"),
                                     QStringLiteral("/com/deepin/AppStore/Backend"),
                                     QStringLiteral("com.deepin.AppStore.Backend.Deb"),
                                     QDBusConnection::sessionBus(), this);
}

AppStoreService::~AppStoreService() = default;

InstalledAppInfoList AppStoreService::listInstalled() const
{
    const InstalledAppInfoList all = InstalledAppInfo::listFromReply(m_interface->call(QStringLiteral("ListInstalled")));
    InstalledAppInfoList withDesktopFile;
    for (const InstalledAppInfo &app : all) {
        if (!app.desktopFile.isEmpty())
            withDesktopFile.append(app);
    }
    return withDesktopFile;
}

QString AppStoreService::remove(const InstalledAppInfo &app) const
{
    QVariant argument;
    if (!replyArgument(m_interface->call(QStringLiteral("Remove"), app.name, app.id), "o", &argument))
        return QString();
    return argument.value<QDBusObjectPath>().path();
}

bool AppStoreService::hasRunningJob(const QStringList &jobPaths) const
{
    QVariant argument;
    if (!replyArgument(m_interface->call(QStringLiteral("jobList")), "ao", &argument))
        return false;
    const QList<QDBusObjectPath> jobs = qdbus_cast<QList<QDBusObjectPath>>(argument);
    for (const QDBusObjectPath &job : jobs) {
        if (jobPaths.contains(job.path()))
            return true;
    }
    return false;
}
