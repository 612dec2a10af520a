/*
 * Forwards each request from the pages to PackageCommands through one instance that is never
 * destroyed, keeping no state between the caller and the tool.
 */
#include "core/toolcenter.h"

#include "core/packagecommands.h"

#include <utility>

// Function-local static pointer: it is built on the first call and never deleted.
ToolCenter *ToolCenter::instance()
{
    static ToolCenter *center = new ToolCenter;
    return center;
}

QStringList ToolCenter::installedPackages() const
{
    return PackageCommands::installedPackages();
}

bool ToolCenter::removePackages(QStringList names) const
{
    return PackageCommands::removePackages(std::move(names));
}

// Both cache lists come from PackageCommands as they are.
QFileInfoList ToolCenter::aptCacheFiles() const
{
    return PackageCommands::aptCacheFiles();
}

QFileInfoList ToolCenter::pacmanCacheFiles() const
{
    return PackageCommands::pacmanCacheFiles();
}
