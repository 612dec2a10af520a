// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/stylemanager.h"

#include "app/appcore/cleanstatistics.h"

#include <DGuiApplicationHelper>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QWidget>

DGUI_USE_NAMESPACE

namespace {

const char *const valuesFiles[] = {":/qss/values.ini", ":/qss/values-dark.ini"};

// Declarations that forms write into single widgets' own sheets and that need
// another colour in the dark theme, each with the variable holding its colour.
// The light values spell these colours exactly as the forms do, so a light
// sheet comes back unchanged.
const struct {
    const char *property;
    const char *lightColour;
    const char *variable;
} ownSheetColours[] = {
    {"color", "#4D506A", "@fgPrimary"},
    {"color", "rgb(229, 229, 229)", "@line"},
    {"color", "#323232", "@ballText"},
};

StyleManager::Theme themeOf(DGuiApplicationHelper::ColorType type)
{
    return type == DGuiApplicationHelper::DarkType ? StyleManager::Dark : StyleManager::Light;
}

} // namespace

StyleManager *StyleManager::instance()
{
    static StyleManager *manager = new StyleManager;
    return manager;
}

// The statistics store exists from start-up on, before any page reads it.
StyleManager::StyleManager()
{
    CleanStatistics::instance();
    DGuiApplicationHelper *helper = DGuiApplicationHelper::instance();
    m_theme = themeOf(helper->themeType());
    connect(helper, &DGuiApplicationHelper::themeTypeChanged, this,
            [this](DGuiApplicationHelper::ColorType type) { setTheme(themeOf(type)); });
}

const StyleManager::Values &StyleManager::values(Theme theme) const
{
    Values &values = m_values[theme];
    if (values.isEmpty()) {
        QSettings settings(QString::fromLatin1(valuesFiles[theme]), QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys)
            values.append({key, settings.value(key).toString()});
    }
    return values;
}

const QString &StyleManager::styleSheet()
{
    return styleSheet(m_theme);
}

const QString &StyleManager::styleSheet(Theme theme)
{
    QString &cached = m_styleSheets[theme];
    if (!cached.isEmpty())
        return cached;

    QFile file(QStringLiteral(":/qss/app.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return cached;

    const QByteArray raw = file.readAll();
    QString sheet = QString::fromUtf8(raw.constData(), qstrnlen(raw.constData(), uint(raw.size())));
    for (const auto &variable : values(theme))
        sheet.replace(variable.first, variable.second, Qt::CaseSensitive);
    cached = sheet;
    return cached;
}

QString StyleManager::value(const QString &name) const
{
    for (const auto &variable : values(m_theme)) {
        if (variable.first == name)
            return variable.second;
    }
    return name;
}

void StyleManager::setTheme(Theme theme)
{
    if (theme == m_theme)
        return;
    const QString previous = styleSheet();
    m_theme = theme;
    const QString &next = styleSheet();
    followWithPalette(theme);

    // The application and the dialogs that set the sheet on themselves still
    // carry the previous theme's text.
    if (!previous.isEmpty()) {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        if (app && app->styleSheet() == previous)
            app->setStyleSheet(next);
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            if (widget->styleSheet() == previous)
                widget->setStyleSheet(next);
        }
    }
    emit themeChanged(theme);
}

// What no rule colours (the result tree's base, message boxes, tool tips)
// comes from the palette. Under deepin's platform theme DTK has already put
// the new theme's palette in place; elsewhere the application keeps the
// palette it was given at start, so the manager puts DTK's palette of the
// theme in place itself, and gives back the replaced one when its theme
// returns.
void StyleManager::followWithPalette(Theme theme)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    const auto type = theme == Dark ? DGuiApplicationHelper::DarkType : DGuiApplicationHelper::LightType;
    if (m_replacedPalette && DGuiApplicationHelper::toColorType(*m_replacedPalette) == type) {
        QGuiApplication::setPalette(*m_replacedPalette);
        m_replacedPalette.reset();
    } else if (DGuiApplicationHelper::toColorType(QGuiApplication::palette()) != type) {
        m_replacedPalette = QGuiApplication::palette();
        QGuiApplication::setPalette(DGuiApplicationHelper::standardPalette(type));
    }
}

QString StyleManager::themedOwnSheet(const QString &formSheet) const
{
    QString sheet = formSheet;
    for (const auto &colour : ownSheetColours) {
        const QString property = QString::fromLatin1(colour.property);
        sheet.replace(QStringLiteral("%1: %2;").arg(property, QString::fromLatin1(colour.lightColour)),
                      QStringLiteral("%1: %2;").arg(property, value(QString::fromLatin1(colour.variable))));
    }
    return sheet;
}

void StyleManager::followTheme(QWidget *widget)
{
    const QString formSheet = widget->styleSheet();
    auto apply = [this, widget, formSheet] {
        const QString sheet = themedOwnSheet(formSheet);
        if (sheet != widget->styleSheet())
            widget->setStyleSheet(sheet);
    };
    apply();
    connect(this, &StyleManager::themeChanged, widget, apply);
}
