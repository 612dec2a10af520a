/*
 * Builds the application style sheet on first request and caches it. The sheet comes from the
 * app.qss resource, and each key of the values.ini resource is replaced in it by that key's value.
 */
#include "app/stylemanager.h"

#include "app/cleanstatistics.h"

#include <QFile>
#include <QSettings>

StyleManager *StyleManager::instance()
{
    static StyleManager *manager = new StyleManager;
    return manager;
}

// The statistics store exists from start-up on, before any page reads it.
StyleManager::StyleManager()
{
    CleanStatistics::instance();
}

const QString &StyleManager::styleSheet()
{
    // An empty cache means not built yet. A sheet that failed to load stays empty, so each later
    // call tries again.
    if (!m_styleSheet.isEmpty())
        return m_styleSheet;

    QSettings values(QStringLiteral(":/qss/values.ini"), QSettings::IniFormat);
    QFile file(QStringLiteral(":/qss/app.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return m_styleSheet;

    const QByteArray raw = file.readAll();
    // The text is cut at its first NUL byte, if it has one.
    QString sheet = QString::fromUtf8(raw.constData(), qstrnlen(raw.constData(), uint(raw.size())));
    const QStringList keys = values.allKeys();
    for (const QString &key : keys)
        sheet.replace(key, values.value(key).toString(), Qt::CaseSensitive);
    m_styleSheet = sheet;
    return m_styleSheet;
}
