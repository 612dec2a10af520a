// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junk/junkcategory.h"

#include <QCoreApplication>

const QVector<JunkCategory> &JunkCategory::all()
{
    // Built once on the first call and kept for the program's life, so the references all()
    // returns and the pointers find() returns stay valid. Each row lists type, id, label,
    // tickedByDefault, oneRow, then its sources. HomeCache serves two rows: its browser folders go
    // to browser, and the rest to cache.
    static const QVector<JunkCategory> categories{
        {OptionCache,
         "cache",
         QT_TRANSLATE_NOOP("JunkCategory", "应用缓存"),
         true,
         false,
         {{JunkRoot::AptArchives, JunkListing::Files},
          {JunkRoot::PacmanPackages, JunkListing::Files},
          {JunkRoot::HomeCache, JunkListing::AppCaches}}},
        {OptionLog,
         "log",
         QT_TRANSLATE_NOOP("JunkCategory", "日志文件"),
         true,
         false,
         {{JunkRoot::CrashReports, JunkListing::Files}, {JunkRoot::Logs, JunkListing::Entries}}},
        {OptionBrowser,
         "browser",
         QT_TRANSLATE_NOOP("JunkCategory", "浏览器缓存"),
         false,
         false,
         {{JunkRoot::HomeCache, JunkListing::BrowserFolders},
          {JunkRoot::FirefoxCache, JunkListing::BrowserProfiles},
          {JunkRoot::FlatpakFirefoxCache, JunkListing::BrowserProfiles},
          {JunkRoot::FlatpakChromiumCache, JunkListing::BrowserProfiles}}},
        {OptionRecycleBin,
         "trash",
         QT_TRANSLATE_NOOP("JunkCategory", "回收站"),
         false,
         true,
         {{JunkRoot::Trash, JunkListing::TrashFolders}}},
    };
    return categories;
}

const JunkCategory *JunkCategory::find(OptionType type)
{
    // Linear scan of the rows in table order. It returns a pointer into the static table, never a
    // copy.
    for (const JunkCategory &category : all()) {
        if (category.type == type)
            return &category;
    }
    return nullptr;
}

QString JunkCategory::translatedLabel() const
{
    // QT_TRANSLATE_NOOP only marks the label; the lookup happens here, in the same "JunkCategory"
    // context. Qt returns the source text when no translation is loaded.
    return QCoreApplication::translate("JunkCategory", label);
}
