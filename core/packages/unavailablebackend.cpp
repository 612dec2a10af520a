// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/unavailablebackend.h"

PackageBackend::Kind UnavailableBackend::kind() const
{
    return Kind::None;
}

void UnavailableBackend::list()
{
    failLater();
}

void UnavailableBackend::simulate(const RemovableAppList &)
{
    failLater();
}

void UnavailableBackend::remove(const RemovalPlan &)
{
    failLater();
}

bool UnavailableBackend::canCancel() const
{
    return false;
}

// Nothing is ever started here, so there is nothing to stop; canCancel answers false to match.
void UnavailableBackend::cancel() { }

QString UnavailableBackend::messageText()
{
    return tr("没有找到软件包服务。请安装 PackageKit（packagekit 软件包）后再试。");
}

void UnavailableBackend::failLater()
{
    // Queued rather than emitted directly, so failed arrives only after list, simulate or remove
    // has returned, once the caller has had the chance to connect.
    QMetaObject::invokeMethod(
        this, [this] { emit failed(PackageError::NoService, messageText()); }, Qt::QueuedConnection);
}
