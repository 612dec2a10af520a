// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/clean/cleanrows.h"

#include "core/junk/junkcategory.h"

// Keeps a scan's entries as display rows in three parallel containers: m_entries holds every entry
// in scan order, m_rows gives each row a half-open range of entry ids, and m_rowOfEntry maps each
// entry id back to its row. add appends one category at a time, size, blocker and partlyKept walk
// a row's range, and applyClean rewrites entries in place so later queries show what stayed.
void CleanRows::clear()
{
    m_entries.clear();
    m_rows.clear();
    m_rowOfEntry.clear();
}

int CleanRows::add(OptionType type, const JunkEntryList &entries)
{
    // Both counts are taken before appending, so the new rows and ranges start at the new entries.
    const int first = m_rows.size();
    const int firstEntry = m_entries.size();
    m_entries += entries;
    const JunkCategory *category = JunkCategory::find(type);
    if (category && category->oneRow) {
        m_rows.append({type, firstEntry, m_entries.size(), true});
        // Each new entry maps to the single row: with 5 entries already mapped and 3 added, ids 5
        // to 7 all get row first. An empty list still makes a row, with an empty range.
        m_rowOfEntry.insert(m_rowOfEntry.size(), entries.size(), first);
        return first;
    }
    m_rows.reserve(m_rows.size() + entries.size());
    m_rowOfEntry.reserve(m_entries.size());
    for (int id = firstEntry; id < m_entries.size(); ++id) {
        m_rowOfEntry.append(m_rows.size());
        m_rows.append({type, id, id + 1, false});
    }
    return first;
}

quint64 CleanRows::size(int row) const
{
    quint64 total = 0;
    for (int id = firstEntry(row); id < endEntry(row); ++id) {
        const JunkEntry &entry = m_entries.at(id);
        // An entry that cannot go adds nothing to the row's total.
        total = addBytes(total, entry.removable ? entry.size : 0);
    }
    return total;
}

const JunkEntry *CleanRows::blocker(int row) const
{
    const JunkEntry *first = nullptr;
    for (int id = firstEntry(row); id < endEntry(row); ++id) {
        const JunkEntry &entry = m_entries.at(id);
        // A single removable entry means the row can be ticked, so there is no blocker.
        if (entry.removable)
            return nullptr;
        if (!first)
            first = &entry;
    }
    return first;
}

const JunkEntry *CleanRows::partlyKept(int row) const
{
    for (int id = firstEntry(row); id < endEntry(row); ++id) {
        if (m_entries.at(id).obstacle != JunkObstacle::None)
            return &m_entries.at(id);
    }
    return nullptr;
}

void CleanRows::applyClean(const QVector<int> &entries, const QVector<JunkCleanResult> &results)
{
    for (int i = 0; i < results.size(); ++i) {
        const JunkCleanResult &result = results.at(i);
        // Results pair with entries by position; an entry the clean never reached keeps its size
        // and flags.
        if (!result.reached)
            continue;
        JunkEntry &entry = m_entries[entries.at(i)];
        entry.size = 0;
        if (!result.gone) {
            entry.removable = false;
            // A stayed entry always carries a reason, Failed when the cleaner gave none, so
            // partlyKept finds it.
            entry.obstacle = result.obstacle == JunkObstacle::None ? JunkObstacle::Failed : result.obstacle;
        }
    }
}
