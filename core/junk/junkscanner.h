// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/junk/junkcleaner.h"
#include "core/junk/junkentry.h"
#include "core/junk/optiontype.h"

#include <atomic>

// Lists and measures the junk of one category. Blocking, callable from any
// thread; scan() never touches a file.
//
// A category's root folders and how each is listed are its row in
// JunkCategory::all(). Sources, in order: the package cache of the detected
// package manager
// (apt's "/var/cache/apt/archives", or "/var/cache/pacman/pkg" for dnf, yum
// and pacman; regular files and links to them) and the entries of
// "~/.cache" but the browsers' folders for OptionCache; the files of
// "/var/crash" and the entries of "/var/log" for OptionLog; for
// OptionBrowser "~/.cache/uosbrowser" itself, whether it exists or not, the
// Chromium browsers' folders of "~/.cache" (see JunkPaths), each Firefox
// profile's folder in "~/.cache/mozilla/firefox" and the entries of the
// Flatpak Firefox and Chromium cache folders, a running browser's kept
// whole (BrowserRunning); "files" and "info" of "~/.local/share/Trash" for
// OptionRecycleBin; nothing for OptionEnd. Hidden names, dangling links and
// special files are not listed; a listed link stands for itself. A root
// folder that is refused (see CategoryRoot) is one entry that names it and
// why (wholeRoot); for "~/.cache" under OptionBrowser the browser entry
// says why instead.
class JunkScanner
{
public:
    // stop, when given and raised, ends the scan early with what it has.
    static JunkEntryList scan(OptionType type, const std::atomic_bool *stop = nullptr);

    // Lists as scan() does and, in the same walk, removes what scan() would
    // call removable, as JunkCleaner::clean() would remove it: results gets
    // one entry per listed entry, whose sizes are what was removed and what
    // is left. When stop is raised the entries in hand are finished and the
    // rest are listed but left unreached.
    static JunkEntryList scanAndRemove(OptionType type, const std::atomic_bool *stop,
                                       QVector<JunkCleanResult> *results);

private:
    static JunkEntryList walk(OptionType type, const std::atomic_bool *stop, QVector<JunkCleanResult> *removed);
};
