// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/commandrunner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int inputTimeoutMs = 30000;
constexpr int finishTimeoutMs = 600000;

QString failure(const QString &program, const char *what, int error)
{
    return QStringLiteral("%1 %2: %3").arg(program, QLatin1String(what), QString::fromLocal8Bit(strerror(error)));
}

void closeOnce(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Writes with SIGPIPE held back for this thread: a program that quits
// without reading its input must not end ours.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !wasPending) {
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

// posix_spawn starts the program without copying this process's page tables,
// which fork (and so QProcess) does: with a window's worth of memory mapped,
// that copy and the copy-on-write faults after it held up the GUI thread for
// several milliseconds whenever a command started on another thread.
pid_t spawn(const QString &program, const QStringList &arguments, int input, int output)
{
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // Standard error is never read; sending it nowhere keeps a chatty
    // program from filling a pipe nobody empties.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program starts with no signal blocked and SIGPIPE at its default.
    sigset_t chosen;
    sigemptyset(&chosen);
    posix_spawnattr_setsigmask(&attributes, &chosen);
    sigaddset(&chosen, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &chosen);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw failure(program, "could not be started", error);
    return pid;
}

// Feeds the input, collects the output and waits for the program to end:
// when it ends, what it wrote so far is the output, even if a program it
// left behind still holds the pipe. With no input to give, the program's
// input stays open until it ends. Throws when the input cannot be written
// (within 30 s) or the program outlives the ten-minute limit; in the first
// case only once the program has ended.
QByteArray talkTo(const QString &program, pid_t pid, int input, int output, const QByteArray &data)
{
    const int ended = int(syscall(SYS_pidfd_open, pid, 0));
    const QDeadlineTimer finish(finishTimeoutMs);
    const QDeadlineTimer inputDone(inputTimeoutMs);
    QByteArray collected;
    QString inputFailure;
    qsizetype written = 0;
    bool feeding = !data.isEmpty();
    bool childEnded = false;
    // Without a pidfd (a kernel before 5.3) the end of the output stands for
    // the program's end.
    while (!childEnded && (output >= 0 || ended >= 0)) {
        pollfd watched[3];
        nfds_t count = 0;
        if (output >= 0)
            watched[count++] = {output, POLLIN, 0};
        if (feeding)
            watched[count++] = {input, POLLOUT, 0};
        if (ended >= 0)
            watched[count++] = {ended, POLLIN, 0};
        const QDeadlineTimer &next = feeding && inputDone < finish ? inputDone : finish;
        const int ready = poll(watched, count, int(qMin<qint64>(next.remainingTime(), INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 && feeding && inputDone.hasExpired() && !finish.hasExpired()) {
            inputFailure
                = QStringLiteral("%1 did not take its input within %2 s").arg(program).arg(inputTimeoutMs / 1000);
            feeding = false;
            closeOnce(input);
            continue;
        }
        if (ready <= 0) {
            const int error = errno;
            closeOnce(input);
            closeOnce(output);
            if (ended >= 0)
                close(ended);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            if (ready < 0)
                throw failure(program, "could not be waited for", error);
            throw QStringLiteral("%1 did not finish within %2 minutes").arg(program).arg(finishTimeoutMs / 60000);
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (watched[i].revents == 0)
                continue;
            if (watched[i].fd == output) {
                char buffer[65536];
                const ssize_t got = read(output, buffer, sizeof buffer);
                if (got > 0)
                    collected.append(buffer, int(got));
                else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                    closeOnce(output);
            } else if (watched[i].fd == input) {
                const ssize_t put = writeWithoutSigpipe(input, data.constData() + written,
                                                        size_t(data.size() - written));
                if (put > 0)
                    written += put;
                if (put < 0 && errno != EINTR && errno != EAGAIN)
                    inputFailure = failure(program, "could not be given its input", errno);
                if (!inputFailure.isEmpty() || written == data.size()) {
                    feeding = false;
                    closeOnce(input);
                }
            } else {
                childEnded = true;
            }
        }
    }
    closeOnce(input);
    if (output >= 0) {
        // What the program wrote before it ended.
        fcntl(output, F_SETFL, O_NONBLOCK);
        char buffer[65536];
        ssize_t got;
        while ((got = read(output, buffer, sizeof buffer)) > 0)
            collected.append(buffer, int(got));
        closeOnce(output);
    }
    if (ended >= 0)
        close(ended);
    if (!inputFailure.isEmpty()) {
        waitpid(pid, nullptr, 0);
        throw inputFailure;
    }
    return collected;
}

} // namespace

QString CommandRunner::run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
        throw failure(program, "could not be started", errno);
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        const int error = errno;
        close(toChild[0]);
        close(toChild[1]);
        throw failure(program, "could not be started", error);
    }
    pid_t pid = -1;
    try {
        pid = spawn(program, arguments, toChild[0], fromChild[1]);
    } catch (const QString &) {
        for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            close(fd);
        throw;
    }
    close(toChild[0]);
    close(fromChild[1]);
    fcntl(toChild[1], F_SETFL, O_NONBLOCK);
    const QByteArray bytes = talkTo(program, pid, toChild[1], fromChild[0], input);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFSIGNALED(status))
        throw QStringLiteral("%1 crashed (signal %2)").arg(program).arg(WTERMSIG(status));

    QTextStream stream(bytes);
    return stream.readAll().trimmed();
}

QString CommandRunner::runOrEmpty(LogCategory category, const QString &program, const QStringList &arguments,
                                  const QByteArray &input)
{
    try {
        return run(program, arguments, input);
    } catch (const QString &error) {
        qCCritical(category).noquote() << program << "failed:" << error;
        return QLatin1String("");
    }
}

QString CommandRunner::runAsRoot(LogCategory category, const QString &program, const QStringList &arguments,
                                 const QByteArray &input)
{
    return runOrEmpty(category, QStringLiteral("pkexec"), QStringList{program} + arguments, input);
}

bool CommandRunner::isProgramAvailable(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool CommandRunner::isSafeArgument(const QString &argument)
{
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar ch : argument) {
        if (ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
