// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QStringList>

// Runs our desktop services stand-in on the test's session bus for the life
// of the object.
class StandInProcess
{
public:
    StandInProcess() = default;
    ~StandInProcess();

    // Starts it with the arguments and waits until it owns serviceName.
    bool start(const QStringList &arguments, const QString &serviceName);
    // Ends it with SIGTERM and returns what it printed.
    QByteArray stop();
    // What it has printed so far.
    QByteArray output();

private:
    QProcess m_process;
    QByteArray m_output;
};
