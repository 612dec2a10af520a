// SPDX-License-Identifier: GPL-3.0-or-later
// tidvarn-systeminfo-standin: owns "com.deepin.system.SystemInfo" and serves
// the read-only property "MemorySize" (D-Bus type "t", bytes) at
// "/com/deepin/system/SystemInfo".
//
//   --session            use the session bus instead of the system bus
//   --memory-size BYTES  report this size instead of the machine's memory
//   --wrong-type         report the size as a string, like a broken service
//   --hang               own the name but never answer anything on the object
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTextStream>

#include <sys/sysinfo.h>

namespace {

// The bus name and the interface share one string, which D-Bus allows because names and interfaces
// are separate namespaces.
const QString serviceName = QStringLiteral("com.deepin.system.SystemInfo");
const QString objectPath = QStringLiteral("/com/deepin/system/SystemInfo");
const QString interfaceName = QStringLiteral("com.deepin.system.SystemInfo");
// MemorySize is reachable only through this interface's Get, GetAll and Set, since handleMessage
// leaves messages for every other interface unhandled.
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Total RAM as the kernel's sysinfo(2) reports it, in bytes; 0 when the call fails, and that 0 is
// then served as the size.
quint64 machineMemory()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes; it is widened to 64 bits before the multiplication,
    // so a large total does not wrap where long is 32 bits.
    return quint64(info.totalram) * info.mem_unit;
}

// Handles the object's messages itself, so that it can also answer wrongly or
// not at all.
class SystemInfoObject : public QDBusVirtualObject
{
public:
    SystemInfoObject(quint64 memorySize, bool wrongType, bool hang)
        : m_memorySize(memorySize)
        , m_wrongType(wrongType)
        , m_hang(hang)
    {
    }

    QString introspect(const QString &path) const override
    {
        // Any other path gets an empty description; the property type follows m_wrongType, so the
        // description matches what Get actually sends.
        if (path != objectPath)
            return QString();
        return QStringLiteral("  <interface name=\"%1\">\n"
                              "    <property name=\"MemorySize\" type=\"%2\" access=\"read\"/>\n"
                              "  </interface>\n")
            .arg(interfaceName, m_wrongType ? QStringLiteral("s") : QStringLiteral("t"));
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // While hanging, every message is claimed and none is answered, so each call runs until
        // the caller's own timeout.
        if (m_hang)
            return true; // taken, and never answered
        if (message.interface() != propertiesInterface)
            return false;

        const QList<QVariant> arguments = message.arguments();
        // value() gives an empty QVariant for a missing argument, so a call without arguments
        // reads as an empty interface name, which passes like ours; a Get then fails the property
        // check below.
        const QString interface = arguments.value(0).toString();
        if (interface != interfaceName && !interface.isEmpty()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                                     QStringLiteral("No such interface: %1").arg(interface)));
            return true;
        }

        if (message.member() == QLatin1String("Get")) {
            if (arguments.value(1).toString() != QLatin1String("MemorySize")) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                                         QStringLiteral("No such property")));
                return true;
            }
            // Get must return a variant, so the value is wrapped in QDBusVariant: the reply is "v"
            // holding "t", or holding "s" when misbehaving.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(memorySize()))));
        } else if (message.member() == QLatin1String("GetAll")) {
            // A QVariantMap goes out as the a{sv} that GetAll returns, holding the one property.
            const QVariantMap all{{QStringLiteral("MemorySize"), memorySize()}};
            connection.send(message.createReply(QVariant::fromValue(all)));
        } else if (message.member() == QLatin1String("Set")) {
            // Set is refused whatever property or value it names, once the interface check has
            // passed.
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                                     QStringLiteral("MemorySize is read-only")));
        } else {
            return false;
        }
        return true;
    }

private:
    QVariant memorySize() const
    {
        // Misbehaving, the number goes out as decimal text: 8589934592 becomes "8589934592", so a
        // client expecting "t" receives "s".
        if (m_wrongType)
            return QString::number(m_memorySize);
        return QVariant::fromValue<qulonglong>(m_memorySize);
    }

    quint64 m_memorySize;
    bool m_wrongType;
    bool m_hang;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tidvarn-systeminfo-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for the system information service."));
    parser.addHelpOption();
    const QCommandLineOption sessionOption(QStringLiteral("session"), QStringLiteral("Use the session bus."));
    const QCommandLineOption sizeOption(QStringLiteral("memory-size"),
                                        QStringLiteral("Report BYTES instead of the machine's memory."),
                                        QStringLiteral("BYTES"));
    const QCommandLineOption wrongTypeOption(QStringLiteral("wrong-type"),
                                             QStringLiteral("Report MemorySize as a string."));
    const QCommandLineOption hangOption(QStringLiteral("hang"), QStringLiteral("Own the name but never answer."));
    parser.addOptions({sessionOption, sizeOption, wrongTypeOption, hangOption});
    parser.process(app);

    QTextStream err(stderr);
    quint64 memorySize = machineMemory();
    if (parser.isSet(sizeOption)) {
        bool ok = false;
        // Base 10 only: "4G", "0x10" or an empty value leave ok false and end with status 2, kept
        // apart from the status 1 used for bus failures.
        memorySize = parser.value(sizeOption).toULongLong(&ok, 10);
        if (!ok) {
            err << "tidvarn-systeminfo-standin: --memory-size takes a number of bytes\n";
            return 2;
        }
    }

    QDBusConnection bus = parser.isSet(sessionOption) ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        err << "tidvarn-systeminfo-standin: no bus: " << bus.lastError().message() << '\n';
        return 1;
    }

    SystemInfoObject object(memorySize, parser.isSet(wrongTypeOption), parser.isSet(hangOption));
    // SingleNode: the object serves objectPath itself and no paths below it.
    if (!bus.registerVirtualObject(objectPath, &object, QDBusConnection::SingleNode)) {
        err << "tidvarn-systeminfo-standin: cannot export " << objectPath << '\n';
        return 1;
    }
    // The name last: whoever sees it owned can talk to the object at once.
    if (!bus.registerService(serviceName)) {
        err << "tidvarn-systeminfo-standin: cannot own " << serviceName << ": " << bus.lastError().message() << '\n';
        return 1;
    }
    return app.exec();
}
