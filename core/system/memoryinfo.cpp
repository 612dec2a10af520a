// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/memoryinfo.h"

#include "core/system/fileaccess.h"
#include "core/system/logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString systemInfoService = QStringLiteral("com.deepin.system.SystemInfo");
const QString systemInfoPath = QStringLiteral("/com/deepin/system/SystemInfo");
const QString systemInfoInterface = QStringLiteral("com.deepin.system.SystemInfo");

enum Figure { MemTotal, MemFree, Buffers, Cached, SwapTotal, SwapFree, Shmem, SReclaimable, FigureCount };

// No machine has an exbibyte of memory or swap. Larger counts are garbage,
// and with them the sums and differences in update() could overflow.
constexpr qint64 maxKibibytes = qint64(1) << 50;

// Kibibytes to bytes; anything that is not a plausible count of kibibytes
// counts 0.
qint64 kibibytesToBytes(const QStringRef &text)
{
    bool ok = false;
    const qint64 kib = text.toLongLong(&ok, 10);
    if (!ok || kib < 0 || kib > maxKibibytes)
        return 0;
    return kib << 10;
}

int endOfField(const QString &line, int from)
{
    while (from < line.size() && !line.at(from).isSpace())
        ++from;
    return from;
}

int startOfField(const QString &line, int from)
{
    while (from < line.size() && line.at(from).isSpace())
        ++from;
    return from;
}

} // namespace

MemoryInfo::MemoryInfo(const QString &meminfoPath)
    : m_meminfoPath(meminfoPath)
{
}

void MemoryInfo::update()
{
    // Figures are taken by their names, first occurrence only: a file that
    // lacks one line (or orders them differently) must not shift its
    // neighbours' values into the wrong figures.
    static const QString keys[FigureCount] = {
        QStringLiteral("MemTotal:"), QStringLiteral("MemFree:"),      QStringLiteral("Buffers:"),
        QStringLiteral("Cached:"),   QStringLiteral("SwapTotal:"),    QStringLiteral("SwapFree:"),
        QStringLiteral("Shmem:"),    QStringLiteral("SReclaimable:"),
    };

    qint64 values[FigureCount] = {};
    bool found[FigureCount] = {};
    const QStringList lines = FileAccess::readLines(m_meminfoPath);
    for (const QString &line : lines) {
        // "Name:   12345 kB": the first blank-separated field names the figure,
        // the second holds it. The speed ball reads the file every second,
        // so fields are found by hand rather than by splitting each line.
        const int nameEnd = endOfField(line, 0);
        const QStringRef name = line.leftRef(nameEnd);
        for (int i = 0; i < FigureCount; ++i) {
            if (found[i] || name != keys[i])
                continue;
            const int valueStart = startOfField(line, nameEnd);
            found[i] = true;
            values[i] = kibibytesToBytes(line.midRef(valueStart, endOfField(line, valueStart) - valueStart));
            break;
        }
    }

    m_total = values[MemTotal];
    m_free = values[MemFree];
    m_buffers = values[Buffers];
    m_shmem = values[Shmem];
    m_sReclaimable = values[SReclaimable];
    m_cached = values[Cached] + values[Shmem] - values[SReclaimable];
    m_used = values[MemTotal] - values[MemFree] - values[Buffers] - values[Cached] - values[Shmem]
             + values[SReclaimable];
    m_swapTotal = values[SwapTotal];
    m_swapFree = values[SwapFree];
    m_swapUsed = values[SwapTotal] - values[SwapFree];
}

quint64 MemoryInfo::memTotal() const
{
    const quint64 fallback = quint64(qMax<qint64>(m_total, 0));
    // The speed ball asks once a second, but the installed memory does not
    // change: the service is asked at most once per retry period, and its
    // last usable answer (or the fallback) stands in between.
    if (m_serviceRetry.hasExpired()) {
        m_serviceRetry.setRemainingTime(serviceRetryMs);
        m_serviceTotal = askService();
    }
    return m_serviceTotal != 0 ? m_serviceTotal : fallback;
}

quint64 MemoryInfo::askService() const
{
    // On the GUI thread: only a service that owns its name is asked, and
    // never for longer than a short time-out, so a service that hangs cannot
    // freeze the window.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(systemInfoService))
        return 0;

    QDBusMessage get = QDBusMessage::createMethodCall(
        systemInfoService, systemInfoPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << systemInfoInterface << QStringLiteral("MemorySize");
    const QDBusMessage reply = bus.call(get, QDBus::Block, serviceTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (!m_serviceFailing)
            qCWarning(lcSystem).noquote() << "System information service:" << reply.errorName() << reply.errorMessage();
        m_serviceFailing = true;
        return 0;
    }

    const QList<QVariant> arguments = reply.arguments();
    const QVariant value = arguments.size() == 1 && arguments.constFirst().canConvert<QDBusVariant>()
                               ? arguments.constFirst().value<QDBusVariant>().variant()
                               : QVariant();
    // Only an unsigned 64-bit count is the service's answer; zero memory would
    // also make every percentage of it meaningless.
    if (value.userType() != QMetaType::ULongLong || value.toULongLong() == 0) {
        if (!m_serviceFailing)
            qCWarning(lcSystem) << "System information service: unusable MemorySize" << value;
        m_serviceFailing = true;
        return 0;
    }
    m_serviceFailing = false;
    return value.toULongLong();
}
