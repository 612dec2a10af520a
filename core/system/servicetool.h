// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/system/service.h"

#include <QList>
#include <QString>

// Lists systemd's service units and switches them. Queries run systemctl as
// the user; changes run it through pkexec. Keeps no state, so any thread may
// call it; every call blocks until its processes end.
namespace ServiceTool {

// One line of the unit file listing.
struct UnitFile {
    QString unit;
    bool enabled = false;
};

// The units that can be enabled or disabled, in systemctl's order, each
// with its description and running state (two more runs per unit); the
// enabled flag is the listing's state column. Units whose names systemctl
// would not take as units (see below) are left out. Empty, with a
// critical log line, when the listing cannot run.
ServiceList listServices();

// The text after the last "=" of the unit's first Description line,
// untrimmed; "Unknown" when there is none or systemctl cannot run.
QString getServiceDescription(const QString &unit);

// Exactly "enabled" / "active"; false on any other answer or failure.
// These and the description give their fallback, without running
// systemctl, for a unit name that is not usable (see below).
bool serviceIsEnabled(const QString &unit);
bool serviceIsActive(const QString &unit);

// Enable or disable / start or stop through pkexec. True once the command
// was run, whatever came of it: the caller reads the state back. False,
// without running anything, for a name systemctl would not take as a unit
// (empty, control characters, or a leading "-" that would make it an
// option of a command running as root).
bool changeServiceStatus(const QString &name, bool enable);
bool changeServiceActive(const QString &name, bool start);

// The pure halves of listServices() and getServiceDescription(): the
// usable unit lines of a "list-unit-files" output, in order, and the
// description in a "cat" output ("Unknown" when it has none).
QList<UnitFile> parseUnitFiles(const QString &output);
QString parseDescription(const QString &output);

} // namespace ServiceTool
