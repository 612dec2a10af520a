// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Runs external programs to completion. Never starts a shell of its own: a
// caller that needs shell syntax runs "bash" with "-c" and its command line.
namespace CommandRunner {

// A category of core/system/logging.h, such as lcServices.
using LogCategory = const QLoggingCategory &(*)();

// The program's standard output, trimmed. Its standard input is the input
// and then its end, or, with no input, open until it ends. The exit code is
// not looked at. Throws a text (a QString) naming the failure when the
// program cannot be started, cannot be given its input within 30 s, crashes
// or outlives the ten-minute limit.
QString run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray());

// run() for callers that treat a failure as no output: never throws, logs
// the failure in the caller's category and yields "".
QString runOrEmpty(LogCategory category, const QString &program, const QStringList &arguments,
                   const QByteArray &input = QByteArray());

// runOrEmpty() through pkexec.
QString runAsRoot(LogCategory category, const QString &program, const QStringList &arguments,
                  const QByteArray &input = QByteArray());

bool isProgramAvailable(const QString &program);

// Whether a name read from a tool's output or a page may be handed to a
// command running as root: not empty, no control characters (only garbage
// has them, and a NUL would cut the argument short at exec) and no leading
// "-", which the command would read as one of its options.
bool isSafeArgument(const QString &argument);

} // namespace CommandRunner
