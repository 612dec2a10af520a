// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/hostinfo.h"

#include "core/system/commandrunner.h"
#include "core/system/fileaccess.h"
#include "core/system/logging.h"

#include <QRegularExpression>
#include <QStringList>
#include <QThread>

namespace {

// Collects processor and user facts that do not change while the program runs. The constructor
// runs lscpu through bash using runOrEmpty, so a failure gives empty output. parseLscpu picks each
// field's line with firstLineMatching and takes its value with valueOf, then fills in fixed text
// when a line is missing. findUserName tries the USER and USERNAME variables before running
// whoami. boardTitle reads two DMI files directly and does not depend on the other methods.
QString firstLineMatching(const QStringList &lines, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    for (const QString &line : lines) {
        if (expression.match(line).hasMatch())
            return line;
    }
    return QString();
}

QString valueOf(const QString &line)
{
    // The value is whatever follows the last colon, so a line with no colon yields the whole line,
    // and a value that itself contains a colon keeps only its last part.
    return line.split(QLatin1Char(':'), Qt::KeepEmptyParts).constLast();
}

} // namespace

HostInfo::HostInfo()
    : m_processor(parseLscpu(CommandRunner::runOrEmpty(
        lcSystem, QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("LANG=nl_NL.UTF-8 lscpu")})))
    , m_userName(findUserName())
{
}

HostInfo::Processor HostInfo::parseLscpu(const QString &output)
{
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::KeepEmptyParts);

    QString modelLine = firstLineMatching(lines, QStringLiteral("^Model name"));
    if (modelLine.isEmpty())
        modelLine = QStringLiteral("error missing model:error missing model");
    // "CPU max MHz" is preferred, and "CPU MHz" is only used when the first line is missing.
    QString clockLine = firstLineMatching(lines, QStringLiteral("^CPU max MHz"));
    if (clockLine.isEmpty())
        clockLine = firstLineMatching(lines, QStringLiteral("^CPU MHz"));
    if (clockLine.isEmpty())
        clockLine = QStringLiteral("error:0.0");
    const QString countLine = firstLineMatching(lines, QStringLiteral("^CPU\\(s\\):"));

    QString model = valueOf(modelLine);
    // Anything from '@' on is cut, so "Model X CPU @ 3.20GHz" becomes "Model X CPU " before
    // simplified() removes the trailing blank.
    const int at = model.indexOf(QLatin1Char('@'));
    if (at >= 0)
        model.truncate(at);
    const double megahertz = valueOf(clockLine).trimmed().toDouble();

    Processor processor;
    processor.model = model.simplified();
    // MHz becomes GHz with up to six significant digits: "4700.0000" gives "4.7GHz", and the
    // fallback "error:0.0" gives "0GHz".
    processor.clock = (QString::number(megahertz / 1000, 'g', 6) + QStringLiteral("GHz")).simplified();
    // When no "CPU(s):" line exists, Qt's count of hardware threads is used instead.
    processor.count = countLine.isEmpty() ? QString::number(QThread::idealThreadCount())
                                          : valueOf(countLine).simplified();
    return processor;
}

QString HostInfo::boardTitle(const QString &dmiRoot)
{
    // Trimming and splitting an empty or missing file yields one empty part, so constFirst() is
    // defined and the title starts with a blank.
    const QString vendor = FileAccess::readText(dmiRoot + QStringLiteral("/board_vendor"))
                               .trimmed()
                               .split(QLatin1Char(' '), Qt::KeepEmptyParts)
                               .constFirst();
    const QString name = FileAccess::readText(dmiRoot + QStringLiteral("/board_name")).trimmed();
    return QStringLiteral("%1 %2").arg(vendor, name);
}

QString HostInfo::findUserName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty())
        name = CommandRunner::runOrEmpty(lcSystem, QStringLiteral("whoami"), {}).trimmed();
    return name;
}
