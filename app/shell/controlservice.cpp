// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/controlservice.h"

#include "app/shell/mainwindowadaptor.h"
#include "core/system/logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

bool ControlService::publish(QWidget *mainWindow)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcDBus) << " RegService Connection isn't connected";
        return false;
    }
    // Fails when the bus refuses the name, for instance when another connection already holds it;
    // nothing is exported then.
    if (!bus.registerService(QString::fromLatin1(serviceName))) {
        qCWarning(lcDBus).noquote() << "RegService Failed" << bus.lastError().message();
        return false;
    }
    // Owned by the window as its parent, so nothing here deletes it, even when the export below
    // fails.
    auto *adaptor = new MainWindowAdaptor(mainWindow);
    if (!bus.registerObject(QString::fromLatin1(objectPath), adaptor, QDBusConnection::ExportAllSlots)) {
        qCWarning(lcDBus).noquote() << "RegObjects Failed" << bus.lastError().message();
        return false;
    }
    return true;
}

void ControlService::announceQuit()
{
    // The signal's interface is the service name, the same as the adaptor's; send() only reports
    // failure, which is ignored.
    const QDBusMessage message = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), QString::fromLatin1(serviceName), QStringLiteral("quitApp"));
    QDBusConnection::sessionBus().send(message);
}
