// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/logging.h"

// Debug lines stay off unless a rule switches them on.
Q_LOGGING_CATEGORY(lcStartup, "tidvarn.startup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClean, "tidvarn.clean", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUninstall, "tidvarn.uninstall", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAutostart, "tidvarn.autostart", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServices, "tidvarn.services", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSystem, "tidvarn.system", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDBus, "tidvarn.dbus", QtInfoMsg)
