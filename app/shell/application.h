// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <DApplication>

class MainWindow;
class SpeedBall;

// The application object. main() owns the main window and the speed ball;
// the application only points at them so that other widgets can reach them.
class Application : public Dtk::Widget::DApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    MainWindow *mainWindow() const { return m_mainWindow; }
    void setMainWindow(MainWindow *window) { m_mainWindow = window; }
    SpeedBall *speedBall() const { return m_speedBall; }
    void setSpeedBall(SpeedBall *ball) { m_speedBall = ball; }

    // DTK's single-instance lock (world scope, keyed by the application
    // name), taken in a folder of this user's own; true for the first
    // instance. Call before other threads start reading the environment.
    bool takeSingleInstance();

private:
    MainWindow *m_mainWindow = nullptr;
    SpeedBall *m_speedBall = nullptr;
};
