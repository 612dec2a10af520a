// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/clean/cleanrows.h"

#include "core/junkcategory.h"

void CleanRows::clear()
{
    m_entries.clear();
    m_rows.clear();
    m_rowOfEntry.clear();
}

int CleanRows::add(OptionType type, const JunkEntryList &entries)
{
    const int first = m_rows.size();
    const JunkCategory *category = JunkCategory::find(type);
    const bool whole = category && category->oneRow;
    if (whole) {
        Row row;
        row.category = type;
        row.wholeCategory = true;
        m_rows.append(row);
    }
    for (const JunkEntry &entry : entries) {
        const int id = m_entries.size();
        m_entries.append(entry);
        if (!whole) {
            Row row;
            row.category = type;
            m_rows.append(row);
        }
        m_rows.last().entries.append(id);
        m_rowOfEntry.append(m_rows.size() - 1);
    }
    return first;
}

quint64 CleanRows::size(int row) const
{
    quint64 total = 0;
    for (int id : m_rows.at(row).entries) {
        const JunkEntry &entry = m_entries.at(id);
        total = addBytes(total, entry.removable ? entry.size : 0);
    }
    return total;
}

const JunkEntry *CleanRows::blocker(int row) const
{
    const JunkEntry *first = nullptr;
    for (int id : m_rows.at(row).entries) {
        const JunkEntry &entry = m_entries.at(id);
        if (entry.removable)
            return nullptr;
        if (!first)
            first = &entry;
    }
    return first;
}

const JunkEntry *CleanRows::partlyKept(int row) const
{
    for (int id : m_rows.at(row).entries) {
        if (m_entries.at(id).obstacle != JunkObstacle::None)
            return &m_entries.at(id);
    }
    return nullptr;
}

void CleanRows::applyClean(const QVector<int> &entries, const QVector<JunkCleanResult> &results)
{
    for (int i = 0; i < results.size(); ++i) {
        const JunkCleanResult &result = results.at(i);
        if (!result.reached)
            continue;
        JunkEntry &entry = m_entries[entries.at(i)];
        entry.size = 0;
        if (!result.gone) {
            entry.removable = false;
            entry.obstacle = result.obstacle == JunkObstacle::None ? JunkObstacle::Failed : result.obstacle;
        }
    }
}
