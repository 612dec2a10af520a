// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/startup/entryicon.h"

#include "core/safefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

namespace {

constexpr qint64 maxIconBytes = 4 * 1024 * 1024;
constexpr int maxIconSide = 1024;
// Large enough for every place an entry icon is shown, at twice the scale.
constexpr int iconSide = 128;

QIcon iconFile(const QString &path)
{
    QByteArray bytes;
    if (!SafeFile::readRegular(path, &bytes, maxIconBytes))
        return QIcon();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const bool vector = reader.format().startsWith("svg");
    if (!size.isValid() || (!vector && (size.width() > maxIconSide || size.height() > maxIconSide)))
        return QIcon();
    if (size.width() > iconSide || size.height() > iconSide)
        reader.setScaledSize(size.scaled(iconSide, iconSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

QIcon EntryIcon::fromText(const QString &icon)
{
    if (icon.isEmpty())
        return QIcon();
    // QIcon::fromTheme() would load an absolute path itself, lazily and
    // without any of the checks above.
    if (QFileInfo(icon).isAbsolute())
        return iconFile(icon);
    const QIcon themed = QIcon::fromTheme(icon);
    return themed.isNull() ? iconFile(icon) : themed;
}
