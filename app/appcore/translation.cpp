// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appcore/translation.h"

#include "core/system/logging.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initTranslations()
{
    Q_INIT_RESOURCE(translations);
}

bool Translation::wantsEnglish(const QStringList &uiLanguages, const QString &messagesLocale)
{
    const QString locale = messagesLocale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return false;
    // The first language of the list that we speak decides; a list of only
    // others gets English, which more of their speakers read than Chinese.
    for (const QString &language : uiLanguages + QStringList{locale}) {
        switch (QLocale(language).language()) {
        case QLocale::Chinese:
            return false;
        case QLocale::English:
            return true;
        default:
            break;
        }
    }
    return true;
}

QString Translation::messagesLocale()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

bool Translation::install()
{
    if (!wantsEnglish(QLocale().uiLanguages(), messagesLocale()))
        return false;
    initTranslations();
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/translations/tidvarn_en.qm"))) {
        qCWarning(lcStartup) << "The English translation could not be loaded";
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
