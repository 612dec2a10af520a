// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QSettings;

namespace CleanStatisticsKeys {
inline constexpr char LastCleanSize[] = "LastCleanSize";
inline constexpr char LastCleanTime[] = "LastCleanTime";
inline constexpr char TotalCleanSize[] = "TotalCleanSize";
} // namespace CleanStatisticsKeys

// The tally of junk cleaning kept in settings.ini under the application's
// configuration folder: the last clean's size and time, and the total freed.
class CleanStatistics
{
public:
    static CleanStatistics *instance();

    quint64 lastCleanTime() const;
    QString lastCleanSizeText() const;
    QString totalCleanSizeText() const;

    void recordClean(quint64 cleanedBytes);

private:
    CleanStatistics();

    QSettings *m_settings;
    QString m_configDir;
};
