// SPDX-License-Identifier: GPL-3.0-or-later
// The package listings: the first byte picks dpkg, rpm or pacman, the rest
// is the command's output.
#include "core/packages/packagecommands.h"
#include "fuzz/fuzzsupport.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const PackageManagerKind kinds[] = {PackageManagerKind::Apt, PackageManagerKind::Dnf,
                                               PackageManagerKind::Pacman};
    const PackageManagerKind kind = kinds[data[0] % 3];
    const QStringList names = PackageCommands::parseListing(kind, FuzzSupport::commandOutput(data + 1, size - 1));
    // Every name goes to a package manager running as root: none may be
    // empty, look like an option or carry control characters.
    for (const QString &name : names) {
        if (name.isEmpty() || name.startsWith(QLatin1Char('-')))
            FuzzSupport::fail("unusable package name:", name);
        for (const QChar ch : name) {
            if (ch.category() == QChar::Other_Control)
                FuzzSupport::fail("control character in package name:", name);
        }
        if (kind != PackageManagerKind::Dnf && name.contains(QRegularExpression(QStringLiteral("\\s"))))
            FuzzSupport::fail("white space in a first field:", name);
    }
    return 0;
}
