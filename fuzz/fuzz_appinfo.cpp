// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher daemon's answer to "GetAllItemInfos", as raw D-Bus signature
// and body bytes, through Qt's connection and the dialog's own checks.
#include "core/autostart/appinfo.h"
#include "fuzz/dbuspeer.h"
#include "fuzz/fuzzsupport.h"

#include <QCoreApplication>
#include <QDebug>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::quietLog();
    static QCoreApplication application(*argc, *argv);
    AppInfo::registerMetaTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray signature;
    QByteArray body;
    DBusPeer::splitInput(FuzzSupport::bytes(data, size), &signature, &body);
    const QDBusMessage reply = DBusPeer::instance().call(QStringLiteral("/com/deepin/dde/daemon/Launcher"),
                                                         QStringLiteral("com.deepin.dde.daemon.Launcher"),
                                                         QStringLiteral("GetAllItemInfos"), signature, body);
    const AppInfoList apps = AppInfo::listFromReply(reply);
    // Seen with TIDVARN_FUZZ_LOG=1: what came through.
    qDebug().noquote() << reply.signature() << reply.errorName() << apps.size() << "records";
    // The dialog shows each name and keeps each path; the debug print walks
    // every field.
    QString text;
    QDebug(&text) << apps;
    return 0;
}
