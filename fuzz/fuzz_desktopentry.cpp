// Desktop entry files: the settings view that reads name, icon and state,
// and our own line parser and writer that switch entries on and off.
#include "core/desktopfile.h"
#include "core/installedappinfo.h"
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

    // Switching rebuilds the file from our parse of it: what we write must
    // parse back to the same group, or every switch would lose keys.
    const DesktopFile::Group group = DesktopFile::readGroup(path, mainGroup);
    const QString copy = FuzzSupport::filePath(QStringLiteral("copy.desktop"));
    if (!DesktopFile::writeGroup(group, copy, mainGroup))
        FuzzSupport::fail("cannot write", copy);
    if (DesktopFile::readGroup(copy, mainGroup) != group)
        FuzzSupport::fail("the rewritten group reads back differently");

    // And a switched-off entry must read as switched off.
    {
        DesktopFile entry(path);
        if (!entry.copyTo(copy))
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
