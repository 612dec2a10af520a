// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Runs external programs to completion. Never starts a shell of its own: a
// caller that needs shell syntax runs "bash" with "-c" and its command line.
class CommandRunner
{
public:
    // A category of core/logging.h, such as lcServices.
    using LogCategory = const QLoggingCategory &(*)();

    // The program's standard output, trimmed. The exit code is not looked at.
    // Throws the process's error text (a QString) when the program cannot be
    // started, crashes or outlives the ten-minute limit.
    static QString run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray());

    // run() for callers that treat a failure as no output: never throws, logs
    // the failure in the caller's category and yields "".
    static QString runOrEmpty(LogCategory category, const QString &program, const QStringList &arguments,
                              const QByteArray &input = QByteArray());

    // runOrEmpty() through pkexec.
    static QString runAsRoot(LogCategory category, const QString &program, const QStringList &arguments,
                             const QByteArray &input = QByteArray());

    static bool isProgramAvailable(const QString &program);
};
