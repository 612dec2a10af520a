// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/traymenu.h"

#include <QCoreApplication>

TrayMenu::TrayMenu(QWidget *parent)
    : QMenu(parent)
{
    QAction *quit = addAction(tr("退出"));
    // Ends the event loop directly, without going through the main window.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
}
