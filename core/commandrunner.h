#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs external programs to completion. Never starts a shell of its own: a
// caller that needs shell syntax runs "bash" with "-c" and its command line.
class CommandRunner
{
public:
    // The program's standard output, trimmed. The exit code is not looked at.
    // Throws the process's error text (a QString) when the program cannot be
    // started, crashes or outlives the ten-minute limit.
    static QString run(const QString &program, const QStringList &arguments,
                       const QByteArray &input = QByteArray());

    // run() through pkexec. Never throws: a failure is logged and yields "".
    static QString runAsRoot(const QString &program, const QStringList &arguments,
                             const QByteArray &input = QByteArray());

    static bool isProgramAvailable(const QString &program);
};
