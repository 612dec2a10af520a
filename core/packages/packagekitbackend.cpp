// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/packagekitbackend.h"

#include "core/system/commandrunner.h"
#include "core/system/logging.h"

#include <PackageKit/Daemon>
#include <PackageKit/Details>

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFutureWatcher>
#include <QTimer>
#include <QStandardPaths>
#include <QtConcurrent>

using PackageKit::Daemon;
using PackageKit::Transaction;

namespace {

// PackageKit refuses a whole search when one value holds one of these (or
// is too long), so such files are not asked about; packages do not ship
// entry files with such names anyway.
bool isSearchable(const QString &path)
{
    // A path holding any of these characters, or any control character, is skipped rather than
    // sent.
    static const QString refused = QStringLiteral("$`'\"^[]{}\\<>*?");
    // Measured in UTF-8 bytes, not characters: a path of 600 two-byte characters is 1200 bytes and
    // is skipped, though it has only 600 QChars.
    if (path.toUtf8().size() > 1024)
        return false;
    return std::none_of(path.cbegin(), path.cend(),
                        [](QChar c) { return refused.contains(c) || c.category() == QChar::Other_Control; });
}

// Maps transaction statuses to status texts. QT_TRANSLATE_NOOP only marks the strings for
// extraction; statusText() translates them in the PackageKitBackend context when looked up, and an
// unlisted status gets a generic text.
const struct {
    Transaction::Status status;
    const char *text;
} statusTexts[] = {
    {Transaction::StatusWait, QT_TRANSLATE_NOOP("PackageKitBackend", "正在等待")},
    {Transaction::StatusWaitingForLock, QT_TRANSLATE_NOOP("PackageKitBackend", "正在等待其他软件包操作结束")},
    {Transaction::StatusWaitingForAuth, QT_TRANSLATE_NOOP("PackageKitBackend", "正在等待授权")},
    {Transaction::StatusSetup, QT_TRANSLATE_NOOP("PackageKitBackend", "正在准备")},
    {Transaction::StatusLoadingCache, QT_TRANSLATE_NOOP("PackageKitBackend", "正在准备")},
    {Transaction::StatusQuery, QT_TRANSLATE_NOOP("PackageKitBackend", "正在准备")},
    {Transaction::StatusDepResolve, QT_TRANSLATE_NOOP("PackageKitBackend", "正在检查依赖关系")},
    {Transaction::StatusRemove, QT_TRANSLATE_NOOP("PackageKitBackend", "正在卸载")},
    {Transaction::StatusCleanup, QT_TRANSLATE_NOOP("PackageKitBackend", "正在清理")},
    {Transaction::StatusRunHook, QT_TRANSLATE_NOOP("PackageKitBackend", "正在完成收尾工作")},
    {Transaction::StatusCancel, QT_TRANSLATE_NOOP("PackageKitBackend", "正在取消")},
    {Transaction::StatusFinished, QT_TRANSLATE_NOOP("PackageKitBackend", "已完成")},
};

// User messages for each error kind, translated by errorText(). PackageError::None has no row and
// so gets the generic failure text.
const struct {
    PackageError error;
    const char *text;
} errorTexts[] = {
    {PackageError::NoService, QT_TRANSLATE_NOOP("PackageKitBackend", "没有找到软件包服务。")},
    {PackageError::NotAuthorized, QT_TRANSLATE_NOOP("PackageKitBackend", "没有获得授权，软件包未卸载。")},
    {PackageError::Locked, QT_TRANSLATE_NOOP("PackageKitBackend", "另一个软件包管理程序正在运行，请等它结束后再试。")},
    {PackageError::PackageGone, QT_TRANSLATE_NOOP("PackageKitBackend", "软件包已不存在，可能已被卸载。")},
    {PackageError::Refused, QT_TRANSLATE_NOOP("PackageKitBackend", "卸载会连带移除未列出的软件包，未卸载任何软件包。")},
    {PackageError::Cancelled, QT_TRANSLATE_NOOP("PackageKitBackend", "卸载已取消。")},
    {PackageError::Failed, QT_TRANSLATE_NOOP("PackageKitBackend", "卸载失败。")},
};

// Turns PackageKit's error codes into the backend's own kinds; errorKind() gives Failed for any
// code that is not listed.
const struct {
    Transaction::Error error;
    PackageError kind;
} errorKinds[] = {
    {Transaction::ErrorNotAuthorized, PackageError::NotAuthorized},
    {Transaction::ErrorCannotGetLock, PackageError::Locked},
    {Transaction::ErrorLockRequired, PackageError::Locked},
    {Transaction::ErrorPackageNotInstalled, PackageError::PackageGone},
    {Transaction::ErrorPackageNotFound, PackageError::PackageGone},
    {Transaction::ErrorPackageIdInvalid, PackageError::PackageGone},
    {Transaction::ErrorTransactionCancelled, PackageError::Cancelled},
    {Transaction::ErrorCancelledPriority, PackageError::Cancelled},
    // Removing the named packages alone would break others.
    {Transaction::ErrorDepResolutionFailed, PackageError::Refused},
};

// "name;version;arch": the same package whatever PackageKit puts in the
// data field ("installed", "manual:local" …).
QString withoutData(const QString &packageId)
{
    // Keeps sections 0 to 2 of the semicolon-separated id: "foo;1.0;amd64;installed" gives
    // "foo;1.0;amd64". Details and owner ids then match whatever their data fields say.
    return packageId.section(QLatin1Char(';'), 0, 2);
}

// How long a transaction that finished as "unknown" may take to say more.
constexpr int finalWordMs = 200;

// PackageKit reports 101 when it cannot tell.
int percentOf(uint percentage)
{
    // 0 to 100 pass through unchanged; 101 or anything above becomes -1, which progressChanged()
    // reads as unknown.
    return percentage > 100 ? -1 : int(percentage);
}

} // namespace

// The owner lookup is chosen once here: dpkg-query -S where dpkg-query is on the search path,
// PackageKit's file search elsewhere. setOwnerLookup() can override it later.
PackageKitBackend::PackageKitBackend(Listing listing, const QString &language, QObject *parent)
    : PackageBackend(parent)
    , m_listing(listing)
    , m_language(language)
    , m_ownerLookup(QStandardPaths::findExecutable(QStringLiteral("dpkg-query")).isEmpty() ? OwnerLookup::SearchFiles
                                                                                           : OwnerLookup::Dpkg)
{
    // Registered so that signals carrying these types can cross queued connections.
    qRegisterMetaType<RemovableAppList>("RemovableAppList");
    qRegisterMetaType<RemovalPlan>("RemovalPlan");
    qRegisterMetaType<PackageError>("PackageError");
    // Lets polkit ask the user through the session's agent.
    Daemon::setHints(QStringLiteral("interactive=true"));
}

PackageKitBackend::~PackageKitBackend() = default;

void PackageKitBackend::setOwnerLookup(OwnerLookup lookup)
{
    m_ownerLookup = lookup;
}

// Tells a missing service from a failing one by asking the bus daemon, asynchronously, whether
// PackageKit's name has an owner. failed() is therefore emitted later, from the reply handler, not
// from this call.
void PackageKitBackend::failChecked(const Outcome &outcome, const char *step)
{
    // A transaction that could not be created fails like any other; whether
    // the daemon is there tells a missing service from a broken one.
    const QDBusConnection bus = QDBusConnection::systemBus();
    // Without a system bus connection there is nothing to ask, so NoService is reported at once.
    if (!bus.isConnected()) {
        failWith(PackageError::NoService, outcome, step);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call.setArguments({QStringLiteral("org.freedesktop.PackageKit")});
    // The watcher is parented to the backend and deletes itself once the reply has been handled.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, outcome, step] {
        watcher->deleteLater();
        const QDBusPendingReply<bool> owned = *watcher;
        // An error reply and a false answer both give NoService. Only a confirmed owner keeps the
        // mapped transaction error, so ErrorCannotGetLock becomes Locked.
        failWith(owned.isValid() && owned.value() ? errorKind(outcome.error) : PackageError::NoService, outcome, step);
    });
}

void PackageKitBackend::setBatchSize(int size)
{
    // Clamped to at least 1, so each nextBatch() call takes an entry off the queue and the chain
    // always ends; setBatchSize(0) gives batches of one.
    m_batchSize = qMax(1, size);
}

PackageBackend::Kind PackageKitBackend::kind() const
{
    return Kind::PackageKit;
}

// Makes done run once per transaction. errorCode fills the shared outcome, then finished or the
// quiet timer triggers the report, and the reported flag stops any second call.
void PackageKitBackend::follow(Transaction *transaction, const std::function<void(const Outcome &)> &done)
{
    // Shared by the lambdas below: errorCode arrives before finished, and the report reads what it
    // stored.
    auto outcome = std::make_shared<Outcome>();
    connect(transaction, &Transaction::errorCode, this, [outcome](Transaction::Error error, const QString &details) {
        outcome->error = error;
        outcome->details = details;
    });
    // A method the backend lacks finishes twice: "unknown", then the error
    // and "failed". The caller hears of the transaction once, with the
    // final word when it comes soon after.
    auto reported = std::make_shared<bool>(false);
    auto report = [outcome, done, reported] {
        if (*reported)
            return;
        *reported = true;
        done(*outcome);
    };
    // An ExitUnknown waits finalWordMs for a second finished with the real exit. If one comes, it
    // overwrites the exit and reports at once, and the delayed report then finds the flag set and
    // does nothing.
    connect(transaction, &Transaction::finished, this, [this, outcome, report](Transaction::Exit exit, uint) {
        outcome->exit = exit;
        if (exit == Transaction::ExitUnknown)
            QTimer::singleShot(finalWordMs, this, report);
        else
            report();
    });

    // A service that took the call and then says nothing more must not
    // leave the page or the command line waiting for ever.
    auto *quiet = new QTimer(transaction);
    // The timer is a child of the transaction, so it is deleted along with it.
    quiet->setSingleShot(true);
    // m_quietLimitMs is read when follow() is called, so setQuietLimit() only affects transactions
    // followed afterwards.
    quiet->setInterval(m_quietLimitMs);
    connect(quiet, &QTimer::timeout, this, [outcome, report] {
        // A timeout reports a failure marked silent, which failWith() turns into the message that
        // the service did not answer.
        outcome->silent = true;
        outcome->exit = Transaction::ExitFailed;
        report();
    });
    // Any sign of life restarts the timer, so the limit bounds the longest silence, not the whole
    // transaction's length.
    auto heard = [quiet] { quiet->start(); };
    connect(transaction, &Transaction::statusChanged, quiet, heard);
    connect(transaction, &Transaction::percentageChanged, quiet, heard);
    connect(transaction, &Transaction::allowCancelChanged, quiet, heard);
    connect(transaction, &Transaction::itemProgress, quiet, heard);
    connect(transaction, &Transaction::package, quiet, heard);
    connect(transaction, &Transaction::files, quiet, heard);
    connect(transaction, &Transaction::details, quiet, heard);
    // Started at once, so a transaction that never emits anything still ends.
    quiet->start();
}

void PackageKitBackend::setQuietLimit(int ms)
{
    m_quietLimitMs = ms;
}

// Logs the step, the raw PackageKit error number and its details, then emits failed() with the
// text for the kind. A Failed outcome gets a more specific message when it timed out silently or
// came from a listing step.
void PackageKitBackend::failWith(PackageError error, const Outcome &outcome, const char *step)
{
    qCWarning(lcUninstall).noquote() << QStringLiteral("PackageKit %1 failed: %2 %3")
                                            .arg(QLatin1String(step))
                                            .arg(int(outcome.error))
                                            .arg(outcome.details);
    // Listing steps say what failed in their own words.
    static const char *const listingSteps[] = {"package list", "search", "sizes"};
    // qstrcmp compares contents, not pointers, so a caller's own string literal equal to a listing
    // step's name still matches.
    const bool listing = std::any_of(std::begin(listingSteps), std::end(listingSteps),
                                     [step](const char *listingStep) { return qstrcmp(step, listingStep) == 0; });
    QString message = errorText(error);
    if (error == PackageError::Failed && outcome.silent)
        message = tr("软件包服务没有应答。");
    else if (error == PackageError::Failed && listing)
        message = tr("软件包服务出错，未能列出应用。");
    emit failed(error, message);
}

void PackageKitBackend::list()
{
    // Each call bumps the generation. Every continuation below compares its captured value with
    // m_listGeneration and drops its work when a newer list() has started, so a stale listing
    // never emits.
    const quint64 generation = ++m_listGeneration;
    // Dropping the queue keeps a previous listing's entries from being looked up for this one.
    m_pending.clear();
    if (m_listing == Listing::Packages) {
        listPackages(generation);
        return;
    }
    auto *watcher = new QFutureWatcher<ApplicationEntryList>(this);
    connect(watcher, &QFutureWatcher<ApplicationEntryList>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        onEntriesRead(watcher->result(), generation);
    });
    // The desktop entries are read on the thread pool; the watcher brings the result back to this
    // object's thread.
    watcher->setFuture(QtConcurrent::run(&ApplicationDirectory::visibleEntries, m_language,
                                         ApplicationDirectory::applicationFolders(),
                                         ApplicationDirectory::currentDesktops()));
}

void PackageKitBackend::listPackages(quint64 generation)
{
    // For packages, each installed package becomes one row: its name as both id and name, its
    // PackageKit id as the only package, and size 0 for unknown.
    Transaction *packages = Daemon::getPackages(Transaction::FilterInstalled);
    auto rows = std::make_shared<RemovableAppList>();
    connect(packages, &Transaction::package, this,
            [rows](Transaction::Info, const QString &packageId, const QString &) {
                const QString name = Daemon::packageName(packageId);
                rows->append({name, name, QString(), QStringList{packageId}, 0});
            });
    follow(packages, [this, rows, generation](const Outcome &outcome) {
        if (generation != m_listGeneration)
            return;
        if (!outcome.succeeded()) {
            failChecked(outcome, "package list");
            return;
        }
        // All rows come in one batch once the transaction has finished; an empty list gives just
        // listFinished().
        if (!rows->isEmpty())
            emit applicationsFound(*rows);
        emit listFinished();
    });
}

void PackageKitBackend::onEntriesRead(const ApplicationEntryList &entries, quint64 generation)
{
    if (generation != m_listGeneration)
        return;
    for (const ApplicationEntry &entry : entries) {
        // Entries PackageKit would refuse are logged and left out, so they cannot fail a whole
        // batch's search.
        if (isSearchable(entry.path))
            m_pending.append(entry);
        else
            qCInfo(lcUninstall).noquote()
                << QStringLiteral("Not looking up %1: PackageKit refuses such names").arg(readableName(entry.path));
    }
    // first is true only for this call, so only a failure in the first batch can fail the whole
    // listing.
    nextBatch(generation, true);
}

// Takes up to m_batchSize entries off m_pending and resolves their owning packages, by dpkg-query
// or by a PackageKit search followed by file lists. withSizes() then calls back here, and the
// chain ends with listFinished() when the queue is empty.
void PackageKitBackend::nextBatch(quint64 generation, bool first)
{
    if (generation != m_listGeneration)
        return;
    if (m_pending.isEmpty()) {
        emit listFinished();
        return;
    }
    // With a batch size of 50 and 120 entries pending, the batches hold 50, 50 and 20 entries.
    const ApplicationEntryList batch = m_pending.mid(0, m_batchSize);
    m_pending = m_pending.mid(batch.size());
    QStringList paths;
    for (const ApplicationEntry &entry : batch)
        paths.append(entry.path);

    if (m_ownerLookup == OwnerLookup::Dpkg) {
        auto *watcher = new QFutureWatcher<Owners>(this);
        connect(watcher, &QFutureWatcher<Owners>::finished, this, [this, watcher, batch, generation, first] {
            watcher->deleteLater();
            withSizes(batch, watcher->result(), generation, first);
        });
        // dpkgOwners() runs blocking commands and touches no member state, so it runs on the
        // thread pool.
        watcher->setFuture(QtConcurrent::run(&PackageKitBackend::dpkgOwners, paths));
        return;
    }

    Transaction *search = Daemon::searchFiles(paths, Transaction::FilterInstalled);
    auto found = std::make_shared<QStringList>();
    connect(search, &Transaction::package, this,
            [found](Transaction::Info, const QString &packageId, const QString &) { found->append(packageId); });
    follow(search, [this, batch, paths, found, generation, first](const Outcome &outcome) {
        if (generation != m_listGeneration)
            return;
        if (!outcome.succeeded()) {
            // A failing first batch clears the queue and fails the listing as a whole; in a later
            // batch the failure costs only that batch.
            if (first) {
                m_pending.clear();
                failChecked(outcome, "search");
                return;
            }
            // A later batch's failure costs that batch only.
            qCWarning(lcUninstall).noquote() << QStringLiteral("PackageKit search failed, %1 entries left out: %2")
                                                    .arg(batch.size())
                                                    .arg(outcome.details);
            nextBatch(generation, false);
            return;
        }
        // Several entries of one package give a single id to ask about.
        found->removeDuplicates();
        // None of the batch's files belongs to an installed package, so the chain goes straight on
        // to the next batch.
        if (found->isEmpty()) {
            nextBatch(generation, false);
            return;
        }
        // A search names the owners but not which file each owns: their
        // file lists say.
        auto owners = std::make_shared<Owners>();
        const QSet<QString> wanted(paths.cbegin(), paths.cend());
        Transaction *files = Daemon::getFiles(*found);
        connect(files, &Transaction::files, this,
                [owners, wanted](const QString &packageId, const QStringList &fileNames) {
                    for (const QString &file : fileNames) {
                        // If two packages report the same file, the later report wins, since
                        // insert() replaces the value.
                        if (wanted.contains(file))
                            owners->insert(file, packageId);
                    }
                });
        follow(files, [this, batch, owners, generation](const Outcome &outcome) {
            if (generation != m_listGeneration)
                return;
            // A failed file list is logged but not fatal: the owners that arrived before the
            // failure still give rows.
            if (!outcome.succeeded())
                qCWarning(lcUninstall).noquote() << "PackageKit file list failed:" << outcome.details;
            // first is passed as false, so a size lookup after a search can never fail the
            // listing.
            withSizes(batch, *owners, generation, false);
        });
    });
}

// Fetches the sizes of the batch's owner packages, emits one row for each entry that has an owner,
// then moves on to the next batch.
void PackageKitBackend::withSizes(const ApplicationEntryList &batch, const Owners &owners, quint64 generation,
                                  bool first)
{
    if (generation != m_listGeneration)
        return;
    // Owners maps a path to a package id; several entries may share one package, so the ids are
    // made unique before asking.
    QStringList packageIds = owners.values();
    packageIds.removeDuplicates();
    if (packageIds.isEmpty()) {
        nextBatch(generation, false);
        return;
    }
    auto sizes = std::make_shared<QHash<QString, quint64>>();
    Transaction *details = Daemon::getDetails(packageIds);
    connect(details, &Transaction::details, this, [sizes](const PackageKit::Details &values) {
        // Keyed by the id without its data field, so details whose data section differs from the
        // owner id still match.
        sizes->insert(withoutData(values.packageId()), values.size());
    });
    follow(details, [this, batch, owners, sizes, generation, first](const Outcome &outcome) {
        if (generation != m_listGeneration)
            return;
        // Only the first batch fails the listing here; otherwise the rows still come out, with
        // size 0 wherever the lookup below finds nothing.
        if (!outcome.succeeded() && first) {
            m_pending.clear();
            failChecked(outcome, "sizes");
            return;
        }
        // Rows whose details did not come show an unknown size.
        RemovableAppList found;
        for (const ApplicationEntry &entry : batch) {
            // Entries without an owning package are left out of the rows.
            const QString owner = owners.value(entry.path);
            if (!owner.isEmpty())
                found.append(
                    {entry.id, entry.name, entry.iconName, QStringList{owner}, sizes->value(withoutData(owner))});
        }
        if (!found.isEmpty())
            emit applicationsFound(found);
        nextBatch(generation, false);
    });
}

// Runs on a worker thread. It maps each requested path to a PackageKit id: dpkg-query -S finds the
// owning package, and dpkg-query -W supplies the version and architecture that make up the id.
PackageKitBackend::Owners PackageKitBackend::dpkgOwners(const QStringList &paths)
{
    // "pkg: /path", "pkg1, pkg2: /path", "lib:amd64: /path"; diversions and
    // paths no package owns (on stderr) are not of this form.
    const QString search = CommandRunner::runOrEmpty(lcUninstall, QStringLiteral("dpkg-query"),
                                                     QStringList{QStringLiteral("-S")} + paths);
    const QSet<QString> wanted(paths.cbegin(), paths.cend());
    QHash<QString, QString> ownerNames;
    const QStringList lines = search.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // Splits at the first ": /", so "lib:amd64: /usr/share/x.desktop" gives the owner
        // "lib:amd64"; the architecture's colon is not followed by " /".
        const int colon = line.indexOf(QLatin1String(": /"));
        if (colon < 0 || line.startsWith(QLatin1String("diversion by")))
            continue;
        // colon + 2 skips ": " and keeps the leading slash.
        const QString path = line.mid(colon + 2);
        if (wanted.contains(path))
            ownerNames.insert(path, line.left(colon).section(QLatin1Char(','), 0, 0).trimmed());
    }
    if (ownerNames.isEmpty())
        return Owners();

    // PackageKit ids as its apt backend writes them for installed packages.
    QStringList names = ownerNames.values();
    names.removeDuplicates();
    // Each output row holds the status abbreviation, the binary package name and the id
    // "name;version;arch;installed", separated by tabs.
    const QString status = CommandRunner::runOrEmpty(
        lcUninstall, QStringLiteral("dpkg-query"),
        QStringList{QStringLiteral("-W"),
                    QStringLiteral("-f=${db:Status-Abbrev}\\t${binary:Package}\\t${Package};${Version};${Architecture};"
                                   "installed\\n")}
            + names);
    QHash<QString, QString> idOf;
    const QStringList rows = status.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &row : rows) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        // A row needs exactly three fields and a status beginning "ii"; any other row gives no id,
        // so its paths get no owner.
        if (fields.size() == 3 && fields.at(0).startsWith(QLatin1String("ii")))
            idOf.insert(fields.at(1), fields.at(2));
    }
    Owners owners;
    for (auto it = ownerNames.constBegin(); it != ownerNames.constEnd(); ++it) {
        const QString id = idOf.value(it.value());
        if (!id.isEmpty())
            owners.insert(it.key(), id);
    }
    return owners;
}

// Simulates removing every package id the records name and builds the plan from the result.
// requestedNames holds plain package names, so ids that differ in version or data field still
// compare equal.
void PackageKitBackend::simulate(const RemovableAppList &apps)
{
    // A newer simulate() makes the results of any earlier one be dropped.
    const quint64 generation = ++m_simulateGeneration;
    QStringList packageIds;
    QSet<QString> requestedNames;
    for (const RemovableApp &app : apps) {
        for (const QString &id : app.packages) {
            packageIds.append(id);
            requestedNames.insert(Daemon::packageName(id));
        }
    }
    packageIds.removeDuplicates();
    // With nothing to remove an empty plan is emitted, queued so that it arrives after simulate()
    // returns, as on the asynchronous path.
    if (packageIds.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { emit simulated(RemovalPlan()); }, Qt::QueuedConnection);
        return;
    }
    // Simulated, so nothing is removed; dependencies are allowed, so the dependents that would go
    // along are reported, and autoremove is off.
    Transaction *removal = Daemon::removePackages(packageIds, true, false, Transaction::TransactionFlagSimulate);
    auto goingIds = std::make_shared<QStringList>();
    connect(removal, &Transaction::package, this,
            [goingIds](Transaction::Info info, const QString &packageId, const QString &) {
                // Only packages being removed or obsoleted count as going; any other change is
                // logged but not planned.
                if (info == Transaction::InfoRemoving || info == Transaction::InfoObsoleting)
                    goingIds->append(packageId);
                else
                    qCWarning(lcUninstall) << "The removal would also change" << packageId << info;
            });
    follow(removal, [this, requestedNames, goingIds, generation](const Outcome &outcome) {
        if (generation != m_simulateGeneration)
            return;
        if (!outcome.succeeded()) {
            failChecked(outcome, "simulation");
            return;
        }
        // A simulation that does not take what was named found it gone (or
        // says nothing useful): no plan the user could trust.
        QSet<QString> going;
        for (const QString &id : qAsConst(*goingIds))
            going.insert(Daemon::packageName(id));
        // True only when every requested name is going: if "foo" and "bar" were asked for but only
        // "foo" comes back, the plan is refused as PackageGone.
        if (!going.contains(requestedNames)) {
            failWith(PackageError::PackageGone, outcome, "simulation");
            return;
        }
        QStringList all = *goingIds;
        all.removeDuplicates();
        // The plan holds everything going, the requested packages and their dependents alike.
        planWithSizes(all, requestedNames, generation);
    });
}

// Fetches the sizes of the planned packages and emits simulated(), marking the names the user
// asked for as requested and the rest as dependents.
void PackageKitBackend::planWithSizes(const QStringList &packageIds, const QSet<QString> &requestedNames,
                                      quint64 generation)
{
    auto sizes = std::make_shared<QHash<QString, quint64>>();
    Transaction *details = Daemon::getDetails(packageIds);
    connect(details, &Transaction::details, this, [sizes](const PackageKit::Details &values) {
        // Keyed by plain name, so details whose id differs in its data field still match.
        sizes->insert(Daemon::packageName(values.packageId()), values.size());
    });
    follow(details, [this, packageIds, requestedNames, sizes, generation](const Outcome &outcome) {
        if (generation != m_simulateGeneration)
            return;
        if (!outcome.succeeded()) {
            failChecked(outcome, "details");
            return;
        }
        RemovalPlan plan;
        for (const QString &id : packageIds) {
            const QString name = Daemon::packageName(id);
            // append() also adds the bytes to the saturating total; a name without details counts
            // as 0 bytes.
            plan.append({id, name, sizes->value(name), requestedNames.contains(name)});
        }
        emit simulated(plan);
    });
}

// PackageKit's apt backend takes dependents along even when dependencies
// are not allowed, so the plan is simulated again right before the removal,
// and a removal that still reports a package beyond the plan is cancelled
// while it may be.
void PackageKitBackend::remove(const RemovalPlan &plan)
{
    // One removal at a time; a second call is dropped without any signal.
    if (m_removing) {
        qCWarning(lcUninstall) << "A removal is already running; the new one is refused";
        return;
    }
    // Set before the check starts and cleared on each path that ends the removal: a failed check,
    // a refusal, or the end of the removal in startRemoval().
    m_removing = true;
    QStringList packageIds;
    QSet<QString> planned;
    for (const RemovalPlan::Package &package : plan.packages) {
        packageIds.append(package.id);
        planned.insert(Daemon::packageName(package.id));
    }
    // Progress is shown as unknown while the check runs.
    emit progressChanged(-1, statusText(Transaction::StatusDepResolve));
    // The same simulation as in simulate(), repeated because what a removal takes can change
    // between the user's confirmation and now.
    Transaction *check = Daemon::removePackages(packageIds, true, false, Transaction::TransactionFlagSimulate);
    auto going = std::make_shared<QStringList>();
    connect(check, &Transaction::package, this,
            [going](Transaction::Info info, const QString &packageId, const QString &) {
                if (info == Transaction::InfoRemoving || info == Transaction::InfoObsoleting)
                    going->append(Daemon::packageName(packageId));
            });
    follow(check, [this, packageIds, planned, going](const Outcome &outcome) {
        if (!outcome.succeeded()) {
            m_removing = false;
            failChecked(outcome, "check");
            return;
        }
        // Any name going that is not in the plan refuses the removal before anything is removed.
        const QStringList extra = unplanned(*going, planned);
        if (!extra.isEmpty()) {
            m_removing = false;
            qCWarning(lcUninstall) << "The removal would now also take" << extra << "; refused";
            emit failed(PackageError::Refused, errorText(PackageError::Refused));
            return;
        }
        startRemoval(packageIds, planned);
    });
}

// The names not in planned, each once, in the order they first appear.
QStringList PackageKitBackend::unplanned(const QStringList &names, const QSet<QString> &planned)
{
    QStringList extra;
    for (const QString &name : names) {
        if (!planned.contains(name))
            extra.append(name);
    }
    extra.removeDuplicates();
    return extra;
}

void PackageKitBackend::startRemoval(const QStringList &packageIds, const QSet<QString> &planned)
{
    // The real removal, with dependencies not allowed and no autoremove. It is kept in m_removal
    // so that canCancel() and cancel() can reach it, and cleared when the removal ends.
    m_removal = Daemon::removePackages(packageIds, false, false);
    Transaction *removal = m_removal;
    // Each percentage or status change sends both current values, so the receiver always gets a
    // matching pair.
    auto report = [this, removal] {
        emit progressChanged(percentOf(removal->percentage()), statusText(removal->status()));
    };
    connect(removal, &Transaction::percentageChanged, this, report);
    connect(removal, &Transaction::statusChanged, this, report);
    connect(removal, &Transaction::allowCancelChanged, this,
            [this, removal] { emit cancellableChanged(removal->allowCancel()); });
    auto extra = std::make_shared<QStringList>();
    connect(removal, &Transaction::package, this,
            [removal, planned, extra](Transaction::Info info, const QString &packageId, const QString &) {
                const QString name = Daemon::packageName(packageId);
                // A package removed outside the plan is recorded once, and the transaction is
                // cancelled if PackageKit allows it at that moment. If not, the removal runs on
                // but still ends as Refused.
                if (info != Transaction::InfoRemoving || planned.contains(name) || extra->contains(name))
                    return;
                extra->append(name);
                if (removal->allowCancel())
                    removal->cancel();
            });
    // The state is reset before any signal, so a slot may start a new removal right away.
    follow(removal, [this, extra](const Outcome &outcome) {
        m_removal.clear();
        m_removing = false;
        emit cancellableChanged(false);
        // Extra packages take precedence over the outcome: even a removal that succeeded is
        // reported as Refused, with the extra names.
        if (!extra->isEmpty()) {
            qCWarning(lcUninstall) << "The removal also took" << *extra;
            emit failed(PackageError::Refused, tr("卸载涉及计划外的软件包：%1").arg(extra->join(QStringLiteral(", "))));
            return;
        }
        if (outcome.succeeded()) {
            emit removed();
            return;
        }
        // A cancelled exit is reported as Cancelled without asking the bus; any other failure goes
        // through failChecked().
        if (outcome.exit == Transaction::ExitCancelled)
            failWith(PackageError::Cancelled, outcome, "removal");
        else
            failChecked(outcome, "removal");
    });
}

bool PackageKitBackend::canCancel() const
{
    // False when no removal is running.
    return m_removal && m_removal->allowCancel();
}

void PackageKitBackend::cancel()
{
    if (canCancel())
        m_removal->cancel();
}

// A linear search of the table above; any code it does not list gives Failed.
PackageError PackageKitBackend::errorKind(Transaction::Error error)
{
    for (const auto &row : errorKinds) {
        if (row.error == error)
            return row.kind;
    }
    return PackageError::Failed;
}

// Any kind without a row, None included, gets the generic failure text.
QString PackageKitBackend::errorText(PackageError error)
{
    for (const auto &row : errorTexts) {
        if (row.error == error)
            return tr(row.text);
    }
    return tr("卸载失败。");
}

// Any status without a row gets a generic in-progress text.
QString PackageKitBackend::statusText(Transaction::Status status)
{
    for (const auto &row : statusTexts) {
        if (row.status == status)
            return tr(row.text);
    }
    return tr("正在处理");
}
