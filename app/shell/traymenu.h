// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMenu>

// Context menu of the tray icon: a single quit entry.
class TrayMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TrayMenu(QWidget *parent = nullptr);

signals:
    void showWindow();
};
