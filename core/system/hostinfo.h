// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Facts about the machine and its user that do not change while we run.
class HostInfo
{
public:
    struct Processor {
        QString count;
        QString model;
        QString clock;
    };

    // Runs lscpu (and possibly whoami) once.
    HostInfo();

    QString processorCount() const { return m_processor.count; }
    QString processorModel() const { return m_processor.model; }
    QString processorClock() const { return m_processor.clock; }
    QString userName() const { return m_userName; }

    // The processor as lscpu's output describes it. Lines it lacks give
    // "error missing model" and "0GHz".
    static Processor parseLscpu(const QString &output);

    // "<first word of the board vendor> <board name>" from the DMI folder.
    static QString boardTitle(const QString &dmiRoot = QStringLiteral("/sys/class/dmi/id"));

private:
    static QString findUserName();

    Processor m_processor;
    QString m_userName;
};
