// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// The single-instance control service on the session bus.
namespace ControlService {

constexpr const char *serviceName = "com.tarvoni.uos.clean";
constexpr const char *objectPath = "/";

// Claims the service name and exports the window's adaptor at "/".
// Failures are logged and reported; start-up goes on without the service.
bool publish(QWidget *mainWindow);

// Tells listeners that this instance is going away. Sent once, after the
// event loop has ended, whether or not publish() succeeded.
void announceQuit();

} // namespace ControlService
