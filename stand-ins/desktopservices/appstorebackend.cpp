// SPDX-License-Identifier: GPL-3.0-or-later
#include "appstorebackend.h"

#include <QDBusObjectPath>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// Registers the InstalledApp D-Bus types before any reply is built, because ListInstalled marshals
// m_apps through QVariant::fromValue and QtDBus can send a custom type only once it is registered.
AppStoreBackend::AppStoreBackend(const QList<InstalledApp> &apps, int jobMs, int replyMs, Misbehaviour misbehaviour)
    : StandInService(misbehaviour)
    , m_apps(apps)
    , m_jobMs(jobMs)
    , m_replyMs(replyMs)
{
    InstalledApp::registerMetaTypes();
}

QString AppStoreBackend::serviceName() const
{
    return QStringLiteral("com.deepin.AppStore.Daemon");
}

QString AppStoreBackend::objectPath() const
{
    return QStringLiteral("/com/deepin/AppStore/Backend");
}

QString AppStoreBackend::interfaceName() const
{
    return QStringLiteral("com.deepin.AppStore.Backend.Deb");
}

QString AppStoreBackend::interfaceXml() const
{
    // Describes what is really sent, also when misbehaving.
    const bool wrong = m_misbehaviour == Misbehaviour::WrongType;
    // Each %N is the out type actually sent: with WrongType, ListInstalled gives "s", Remove gives
    // the job counter as "i" and jobList gives "s", matching the values handleCall builds.
    return QStringLiteral("    <method name=\"ListInstalled\">\n"
                          "      <arg name=\"apps\" type=\"%1\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"Remove\">\n"
                          "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"id\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"job\" type=\"%2\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"jobList\">\n"
                          "      <arg name=\"jobs\" type=\"%3\" direction=\"out\"/>\n"
                          "    </method>\n")
        .arg(wrong ? QStringLiteral("s") : QStringLiteral("a(ssssxxba{ss})"),
             wrong ? QStringLiteral("i") : QStringLiteral("o"), wrong ? QStringLiteral("s") : QStringLiteral("ao"));
}

bool AppStoreBackend::handleCall(const QDBusMessage &message, const QDBusConnection &connection)
{
    const bool wrong = m_misbehaviour == Misbehaviour::WrongType;
    const QString member = message.member();

    // Each branch sends its own reply. After a failed checkSignature it still returns true,
    // because an InvalidArgs error has already gone out; only the final false makes StandInService
    // send UnknownMethod.
    if (member == QLatin1String("ListInstalled")) {
        if (!checkSignature(message, connection, QString()))
            return true;
        // With WrongType the list becomes a plain string, such as "3 applications" for three
        // records.
        const QVariant list = wrong ? QVariant(QStringLiteral("%1 applications").arg(m_apps.size()))
                                    : QVariant::fromValue(m_apps);
        answer(connection, message.createReply(list));
    } else if (member == QLatin1String("Remove")) {
        if (!checkSignature(message, connection, QStringLiteral("ss")))
            return true;
        const QList<QVariant> arguments = message.arguments();
        // The signature check above guarantees exactly two string arguments here.
        const QString job = startRemoval(arguments.at(0).toString(), arguments.at(1).toString());
        const QVariant reply = wrong ? QVariant(m_lastJob) : QVariant::fromValue(QDBusObjectPath(job));
        answer(connection, message.createReply(reply));
    } else if (member == QLatin1String("jobList")) {
        if (!checkSignature(message, connection, QString()))
            return true;
        // Counted only once the signature matches, so malformed calls do not add to the total
        // printed at exit.
        ++m_jobListCalls;
        if (wrong) {
            // With WrongType the job paths are joined by spaces into one string, e.g. ".../Job/1
            // .../Job/2".
            answer(connection, message.createReply(m_jobs.join(QLatin1Char(' '))));
        } else {
            QList<QDBusObjectPath> paths;
            for (const QString &job : qAsConst(m_jobs))
                paths.append(QDBusObjectPath(job));
            answer(connection, message.createReply(QVariant::fromValue(paths)));
        }
    } else {
        return false;
    }
    return true;
}

// The work a call starts is under way at once; only its answer waits.
void AppStoreBackend::answer(const QDBusConnection &connection, const QDBusMessage &reply)
{
    // With no delay the reply goes out synchronously inside handleCall. Otherwise the lambda keeps
    // its own copies of the connection and the reply until the timer fires on this object.
    if (m_replyMs == 0) {
        connection.send(reply);
        return;
    }
    QTimer::singleShot(m_replyMs, this, [connection, reply]() { connection.send(reply); });
}

QString AppStoreBackend::startRemoval(const QString &name, const QString &id)
{
    // The counter is pre-incremented, so the first job is "/com/deepin/AppStore/Backend/Job/1" and
    // numbers are not reused after jobs finish.
    const QString job = objectPath() + QStringLiteral("/Job/") + QString::number(++m_lastJob);
    m_jobs.append(job);
    // Flushing at once lets a process reading stdout see each removal when it starts, not when the
    // buffer fills.
    std::printf("Remove %s %s -> %s\n", name.toUtf8().constData(), id.toUtf8().constData(), job.toUtf8().constData());
    std::fflush(stdout);

    // The application goes before the job does: whoever sees the job gone
    // and reloads must not find the application still listed.
    QTimer::singleShot(m_jobMs, this, [this, id, job]() {
        // Every record with this id is removed, and nothing is removed if the id is already gone;
        // the name argument plays no part in matching.
        m_apps.erase(
            std::remove_if(m_apps.begin(), m_apps.end(), [&id](const InstalledApp &app) { return app.id == id; }),
            m_apps.end());
        m_jobs.removeOne(job);
    });
    return job;
}
