// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/toolcenter.h"

#include "core/packages/packagecommands.h"
#include "core/system/servicetool.h"

#include <utility>

ToolCenter *ToolCenter::instance()
{
    // Built on the first call with C++11's thread-safe static initialisation; the heap object is
    // never deleted.
    static ToolCenter *center = new ToolCenter;
    return center;
}

QStringList ToolCenter::installedPackages() const
{
    return PackageCommands::installedPackages();
}

bool ToolCenter::removePackages(QStringList names) const
{
    // names is taken by value and moved on, so a caller passing a temporary causes no copy here.
    return PackageCommands::removePackages(std::move(names));
}

ServiceList ToolCenter::listServices() const
{
    // Each service operation runs systemctl and blocks until it ends; nothing here caches or moves
    // work to another thread.
    return ServiceTool::listServices();
}

QString ToolCenter::getServiceDescription(const QString &unit) const
{
    return ServiceTool::getServiceDescription(unit);
}

bool ToolCenter::serviceIsEnabled(const QString &unit) const
{
    return ServiceTool::serviceIsEnabled(unit);
}

bool ToolCenter::serviceIsActive(const QString &unit) const
{
    return ServiceTool::serviceIsActive(unit);
}

bool ToolCenter::changeServiceStatus(const QString &name, bool enable) const
{
    // True only means the command was run; the caller reads the new state back with
    // serviceIsEnabled().
    return ServiceTool::changeServiceStatus(name, enable);
}

bool ToolCenter::changeServiceActive(const QString &name, bool start) const
{
    return ServiceTool::changeServiceActive(name, start);
}
