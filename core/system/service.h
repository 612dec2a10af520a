// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// One service unit as the services list shows it. name is the unit name
// without ".service".
struct Service {
    QString name;
    QString description;
    bool enabled = false;
    bool active = false;
};

using ServiceList = QList<Service>;
