// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// System tools that tests run to set up a fixture (mount, chattr, find…).

// Runs the program to its end: true when it exited by itself with status 0.
inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The mounts a test made, undone newest first when the guard goes (also when
// a check fails half way) or on unmountAll(). Lazily, so that a file a failed
// check left open cannot keep a mount over the test's folder.
class MountGuard
{
public:
    MountGuard() = default;
    MountGuard(const MountGuard &) = delete;
    MountGuard &operator=(const MountGuard &) = delete;
    ~MountGuard() { unmountAll(); }

    // Runs mount with the arguments followed by where; where is undone later
    // only when the mount worked.
    bool mount(const QStringList &arguments, const QString &where)
    {
        if (!run(QStringLiteral("mount"), arguments + QStringList{where}))
            return false;
        m_mounts.append(where);
        return true;
    }

    // Binds where on itself, read-only: as root every folder is writable,
    // only a read-only mount is not.
    bool bindReadOnly(const QString &where)
    {
        return mount({QStringLiteral("--bind"), where}, where)
               && run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), where});
    }

    void unmountAll()
    {
        while (!m_mounts.isEmpty())
            run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mounts.takeLast()});
    }

private:
    QStringList m_mounts;
};
