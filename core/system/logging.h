// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

// One logging category per area of the program. Warnings and errors are on;
// an area's debug lines are switched on with, for example,
//   QT_LOGGING_RULES="tidvarn.clean.debug=true"
Q_DECLARE_LOGGING_CATEGORY(lcStartup)   // tidvarn.startup: start-up, instance, translation
Q_DECLARE_LOGGING_CATEGORY(lcClean)     // tidvarn.clean: what a scan finds, a clean removes or leaves
Q_DECLARE_LOGGING_CATEGORY(lcUninstall) // tidvarn.uninstall: package listing and removal
Q_DECLARE_LOGGING_CATEGORY(lcAutostart) // tidvarn.autostart: startup entries read and written
Q_DECLARE_LOGGING_CATEGORY(lcServices)  // tidvarn.services: systemctl listing and changes
Q_DECLARE_LOGGING_CATEGORY(lcSystem)    // tidvarn.system: facts about the machine
Q_DECLARE_LOGGING_CATEGORY(lcDBus)      // tidvarn.dbus: the desktop's services and our own

// A file name may hold any bytes but "/" and NUL. Its readable form keeps
// valid UTF-8 and writes a backslash as "\\", a byte that is not UTF-8 as
// "\xNN" and a control or format character as "\u{NNNN}", so that a name
// can neither move the terminal's cursor nor change its title, one line is
// one path, and the bytes can be told back. Log lines and the command
// line's output show names this way.
QString readableName(const QByteArray &name);
QString readableName(const QString &name);
