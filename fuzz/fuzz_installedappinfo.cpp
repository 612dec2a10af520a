// SPDX-License-Identifier: GPL-3.0-or-later
// The app store daemon's answer to "ListInstalled", as raw D-Bus signature
// and body bytes, through Qt's connection and the client's own checks.
#include "core/packages/installedappinfo.h"
#include "fuzz/dbuspeer.h"
#include "fuzz/fuzzsupport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariant>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::quietLog();
    static QCoreApplication application(*argc, *argv);
    InstalledAppInfo::registerMetaTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray signature;
    QByteArray body;
    DBusPeer::splitInput(FuzzSupport::bytes(data, size), &signature, &body);
    const QDBusMessage reply = DBusPeer::instance().call(QStringLiteral("/com/deepin/AppStore/Backend"),
                                                         QStringLiteral("com.deepin.AppStore.Backend.Deb"),
                                                         QStringLiteral("ListInstalled"), signature, body);
    const InstalledAppInfoList apps = InstalledAppInfo::listFromReply(reply);
    // Seen with TIDVARN_FUZZ_LOG=1: what came through.
    qDebug().noquote() << reply.signature() << reply.errorName() << apps.size() << "records";
    for (const InstalledAppInfo &app : apps) {
        if (!app.displayName.isEmpty() || !app.iconName.isEmpty())
            FuzzSupport::fail("fields of our own came from the bus");
        // The uninstaller keeps each record in a list item's QVariant.
        const InstalledAppInfo back = QVariant::fromValue(app).value<InstalledAppInfo>();
        if (back.id != app.id || back.name != app.name || back.extra != app.extra || back.desktopFile != app.desktopFile
            || back.value1 != app.value1 || back.value2 != app.value2 || back.flag != app.flag
            || back.properties != app.properties)
            FuzzSupport::fail("record changed in a QVariant:", app.id);
    }
    return 0;
}
