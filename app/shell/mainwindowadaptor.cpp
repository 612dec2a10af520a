// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/mainwindowadaptor.h"

#include <QCoreApplication>
#include <QWidget>

MainWindowAdaptor::MainWindowAdaptor(QWidget *window)
    : QDBusAbstractAdaptor(window)
    , m_window(window)
{
    setAutoRelaySignals(true);
}

void MainWindowAdaptor::exit()
{
    QCoreApplication::quit();
}

void MainWindowAdaptor::hide()
{
    m_window->hide();
}

// A plain show: unlike MainWindow::showEx it neither restores a minimised
// window nor raises it.
void MainWindowAdaptor::show()
{
    m_window->show();
}
