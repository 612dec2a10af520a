// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Tool tips take text that looks like markup as rich text. Names and paths
// come from other programs' files, so they are escaped into a paragraph that
// shows them exactly as they are.
namespace PlainToolTip {

QString text(const QString &plain);

} // namespace PlainToolTip
