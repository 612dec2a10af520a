// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>

// The junk categories. The values index the Clean page's option rows and are
// stored in its result tree, so they are fixed.
enum OptionType {
    OptionCache = 0,
    OptionLog = 1,
    OptionBrowser = 2,
    OptionRecycleBin = 3,
    OptionEnd = 4,
};

Q_DECLARE_METATYPE(OptionType)
