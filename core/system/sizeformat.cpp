// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/sizeformat.h"

#include <charconv>

namespace {

// Labels for one style: the singular for exactly one byte, the plural below 1024, then one label
// per power of 1024.
struct Units {
    const char *one;
    const char *bytes;
    const char *kilo;
    const char *mega;
    const char *giga;
    const char *tera;
};

QString format(quint64 bytes, const Units &units)
{
    constexpr quint64 kib = 1024;
    constexpr quint64 mib = kib * 1024;
    constexpr quint64 gib = mib * 1024;
    constexpr quint64 tib = gib * 1024;

    // Only exactly 1 takes the singular ("1 byte"); 0 and 2 to 1023 take the plural label.
    if (bytes == 1)
        return QStringLiteral("%1 %2").arg(bytes).arg(QLatin1String(units.one));
    if (bytes < kib)
        return QStringLiteral("%1 %2").arg(bytes).arg(QLatin1String(units.bytes));

    double value = 0;
    const char *unit = nullptr;
    // Picks the largest unit not above bytes, so 1536 becomes 1.5 and prints "1.5 KB". From 1024
    // TiB upward the value stays in TB, for example "2048.0 TB".
    if (bytes < mib) {
        value = double(bytes) / kib;
        unit = units.kilo;
    } else if (bytes < gib) {
        value = double(bytes) / mib;
        unit = units.mega;
    } else if (bytes < tib) {
        value = double(bytes) / gib;
        unit = units.giga;
    } else {
        value = double(bytes) / tib;
        unit = units.tera;
    }
    // to_chars rounds exactly as printf("%.1f") does, but never uses the
    // locale's decimal point.
    char digits[32];
    // 32 chars are enough: the largest quint64 divided by tib is 16777216.0, ten characters.
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr;
    return QStringLiteral("%1 %2").arg(QLatin1String(digits, int(end - digits)), QLatin1String(unit));
}

} // namespace

QString SizeFormat::formatSize(quint64 bytes)
{
    return format(bytes, {"byte", "Byte", "KB", "MB", "GB", "TB"});
}

QString SizeFormat::formatSizeShort(quint64 bytes)
{
    return format(bytes, {"b", "B", "K", "M", "G", "T"});
}
