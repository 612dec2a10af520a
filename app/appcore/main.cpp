// SPDX-License-Identifier: GPL-3.0-or-later
// The program users start. Its commands run here, on QtCore alone, so that
// `tidvarn --version` or a preview starts like a small tool; every other
// argument list belongs to the window program, which takes over this very
// process with the same arguments (the same process id, argv[0] included).
#include "app/appcore/commandline.h"
#include "core/system/logging.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// The window program's place relative to this program's folder is fixed at
// build time, so it is found in the build tree, in an unpacked package and
// in the installed one alike.
std::string windowProgram()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0 || size_t(length) >= sizeof self)
        return TIDVARN_WINDOW_INSTALLED;
    std::string path(self, size_t(length));
    path.erase(path.rfind('/') + 1);
    return path + TIDVARN_WINDOW_RELATIVE;
}

} // namespace

int main(int argc, char *argv[])
{
    // "clean", "apps", "--help" and "--version" need no display, session
    // bus or single instance.
    if (CommandLine::isCommand(argc, argv))
        return CommandLine::exec(argc, argv);
    const std::string window = windowProgram();
    execv(window.c_str(), argv);
    qCCritical(lcStartup, "Cannot start the window program %s: %s", window.c_str(), std::strerror(errno));
    return 127;
}
