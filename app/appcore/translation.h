// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The interface is written in Chinese; an English translation is compiled
// into the program and used for every language but Chinese.
namespace Translation {

// Chinese under the C or POSIX locale (as for gettext, a LANGUAGE list
// does not count there) and when Chinese comes before English among the
// preferred UI languages; English otherwise, also for languages that
// have no translation of their own.
bool wantsEnglish(const QStringList &uiLanguages, const QString &messagesLocale);
// The messages locale of the environment: LC_ALL, LC_MESSAGES or LANG,
// the first one set.
QString messagesLocale();
// Installs the English translation on the running application when the
// user's locale asks for it; true when it was installed.
bool install();

} // namespace Translation
