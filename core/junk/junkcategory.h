// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkentry.h"
#include "core/junk/optiontype.h"

#include <QString>
#include <QVector>

// How a category's root folder is listed.
enum class JunkListing {
    Files,   // its plain files and links to them
    Entries, // its files and folders and links to them
    // Entries but the browsers' folders, which have a category of their own.
    AppCaches,
    // The browsers' cache folders in it (see JunkPaths), today's browser
    // first whether it exists or not.
    BrowserFolders,
    // Entries, looked at only when the category's BrowserFolders root was
    // not refused: nothing below a refused "~/.cache" is touched.
    BrowserProfiles,
    // Its "files" and "info"; a scan of them is not cut short by a stop.
    TrashFolders,
};

struct JunkSource {
    JunkRoot root;
    JunkListing listing;
};

// One junk category: everything the scanner, the Clean page and the
// command line know of it. A new category is one row of all().
struct JunkCategory {
    OptionType type;
    // The command line's name for it.
    const char *id;
    // Marked for translation in the "JunkCategory" context.
    const char *label;
    bool tickedByDefault;
    // The Clean page shows all its entries as one row, ticked together.
    bool oneRow;
    // Listed in this order; a package cache only when it belongs to the
    // package manager in use.
    QVector<JunkSource> sources;

    QString translatedLabel() const;

    // In the Clean page's order, which is also the command line's.
    static const QVector<JunkCategory> &all();
    // The row of type; nullptr for OptionEnd and anything not in the table.
    static const JunkCategory *find(OptionType type);
};
