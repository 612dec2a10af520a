// SPDX-License-Identifier: GPL-3.0-or-later
// The program users start. Its commands run here, on QtCore alone, so that
// `tidvarn --version` or a preview starts like a small tool; `apps` and every
// other argument list belong to the apps and window programs, which take over
// this very process with the same arguments (the same process id, argv[0]
// included).
#include "app/appcore/commandline.h"
#include "core/system/logging.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// The place of the programs beside this one relative to its folder is fixed
// at build time, so they are found in the build tree, in an unpacked package
// and in the installed one alike.
std::string programBeside(const char *name)
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0 || size_t(length) >= sizeof self)
        return std::string(TIDVARN_LIBEXEC_INSTALLED "/") + name;
    std::string path(self, size_t(length));
    path.erase(path.rfind('/') + 1);
    return path + TIDVARN_LIBEXEC_RELATIVE "/" + name;
}

} // namespace

int main(int argc, char *argv[])
{
    // "clean", "--help" and "--version" need no display, session bus or
    // single instance.
    if (CommandLine::isCommand(argc, argv))
        return CommandLine::exec(argc, argv);
    const bool apps = argc >= 2 && std::strcmp(argv[1], "apps") == 0;
    const std::string program = programBeside(apps ? "tidvarn-apps" : "tidvarn-window");
    execv(program.c_str(), argv);
    qCCritical(lcStartup, "Cannot start the %s program %s: %s", apps ? "apps" : "window", program.c_str(),
               std::strerror(errno));
    return 127;
}
