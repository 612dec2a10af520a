#pragma once

#include <QString>

// Builds the application style sheet once from ":/qss/app.qss", with the
// "@name" variables of ":/qss/values.ini" substituted.
class StyleManager
{
public:
    static StyleManager *instance();

    const QString &styleSheet();

private:
    StyleManager();

    QString m_styleSheet;
};
