// SPDX-License-Identifier: GPL-3.0-or-later
#include "standinprocess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QtTest>

StandInProcess::~StandInProcess()
{
    stop();
}

bool StandInProcess::start(const QStringList &arguments, const QString &serviceName)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(TIDVARN_DESKTOP_STANDIN), arguments);
    if (!m_process.waitForStarted())
        return false;
    // Polls for up to 10 s until the name is registered or the process has exited. The last state
    // check turns an early exit into false even when the name did appear.
    return QTest::qWaitFor(
               [&] {
                   return QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName).value()
                          || m_process.state() == QProcess::NotRunning;
               },
               10000)
           && m_process.state() == QProcess::Running;
}

QByteArray StandInProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    return output();
}

QByteArray StandInProcess::output()
{
    // readAll drains the channel, so each read is appended and every call returns the whole log so
    // far.
    m_output += m_process.readAll();
    return m_output;
}
