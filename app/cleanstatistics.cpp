// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cleanstatistics.h"

#include "core/sizeformat.h"

#include <QDateTime>
#include <QSettings>
#include <QStandardPaths>

CleanStatistics *CleanStatistics::instance()
{
    static CleanStatistics *statistics = new CleanStatistics;
    return statistics;
}

CleanStatistics::CleanStatistics()
    : m_configDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
{
    m_settings = new QSettings(QStringLiteral("%1/settings.ini").arg(m_configDir), QSettings::IniFormat);
}

// The command line records its cleans in the same file from another
// process: each read and each record starts from what is on disk (sync()
// rereads the file only when it changed).
quint64 CleanStatistics::lastCleanTime() const
{
    m_settings->sync();
    return m_settings->value(QLatin1String(CleanStatisticsKeys::LastCleanTime)).toULongLong();
}

QString CleanStatistics::lastCleanSizeText() const
{
    m_settings->sync();
    return SizeFormat::formatSize(m_settings->value(QLatin1String(CleanStatisticsKeys::LastCleanSize)).toULongLong());
}

QString CleanStatistics::totalCleanSizeText() const
{
    m_settings->sync();
    return SizeFormat::formatSize(m_settings->value(QLatin1String(CleanStatisticsKeys::TotalCleanSize)).toULongLong());
}

void CleanStatistics::recordClean(quint64 cleanedBytes)
{
    m_settings->sync();
    m_settings->setValue(QLatin1String(CleanStatisticsKeys::LastCleanSize), cleanedBytes);
    const quint64 total = m_settings->value(QLatin1String(CleanStatisticsKeys::TotalCleanSize)).toULongLong()
                          + cleanedBytes;
    m_settings->setValue(QLatin1String(CleanStatisticsKeys::TotalCleanSize), total);
    m_settings->setValue(QLatin1String(CleanStatisticsKeys::LastCleanTime), QDateTime::currentSecsSinceEpoch());
    // The settings object lives as long as the process and is never
    // destroyed, so write now rather than trust a later deferred save.
    m_settings->sync();
}
