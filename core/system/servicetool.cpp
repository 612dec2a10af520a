// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/servicetool.h"

#include "core/system/commandrunner.h"
#include "core/system/logging.h"

#include <QRegularExpression>

namespace {

const QString systemctl = QStringLiteral("systemctl");

// systemctl's trimmed output, or an empty string (with a log line) when it
// could not be run or the unit is not one we pass on.
QString query(const QString &action, const QString &unit)
{
    if (!CommandRunner::isSafeArgument(unit)) {
        qCWarning(lcServices) << "Not asking systemctl about the unit" << unit;
        return QString();
    }
    return CommandRunner::runOrEmpty(lcServices, systemctl, {action, unit});
}

bool change(const QString &action, const QString &name)
{
    if (!CommandRunner::isSafeArgument(name)) {
        qCWarning(lcServices) << "Not running systemctl" << action << "for the unit" << name;
        return false;
    }
    // The name stays one argument; no shell ever sees it.
    CommandRunner::runAsRoot(lcServices, systemctl, {action, name});
    return true;
}

} // namespace

ServiceList ServiceTool::listServices()
{
    const QString output = CommandRunner::runOrEmpty(lcServices, systemctl,
                                                     {QStringLiteral("list-unit-files"), QStringLiteral("-t"),
                                                      QStringLiteral("service"), QStringLiteral("-a"),
                                                      QStringLiteral("--state=enabled,disabled")});

    ServiceList services;
    for (const UnitFile &unitFile : parseUnitFiles(output)) {
        Service service;
        service.name = QString(unitFile.unit).remove(QStringLiteral(".service"));
        service.description = getServiceDescription(unitFile.unit);
        service.enabled = unitFile.enabled;
        service.active = serviceIsActive(unitFile.unit);
        services.append(service);
    }
    return services;
}

QString ServiceTool::getServiceDescription(const QString &unit)
{
    return parseDescription(query(QStringLiteral("cat"), unit));
}

QList<ServiceTool::UnitFile> ServiceTool::parseUnitFiles(const QString &output)
{
    // A character other than "@" before the suffix: drops the header, the
    // footer and template units such as getty@.service.
    static const QRegularExpression serviceLine(QStringLiteral("[^@].service"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));

    QList<UnitFile> unitFiles;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.contains(serviceLine))
            continue;
        const QStringList fields = line.trimmed().split(blanks);
        UnitFile unitFile;
        unitFile.unit = fields.constFirst().trimmed();
        // Garbage, or a name that every later command would take for an option.
        if (!CommandRunner::isSafeArgument(unitFile.unit)) {
            qCWarning(lcServices) << "Leaving out the unit" << unitFile.unit;
            continue;
        }
        // The column after the unit is its state. Newer systemd adds the
        // vendor preset as a last column, which says nothing about the unit.
        unitFile.enabled = fields.value(1).trimmed() == QLatin1String("enabled");
        unitFiles.append(unitFile);
    }
    return unitFiles;
}

QString ServiceTool::parseDescription(const QString &output)
{
    static const QRegularExpression descriptionLine(QStringLiteral("^Description"));

    QString result = QStringLiteral("Unknown");
    const QStringList lines = output.split(QLatin1Char('\n')).filter(descriptionLine);
    if (!lines.isEmpty()) {
        const QStringList parts = lines.constFirst().split(QLatin1Char('='));
        if (!parts.isEmpty())
            result = parts.constLast();
    }
    return result;
}

bool ServiceTool::serviceIsEnabled(const QString &unit)
{
    return query(QStringLiteral("is-enabled"), unit) == QLatin1String("enabled");
}

bool ServiceTool::serviceIsActive(const QString &unit)
{
    return query(QStringLiteral("is-active"), unit) == QLatin1String("active");
}

bool ServiceTool::changeServiceStatus(const QString &name, bool enable)
{
    return change(enable ? QStringLiteral("enable") : QStringLiteral("disable"), name);
}

bool ServiceTool::changeServiceActive(const QString &name, bool start)
{
    return change(start ? QStringLiteral("start") : QStringLiteral("stop"), name);
}
