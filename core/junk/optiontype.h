// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>

// The junk categories; what each one is and holds is its row in
// JunkCategory::all(). The values index the Clean page's option rows, are
// stored in its result tree and travel in queued signals, so they are fixed.
enum OptionType {
    OptionCache = 0,
    OptionLog = 1,
    OptionBrowser = 2,
    OptionRecycleBin = 3,
    OptionEnd = 4,
};

Q_DECLARE_METATYPE(OptionType)
