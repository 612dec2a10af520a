// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/packages/packagebackend.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

class QTextStream;

// The Uninstaller without a window, on the same backend as the page:
//   tidvarn apps --list [--json]
//   tidvarn apps --remove [--simulate] [--json] ID...
// A removal is always simulated first and names every package that goes,
// dependents included, with its size. Runs in the command line's
// QCoreApplication: no display or session bus needed.
class AppsCommand
{
    Q_DECLARE_TR_FUNCTIONS(AppsCommand)

public:
    enum ExitStatus {
        Success = 0,
        UsageError = 2, // bad usage, unknown id or an entry no package owns
        NotRemoved = 3, // the backend failed; nothing or not all was removed
    };

    AppsCommand(QTextStream &out, QTextStream &err, std::unique_ptr<PackageBackend> backend);
    ~AppsCommand();
    // arguments as QCoreApplication::arguments() gives them, "apps" second.
    int run(const QStringList &arguments);

private:
    bool listAll(RemovableAppList *apps);
    int list(bool json);
    int remove(const QStringList &ids, bool simulateOnly, bool json);
    void writePlan(const RemovalPlan &plan, bool json, bool removed);
    int usageError(const QString &message);
    int notRemoved(const QString &reason);

    QTextStream &m_out;
    QTextStream &m_err;
    std::unique_ptr<PackageBackend> m_backend;
    QString m_failure;
};
