// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entry files: our own line parser that reads name, icon and state,
// and the byte editor that switches entries on and off.
#include "core/autostart/desktopfile.h"
#include "core/packages/installedappinfo.h"
#include "fuzz/fuzzsupport.h"

namespace {

const QString mainGroup = QStringLiteral("Desktop Entry");

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzSupport::writeFile(QStringLiteral("entry.desktop"), data, size);
    {
        const DesktopFile entry(path);
        entry.getName();
        entry.getIcon();
        entry.isStartup();
    }
    // The uninstaller reads the names of the app store's entries the same way.
    InstalledAppInfo app;
    app.desktopFile = path;
    app.loadDesktopInfo();

    DesktopFile::readGroup(path, QString());

    // A switch edits the bytes: only the main group's "Hidden" line may
    // change, nothing else of the file.
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const DesktopFile::Group group = DesktopFile::parseGroup(bytes, mainGroup);
    QByteArray off;
    if (!DesktopFile::withHidden(bytes, true, &off))
        return 0;
    DesktopFile::Group expected = group;
    expected.insert(QStringLiteral("Hidden"), QStringLiteral("true"));
    if (DesktopFile::parseGroup(off, mainGroup) != expected)
        FuzzSupport::fail("switching off changed more than the Hidden value");
    QByteArray on;
    if (!DesktopFile::withHidden(off, false, &on))
        FuzzSupport::fail("a switched-off entry lost its main group");
    expected.insert(QStringLiteral("Hidden"), QStringLiteral("false"));
    if (DesktopFile::parseGroup(on, mainGroup) != expected)
        FuzzSupport::fail("switching on changed more than the Hidden value");
    // Off again gives the first switch's bytes.
    QByteArray again;
    DesktopFile::withHidden(on, true, &again);
    if (again != off)
        FuzzSupport::fail("switching is not its own inverse");

    // And the file written by a switch reads as switched off.
    const QString copy = FuzzSupport::filePath(QStringLiteral("copy.desktop"));
    {
        const DesktopFile entry(path);
        if (!entry.copyTo(copy, SafeFile::Existing::Replace))
            FuzzSupport::fail("cannot write", copy);
    }
    {
        DesktopFile entry(copy);
        if (!entry.setStartup(false))
            FuzzSupport::fail("cannot write", copy);
    }
    if (DesktopFile(copy).isStartup())
        FuzzSupport::fail("an entry switched off reads as on");
    return 0;
}
