#pragma once

#include <QFileInfoList>
#include <QStringList>

// The one object through which pages reach the system tools. It keeps no
// state: every operation hands its call to the tool unchanged.
class ToolCenter
{
public:
    // Created on first use and never destroyed.
    static ToolCenter *instance();

    QStringList installedPackages() const;
    bool removePackages(QStringList names) const;
    QFileInfoList aptCacheFiles() const;
    QFileInfoList pacmanCacheFiles() const;

private:
    ToolCenter() = default;
    ToolCenter(const ToolCenter &) = delete;
    ToolCenter &operator=(const ToolCenter &) = delete;
};
