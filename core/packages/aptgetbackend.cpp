// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/aptgetbackend.h"

#include "core/system/commandrunner.h"
#include "core/system/logging.h"
#include "core/packages/packagecommands.h"

#include <QFutureWatcher>
#include <QRegularExpression>
#include <QtConcurrent>

namespace {

// Installed packages among names, with their installed sizes in bytes.
QHash<QString, quint64> installedSizes(const QStringList &names)
{
    // Asks dpkg-query for one line per matched name: abbreviated status, package name, and
    // installed size in KiB, separated by tabs.
    const QString output = CommandRunner::runOrEmpty(
        lcUninstall, QStringLiteral("dpkg-query"),
        QStringList{QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Abbrev}\\t${Package}\\t${Installed-Size}\\n")}
            + names);
    QHash<QString, quint64> sizes;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Only status "ii" lines count. Size in KiB times 1024 gives bytes, so 2048 becomes
        // 2097152; a non-numeric size converts to 0.
        if (fields.size() == 3 && fields.at(0).startsWith(QLatin1String("ii")))
            sizes.insert(fields.at(1), fields.at(2).toULongLong() * 1024);
    }
    return sizes;
}

// apt-get prints the native architecture's packages without a suffix.
QString withoutArchitecture(const QString &name)
{
    // Returns the text before the first ':': "libfoo1:i386" gives "libfoo1", and a name without
    // ':' comes back whole.
    return name.section(QLatin1Char(':'), 0, 0);
}

QString namesText(const QStringList &names)
{
    return names.join(QStringLiteral(", "));
}

AptGetBackend::Result simulateRemoval(const QStringList &names)
{
    AptGetBackend::Result result;
    // apt-get -s only reports what remove would do. Its names come back without the architecture
    // suffix, so the requested names are compared stripped too.
    const QString output = CommandRunner::runOrEmpty(
        lcUninstall, QStringLiteral("apt-get"), QStringList{QStringLiteral("-s"), QStringLiteral("remove")} + names);
    const QStringList going = AptGetBackend::simulatedRemovals(output);
    QStringList named;
    for (const QString &name : names)
        named.append(withoutArchitecture(name));
    QStringList extra;
    // extra holds packages apt would take that were not asked for; missing holds asked names it
    // would not remove, such as ones not installed.
    for (const QString &name : going) {
        if (!named.contains(name))
            extra.append(name);
    }
    QStringList missing;
    for (const QString &name : names) {
        if (!going.contains(withoutArchitecture(name)))
            missing.append(name);
    }
    // missing wins over extra. Asking for "foo" when apt would also remove "foo-data" gives
    // Refused naming foo-data, with a count of 1.
    if (!missing.isEmpty()) {
        result.error = PackageError::PackageGone;
        result.message = AptGetBackend::tr("这些软件包没有安装：%1").arg(namesText(missing));
    } else if (!extra.isEmpty()) {
        result.error = PackageError::Refused;
        result.message = AptGetBackend::tr("卸载会连带移除 %n 个未选择的软件包（%1），未卸载任何软件包。", nullptr,
                                           extra.size())
                             .arg(namesText(extra));
    }
    if (result.error != PackageError::None) {
        qCWarning(lcUninstall).noquote() << "apt-get would not remove just" << names << ":" << going;
        return result;
    }
    // sizes.value gives 0 for a name with no entry in the map. Each name serves as both id and
    // name in the plan.
    const QHash<QString, quint64> sizes = installedSizes(names);
    for (const QString &name : names)
        result.plan.append({name, name, sizes.value(name), true});
    return result;
}

AptGetBackend::Result removeNames(const QStringList &names)
{
    // apt-get remove -y takes whatever it must: the system may have
    // changed since the user confirmed.
    const AptGetBackend::Result check = simulateRemoval(names);
    if (check.error != PackageError::None)
        return check;
    // The command's own result is not consulted. The dpkg query afterwards decides: any asked name
    // still installed makes the removal fail.
    CommandRunner::runAsRoot(lcUninstall, QStringLiteral("apt-get"),
                             QStringList{QStringLiteral("remove"), QStringLiteral("-y")} + names);
    // pkexec and apt-get say little that is reliable; the database does.
    const QStringList left = installedSizes(names).keys();
    AptGetBackend::Result result;
    if (!left.isEmpty()) {
        result.error = PackageError::Failed;
        result.message = AptGetBackend::tr("这些软件包没有卸载：%1").arg(namesText(left));
    }
    return result;
}

RemovableAppList packageRows()
{
    RemovableAppList rows;
    // One row per installed package, its name serving as id, label and sole package.
    const QStringList names = PackageCommands::installedPackages();
    for (const QString &name : names) {
        RemovableApp row;
        row.id = name;
        row.name = name;
        row.packages = QStringList{name};
        rows.append(row);
    }
    return rows;
}

} // namespace

PackageBackend::Kind AptGetBackend::kind() const
{
    return Kind::AptGet;
}

template <typename Work, typename Done> void AptGetBackend::runOffThread(Work work, Done done)
{
    using Value = decltype(work());
    auto *watcher = new QFutureWatcher<Value>(this);
    connect(watcher, &QFutureWatcher<Value>::finished, this, [watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(work));
}

void AptGetBackend::list()
{
    runOffThread(packageRows, [this](const RemovableAppList &rows) {
        // listFinished always follows; applicationsFound is sent only for a non-empty list.
        if (!rows.isEmpty())
            emit applicationsFound(rows);
        emit listFinished();
    });
}

void AptGetBackend::simulate(const RemovableAppList &apps)
{
    QStringList names;
    for (const RemovableApp &app : apps) {
        for (const QString &name : app.packages) {
            // Names that fail isSafeArgument are dropped with a log line and never reach apt-get.
            // Duplicates across apps are removed below.
            if (CommandRunner::isSafeArgument(name))
                names.append(name);
            else
                qCWarning(lcUninstall) << "Not removing a package with the name" << name;
        }
    }
    names.removeDuplicates();
    // Cleared before simulating, so a failed or still-running simulation leaves nothing that
    // remove would accept.
    m_simulated.clear();
    if (names.isEmpty()) {
        // Queued so that failed arrives after simulate returns, like the asynchronous path.
        QMetaObject::invokeMethod(
            this, [this] { emit failed(PackageError::PackageGone, tr("没有可以卸载的软件包。")); },
            Qt::QueuedConnection);
        return;
    }
    runOffThread([names] { return simulateRemoval(names); },
                 [this](const Result &result) {
                     if (result.error != PackageError::None) {
                         emit failed(result.error, result.message);
                         return;
                     }
                     for (const RemovalPlan::Package &package : result.plan.packages)
                         m_simulated.insert(package.name);
                     emit simulated(result.plan);
                 });
}

void AptGetBackend::remove(const RemovalPlan &plan)
{
    if (m_removing) {
        qCWarning(lcUninstall) << "A removal is already running; the new one is refused";
        return;
    }
    QStringList names;
    for (const RemovalPlan::Package &package : plan.packages)
        names.append(package.name);
    // Only what the last simulation showed the user, all of it.
    if (names.isEmpty() || QSet<QString>(names.cbegin(), names.cend()) != m_simulated) {
        // Compared as sets, so order and duplicates do not matter: with {a,b} simulated, the plan
        // [b,a] passes and [a] is refused.
        QMetaObject::invokeMethod(
            this, [this] { emit failed(PackageError::Refused, tr("卸载前需要先检查会移除哪些软件包。")); },
            Qt::QueuedConnection);
        return;
    }
    // Each simulation allows a single removal; a retry needs a fresh simulate.
    m_simulated.clear();
    m_removing = true;
    emit progressChanged(-1, tr("正在卸载"));
    runOffThread([names] { return removeNames(names); },
                 [this](const Result &result) {
                     // Reset before emitting, so a handler of removed or failed can start another
                     // removal.
                     m_removing = false;
                     if (result.error != PackageError::None)
                         emit failed(result.error, result.message);
                     else
                         emit removed();
                 });
}

bool AptGetBackend::canCancel() const
{
    return false;
}

void AptGetBackend::cancel() { }

QStringList AptGetBackend::simulatedRemovals(const QString &output)
{
    // "Remv libfoo1:i386 [1.2-3]", "Purg foo [1.0]"
    static const QRegularExpression line(QStringLiteral("^(?:Remv|Purg) ([^\\s:\\[]+)"),
                                         QRegularExpression::MultilineOption);
    QStringList names;
    // The capture stops at whitespace, ':' or '[', so "Remv libfoo1:i386 [1.2-3]" gives "libfoo1".
    // MultilineOption anchors ^ at each line.
    auto matches = line.globalMatch(output);
    while (matches.hasNext())
        names.append(matches.next().captured(1));
    // One package on two architectures appears once.
    names.removeDuplicates();
    return names;
}
