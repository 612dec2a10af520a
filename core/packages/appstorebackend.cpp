// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/appstorebackend.h"

AppStoreBackend::AppStoreBackend(QObject *parent)
    : PackageBackend(parent)
{
}

AppStoreBackend::~AppStoreBackend() = default;

bool AppStoreBackend::isRunning()
{
    return false;
}

PackageBackend::Kind AppStoreBackend::kind() const
{
    return Kind::AppStore;
}

void AppStoreBackend::list()
{
    emit listFinished();
}

void AppStoreBackend::simulate(const RemovableAppList &)
{
    emit simulated(RemovalPlan());
}

void AppStoreBackend::remove(const RemovalPlan &)
{
    emit removed();
}

bool AppStoreBackend::canCancel() const
{
    return false;
}

void AppStoreBackend::cancel()
{
}
