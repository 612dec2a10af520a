// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Byte counts as the user reads them: "1.5 KB" on the pages, "1.5 K" on the
// speed ball. Always "." as the decimal point.
namespace SizeFormat {

QString formatSize(quint64 bytes);
QString formatSizeShort(quint64 bytes);

} // namespace SizeFormat
