// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/hidpipixmap.h"

#include <QFileInfo>
#include <QGuiApplication>

QPixmap HiDpiPixmap::load(const QString &path)
{
    // Also for ratios between 1 and 2: a finer image scaled down looks better
    // than a coarser one scaled up.
    if (qApp && qApp->devicePixelRatio() > 1.0) {
        QPixmap large;
        if (large.load(doubleSizePath(path))) {
            large.setDevicePixelRatio(2.0);
            return large;
        }
    }
    return QPixmap(path);
}

QString HiDpiPixmap::doubleSizePath(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return path + QStringLiteral("@2x");
    return path.left(path.size() - suffix.size() - 1) + QStringLiteral("@2x.") + suffix;
}
