// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/optiontype.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVector>

class QTextStream;

// The commands that need no window, display or session bus:
//   tidvarn --help | --version
//   tidvarn clean --list
//   tidvarn clean --preview [ID...] [--json]
//   tidvarn clean --run [ID...]
// They scan and clean through the same core code as the Clean page.
// `tidvarn apps` is a program of its own (AppsCommand), as it needs the
// system bus and PackageKit, and every other argument list belongs to the
// window (autostart, show, or any other argument: show the running
// instance's window).
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum ExitStatus {
        Success = 0,
        UsageError = 2,
        EntriesLeft = 3,
    };

    // A command given the output streams and QCoreApplication::arguments().
    using Command = int (*)(QTextStream &out, QTextStream &err, const QStringList &arguments);

    // Runs the command in a QCoreApplication of its own, with the program's
    // identity (its settings are the window's); returns the exit status.
    static int exec(int argc, char **argv, Command command = runCommand);
    static int runCommand(QTextStream &out, QTextStream &err, const QStringList &arguments);

    CommandLine(QTextStream &out, QTextStream &err);
    // arguments as QCoreApplication::arguments() gives them.
    int run(const QStringList &arguments);

private:
    int list();
    int preview(const QVector<OptionType> &categories, bool json);
    int clean(const QVector<OptionType> &categories);
    int usageError(const QString &message);

    QTextStream &m_out;
    QTextStream &m_err;
};
