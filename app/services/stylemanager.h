// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPalette>
#include <QPair>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

class QWidget;

// Builds the application style sheet from ":/qss/app.qss", with the "@name"
// variables of the theme's values file substituted: ":/qss/values.ini" for the
// light theme, ":/qss/values-dark.ini" for the dark one. It follows DTK's
// theme: when that changes, every widget that carries the sheet gets the
// other theme's sheet, and the widgets handed to followTheme() get their own
// sheets recoloured.
class StyleManager : public QObject
{
    Q_OBJECT
public:
    enum Theme { Light, Dark };
    Q_ENUM(Theme)

    static StyleManager *instance();

    // The sheet of the current theme.
    const QString &styleSheet();
    const QString &styleSheet(Theme theme);
    Theme theme() const { return m_theme; }
    void setTheme(Theme theme);

    // The value of one variable in the current theme ("@imgBall" gives the
    // speed ball's picture); the name itself when the values file lacks it,
    // as in the sheet.
    QString value(const QString &name) const;

    // A style sheet that a form gives a single widget wins over the
    // application's sheet. Such a widget keeps its form's sheet in the light
    // theme; in the dark theme the colours of a few known declarations come
    // from the dark values. The widget follows every later change of theme.
    void followTheme(QWidget *widget);
    QString themedOwnSheet(const QString &formSheet) const;

signals:
    void themeChanged(StyleManager::Theme theme);

private:
    using Values = QVector<QPair<QString, QString>>;

    StyleManager();
    const Values &values(Theme theme) const;
    void followWithPalette(Theme theme);

    Theme m_theme = Light;
    std::array<QString, 2> m_styleSheets;
    mutable std::array<Values, 2> m_values;
    std::optional<QPalette> m_replacedPalette;
};
