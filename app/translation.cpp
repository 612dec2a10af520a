// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/translation.h"

#include "core/logging.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool Translation::wantsEnglish(const QStringList &uiLanguages, const QString &messagesLocale)
{
    // Strips the codeset and modifier, so "en_US.UTF-8@euro" gives "en_US".
    const QString locale = messagesLocale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return false;
    return !uiLanguages.isEmpty() && QLocale(uiLanguages.constFirst()).language() == QLocale::English;
}

QString Translation::messagesLocale()
{
    // The order is the precedence, and an empty value counts as unset.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    // With none set, the empty result makes wantsEnglish return false, as for C.
    return QString();
}

bool Translation::install()
{
    if (!wantsEnglish(QLocale().uiLanguages(), messagesLocale()))
        return false;
    // Registers the compiled-in translations resource only once English is chosen.
    Q_INIT_RESOURCE(translations);
    // Parented to the application, so an installed translator lives as long as it.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/translations/tidvarn_en.qm"))) {
        qCWarning(lcStartup) << "The English translation could not be loaded";
        // A translator that failed to load is freed here, not left to its parent.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
