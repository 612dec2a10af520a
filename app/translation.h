// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The interface is written in Chinese; an English translation is compiled
// into the program and used only when the user prefers English.
class Translation
{
public:
    // English when the first preferred UI language is English and the
    // messages locale is a real one: as for gettext, a LANGUAGE list does
    // not count under the C or POSIX locale.
    static bool wantsEnglish(const QStringList &uiLanguages, const QString &messagesLocale);
    // The messages locale of the environment: LC_ALL, LC_MESSAGES or LANG,
    // the first one set.
    static QString messagesLocale();
    // Installs the English translation on the running application when the
    // user's locale asks for it; true when it was installed.
    static bool install();
};
