// SPDX-License-Identifier: GPL-3.0-or-later
// The program users start. It links nothing but the C library: it picks the
// program for the argument list and replaces its own process with it, with
// the same arguments (argv[0] included) and the same process id. The window
// so starts without loading QtCore twice, and a command costs one small exec.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

struct Program {
    const char *firstArgument;
    const char *file;
    const char *what;
};

// Decided by the first argument alone; anything else opens the window or
// asks the running instance to show it.
const Program programs[] = {
    {"clean", "tidvarn-cli", "command"},
    {"--help", "tidvarn-cli", "command"},
    {"--version", "tidvarn-cli", "command"},
    {"apps", "tidvarn-apps", "apps"},
};
const Program window{nullptr, "tidvarn-window", "window"};

const Program &programFor(int argc, char **argv)
{
    if (argc >= 2) {
        for (const Program &program : programs) {
            if (std::strcmp(argv[1], program.firstArgument) == 0)
                return program;
        }
    }
    return window;
}

// The place of the programs relative to this one's folder is fixed at build
// time, so they are found in the build tree, in an unpacked package and in
// the installed one alike.
bool pathBeside(const char *file, char (&path)[PATH_MAX])
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    int written;
    if (length <= 0 || size_t(length) >= sizeof self - 1) {
        written = std::snprintf(path, sizeof path, "%s/%s", TIDVARN_LIBEXEC_INSTALLED, file);
    } else {
        self[length] = '\0';
        *(std::strrchr(self, '/') + 1) = '\0';
        written = std::snprintf(path, sizeof path, "%s%s/%s", self, TIDVARN_LIBEXEC_RELATIVE, file);
    }
    return written > 0 && size_t(written) < sizeof path;
}

} // namespace

int main(int argc, char *argv[])
{
    const Program &program = programFor(argc, argv);
    char path[PATH_MAX];
    if (!pathBeside(program.file, path)) {
        std::fprintf(stderr, "Cannot start the %s program: the path of %s is too long\n", program.what, program.file);
        return 127;
    }
    execv(path, argv);
    std::fprintf(stderr, "Cannot start the %s program %s: %s\n", program.what, path, std::strerror(errno));
    return 127;
}
