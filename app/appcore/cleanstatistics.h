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

    struct Values {
        quint64 lastSize = 0;
        qint64 lastTime = 0;
        quint64 totalSize = 0;
        bool operator==(const Values &other) const
        {
            return lastSize == other.lastSize && lastTime == other.lastTime && totalSize == other.totalSize;
        }
    };
    // The file's text as QSettings writes it (the keys in its [General]
    // group) and back; a value that is not a number of its range reads as 0.
    static Values parse(const QByteArray &text);
    static QByteArray text(const Values &values);

private:
    CleanStatistics();
    Values read() const;

    QString m_configDir;
    QString m_path;
};
