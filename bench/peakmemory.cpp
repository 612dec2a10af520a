// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program with its output thrown away and prints its peak resident
// memory in KiB. The kernel counts into a process's peak the memory of the
// process it was forked from, up to its exec, so the bench, a large process,
// cannot measure a small one directly: it starts this small one, which
// forks the program to measure.
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDOUT_FILENO);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}
