// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/commandrunner.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace {

constexpr int inputTimeoutMs = 30000;
constexpr int finishTimeoutMs = 600000;

} // namespace

QString CommandRunner::run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    // Standard error is never read; sending it nowhere keeps a chatty program
    // from filling our memory.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!input.isEmpty()) {
        process.write(input);
        process.waitForBytesWritten(inputTimeoutMs);
        process.closeWriteChannel();
    }
    process.waitForFinished(finishTimeoutMs);

    const QByteArray bytes = process.readAllStandardOutput();
    QTextStream stream(bytes);
    const QString output = stream.readAll();
    const QString errorText = process.errorString();
    const QProcess::ProcessError error = process.error();
    process.kill();
    process.waitForFinished(1000);
    process.close();

    if (error != QProcess::UnknownError)
        throw errorText;
    return output.trimmed();
}

QString CommandRunner::runOrEmpty(LogCategory category, const QString &program, const QStringList &arguments,
                                  const QByteArray &input)
{
    try {
        return run(program, arguments, input);
    } catch (const QString &error) {
        qCCritical(category).noquote() << program << "failed:" << error;
        return QLatin1String("");
    }
}

QString CommandRunner::runAsRoot(LogCategory category, const QString &program, const QStringList &arguments,
                                 const QByteArray &input)
{
    return runOrEmpty(category, QStringLiteral("pkexec"), QStringList{program} + arguments, input);
}

bool CommandRunner::isProgramAvailable(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool CommandRunner::isSafeArgument(const QString &argument)
{
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar ch : argument) {
        if (ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
