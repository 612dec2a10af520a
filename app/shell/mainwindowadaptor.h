// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>

class QWidget;

// Exposes the main window on the session bus as "com.tarvoni.uos.clean" at "/".
class MainWindowAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tarvoni.uos.clean")
    Q_CLASSINFO("D-Bus Introspection", ""
                                       "  <interface name=\"com.tarvoni.uos.clean\">\n"
                                       "    <signal name=\"quitApp\"/>\n"
                                       "    <method name=\"show\"/>\n"
                                       "    <method name=\"hide\"/>\n"
                                       "    <method name=\"exit\"/>\n"
                                       "  </interface>\n"
                                       "")
public:
    // The window becomes the adaptor's parent and owner; the slots below act on it, so it must
    // outlive the adaptor.
    explicit MainWindowAdaptor(QWidget *window);

signals:
    // No code here emits it; with signal relaying on, the window's own quitApp signal, which has
    // the same signature, goes out through it.
    void quitApp();

public slots:
    void exit();
    void hide();
    void show();

private:
    // Not owned here: it is the adaptor's parent.
    QWidget *m_window;
};
