// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/plaintooltip.h"

#include <QTextDocument>

QString PlainToolTip::text(const QString &plain)
{
    // Only text that Qt would take for markup is escaped; the no-wrap paragraph keeps long paths
    // on one line.
    return Qt::mightBeRichText(plain) ? Qt::convertFromPlainText(plain, Qt::WhiteSpaceNoWrap) : plain;
}
