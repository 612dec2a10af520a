// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/packages/packagebackend.h"

// Stands in when the machine has no package service: every operation fails
// with PackageError::NoService, from the event loop as a real one would.
class UnavailableBackend : public PackageBackend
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

    static QString messageText();

private:
    void failLater();
};
