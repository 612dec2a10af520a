// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Application-wide hub for signals between parts that do not know each other.
// Emitted from worker threads, delivered to the pages queued on the GUI thread.
class SignalMapper : public QObject
{
    Q_OBJECT
public:
    static SignalMapper *instance();

signals:
    void sigChangedAppTheme();
    void sigUninstallStarted();
    void sigUninstallFinished(bool success);

private:
    SignalMapper() = default;
};
