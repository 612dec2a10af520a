// SPDX-License-Identifier: GPL-3.0-or-later
// `tidvarn apps`, a program of its own: the applications' backends need the
// system bus and PackageKit, which the other commands never load. tidvarn
// hands it the process with the same arguments.
#include "app/appcore/appscommand.h"
#include "app/appcore/commandline.h"
#include "core/packages/packagebackend.h"

int main(int argc, char *argv[])
{
    return CommandLine::exec(argc, argv, [](QTextStream &out, QTextStream &err, const QStringList &arguments) {
        return AppsCommand(out, err, PackageBackend::chooseForApplications()).run(arguments);
    });
}
