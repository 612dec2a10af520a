/*
 * Turns an entry's native byte path and name into QStrings with QFile's file-name decoding, and
 * maps each obstacle to the Chinese text the user sees.
 */
#include "core/junkentry.h"

#include <QFile>

QString JunkEntry::path() const
{
    return QFile::decodeName(nativePath);
}

QString JunkEntry::fileName() const
{
    return QFile::decodeName(name);
}

QString JunkEntry::obstacleText(JunkObstacle obstacle)
{
    switch (obstacle) {
    case JunkObstacle::None:
        break;
    case JunkObstacle::NotWritable:
        return QStringLiteral("没有删除权限");
    case JunkObstacle::ReadOnlyFileSystem:
        return QStringLiteral("只读文件系统");
    case JunkObstacle::OtherFileSystem:
        return QStringLiteral("其他文件系统挂载于此");
    case JunkObstacle::Unreadable:
        return QStringLiteral("无法读取");
    case JunkObstacle::UnsafeRoot:
        return QStringLiteral("所在位置不安全");
    case JunkObstacle::RootChanged:
        return QStringLiteral("所在位置在扫描后已改变");
    case JunkObstacle::Failed:
        return QStringLiteral("删除失败");
    }
    // Reached for None, and for any value outside the enumerators above, giving an empty text.
    return QString();
}
