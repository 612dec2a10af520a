// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/packages/packagebackend.h"

#include <QSet>

// The distribution's packages through dpkg and apt-get, for machines without
// PackageKit. A removal is simulated with "apt-get -s" first and refused when
// it would take more than the names given; the real one runs through pkexec
// and only for a plan this backend simulated. Commands run off the calling
// thread.
class AptGetBackend : public PackageBackend
{
    Q_OBJECT
public:
    using PackageBackend::PackageBackend;

    Kind kind() const override;
    void list() override;
    void simulate(const RemovableAppList &apps) override;
    void remove(const RemovalPlan &plan) override;
    bool canCancel() const override;
    void cancel() override;

    // The packages an "apt-get -s remove" output would remove ("Remv" and
    // "Purg" lines), without architecture suffixes, in its order.
    static QStringList simulatedRemovals(const QString &output);

    // What a simulation or removal found, from a worker thread.
    struct Result {
        PackageError error = PackageError::None;
        QString message;
        RemovalPlan plan;
    };

private:
    template <typename Work, typename Done> void runOffThread(Work work, Done done);

    QSet<QString> m_simulated;
    bool m_removing = false;
};
