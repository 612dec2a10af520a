// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkcleaner.h"
#include "core/junk/junkentry.h"
#include "core/junk/optiontype.h"

#include <QVector>

// A scan's entries as the Clean page's rows: one row per entry, except for
// a category shown as one row (the trash: its "files" and "info" go
// together), whose row stands for all its entries. The tree holds the ticks; this knows what each row stands for
// and what a clean made of it.
class CleanRows
{
public:
    void clear();
    // Adds a category's entries; its rows are the ids from the one returned
    // up to count().
    int add(OptionType type, const JunkEntryList &entries);
    int count() const { return m_rows.size(); }

    const JunkEntryList &entries() const { return m_entries; }
    // A row's entries are the ids from firstEntry() up to endEntry().
    int firstEntry(int row) const { return m_rows.at(row).first; }
    int endEntry(int row) const { return m_rows.at(row).end; }
    OptionType category(int row) const { return m_rows.at(row).category; }
    int rowOf(int entry) const { return m_rowOfEntry.at(entry); }
    // A row that stands for its whole category: named after it, and kept
    // after a clean to show what is left.
    bool isWholeCategory(int row) const { return m_rows.at(row).wholeCategory; }

    // Bytes a clean of the row releases.
    quint64 size(int row) const;
    // The entry that keeps the row from being ticked: the first of a row
    // none of whose entries can go; nullptr when something of it can go.
    const JunkEntry *blocker(int row) const;
    // The first entry of the row that partly stays; nullptr when none does.
    const JunkEntry *partlyKept(int row) const;

    // Takes a clean's results for the entries it was given: what went is
    // 0 bytes, what stayed is no longer removable and names its reason.
    void applyClean(const QVector<int> &entries, const QVector<JunkCleanResult> &results);

private:
    struct Row {
        OptionType category = OptionEnd;
        int first = 0;
        int end = 0;
        bool wholeCategory = false;
    };

    JunkEntryList m_entries;
    QVector<Row> m_rows;
    QVector<int> m_rowOfEntry;
};
