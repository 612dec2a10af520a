// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/startup/entryicon.h"

#include "core/system/logging.h"
#include "core/system/safefile.h"
#include "pages/startup/iconthemeindex.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPixmap>

namespace {

constexpr qint64 maxIconBytes = 4 * 1024 * 1024;
constexpr int maxIconSide = 1024;
// Large enough for every place an entry icon is shown, at twice the scale.
constexpr int iconSide = 128;

QImage imageFile(const QString &path, int side)
{
    QByteArray bytes;
    if (!SafeFile::readRegular(path, &bytes, maxIconBytes))
        return QImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const bool vector = reader.format().startsWith("svg");
    if (!size.isValid() || (!vector && (size.width() > maxIconSide || size.height() > maxIconSide)))
        return QImage();
    if (vector || size.width() > side || size.height() > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

QImage EntryIcon::imageFromText(const QString &icon, const QString &theme, int side)
{
    if (icon.isEmpty())
        return QImage();
    if (QDir::isAbsolutePath(icon))
        return imageFile(icon, side);
    // Qt would join such a name onto the theme folders and open what it
    // finds there, "../" and all.
    if (icon.contains(QLatin1Char('/'))) {
        qCWarning(lcAutostart).noquote() << QStringLiteral("Icon %1 refused: an icon name holds no '/'").arg(icon);
        return QImage();
    }
    const QStringList files = IconThemeIndex::files(icon, theme);
    for (const QString &file : files) {
        QImage image = imageFile(file, side);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

QIcon EntryIcon::fromText(const QString &icon)
{
    const QImage image = imageFromText(icon, QIcon::themeName(), iconSide);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QIcon EntryIcon::placeholder()
{
    // Never destroyed: a pixmap must not outlive the application object.
    static const QIcon *icon = new QIcon(QStringLiteral(":/resources/app.png"));
    return *icon;
}
