// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junk/junkentry.h"

#include <QCoreApplication>
#include <QFile>

QString JunkEntry::path() const
{
    return QFile::decodeName(nativePath);
}

QString JunkEntry::fileName() const
{
    return QFile::decodeName(name);
}

// Every enumerator has its own case and there is no default, so a compiler can warn when a new
// obstacle lacks a text.
QString JunkEntry::obstacleText(JunkObstacle obstacle)
{
    switch (obstacle) {
    case JunkObstacle::None:
        break;
    case JunkObstacle::NotWritable:
        return QCoreApplication::translate("JunkEntry", "没有删除权限");
    case JunkObstacle::ReadOnlyFileSystem:
        return QCoreApplication::translate("JunkEntry", "只读文件系统");
    case JunkObstacle::OtherFileSystem:
        return QCoreApplication::translate("JunkEntry", "其他文件系统挂载于此");
    case JunkObstacle::Unreadable:
        return QCoreApplication::translate("JunkEntry", "无法读取");
    case JunkObstacle::UnsafeRoot:
        return QCoreApplication::translate("JunkEntry", "所在位置不安全");
    case JunkObstacle::RootChanged:
        return QCoreApplication::translate("JunkEntry", "所在位置在扫描后已改变");
    case JunkObstacle::Immutable:
        return QCoreApplication::translate("JunkEntry", "文件被锁定为不可更改");
    case JunkObstacle::NotSearchable:
        return QCoreApplication::translate("JunkEntry", "没有进入文件夹的权限");
    case JunkObstacle::TooManyOpenFiles:
        return QCoreApplication::translate("JunkEntry", "打开的文件过多");
    case JunkObstacle::BrowserRunning:
        return QCoreApplication::translate("JunkEntry", "浏览器正在运行");
    case JunkObstacle::Failed:
        return QCoreApplication::translate("JunkEntry", "删除失败");
    }
    // Reached for None, and for any value outside the enumerators, giving an empty text.
    return QString();
}
