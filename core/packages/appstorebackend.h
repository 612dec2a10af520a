// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/packages/packagebackend.h"

// The applications of the platform's app store daemon on the session bus,
// removed through the daemon's own jobs. Every call is asynchronous; a
// removal is followed through the daemon's job list until its jobs are gone,
// however slowly the daemon answers, within removalLimitMs.
class AppStoreBackend : public PackageBackend
{
    Q_OBJECT
public:
    explicit AppStoreBackend(QObject *parent = nullptr);
    ~AppStoreBackend() override;

    // True when the daemon's name has an owner on the session bus.
    static bool isRunning();

    Kind kind() const override;
    void list() override;
    // The plan of the ticked applications themselves: the daemon removes
    // nothing else, and knows no sizes beyond the records'.
    void simulate(const RemovableAppList &apps) override;
    void remove(const RemovalPlan &plan) override;
    // The daemon's jobs cannot be stopped from here.
    bool canCancel() const override;
    void cancel() override;

    // How long a removal may take, its Remove calls included.
    static constexpr int removalLimitMs = 10 * 60 * 1000;
    // Pause between two looks at the daemon's job list.
    static constexpr int jobPollIntervalMs = 300;
};
