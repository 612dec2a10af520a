// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/system/service.h"

#include <QStringList>

// The one object through which pages reach the system tools. It keeps no
// state: every operation hands its call to the tool unchanged.
class ToolCenter
{
public:
    // Created on first use and never destroyed.
    static ToolCenter *instance();

    QStringList installedPackages() const;
    bool removePackages(QStringList names) const;

    ServiceList listServices() const;
    QString getServiceDescription(const QString &unit) const;
    bool serviceIsEnabled(const QString &unit) const;
    bool serviceIsActive(const QString &unit) const;
    bool changeServiceStatus(const QString &name, bool enable) const;
    bool changeServiceActive(const QString &name, bool start) const;

private:
    ToolCenter() = default;
    ToolCenter(const ToolCenter &) = delete;
    ToolCenter &operator=(const ToolCenter &) = delete;
};
