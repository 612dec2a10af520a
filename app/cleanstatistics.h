// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace CleanStatisticsKeys {
inline constexpr char LastCleanSize[] = "LastCleanSize";
inline constexpr char LastCleanTime[] = "LastCleanTime";
inline constexpr char TotalCleanSize[] = "TotalCleanSize";
} // namespace CleanStatisticsKeys

// The tally of junk cleaning kept in settings.ini under the application's
// configuration folder: the last clean's size and time, and the total freed.
// The window and the command line share the file, so every read starts from
// the disk and every record is a locked read-modify-write. The file is read
// and written only as a regular file of its own: a link there is replaced,
// never followed, and a FIFO or device is never opened for reading.
class CleanStatistics
{
public:
    static CleanStatistics *instance();

    quint64 lastCleanTime() const;
    QString lastCleanSizeText() const;
    QString totalCleanSizeText() const;

    // Records one finished clean. False when it could not be saved, with
    // the reason, for the user, in *error; the file is then unchanged.
    bool recordClean(quint64 cleanedBytes, QString *error = nullptr);

    QString filePath() const { return m_path; }

private:
    struct Values {
        quint64 lastSize = 0;
        qint64 lastTime = 0;
        quint64 totalSize = 0;
    };

    CleanStatistics();
    Values read() const;

    QString m_configDir;
    QString m_path;
};
