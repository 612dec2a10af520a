// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/packages/applicationdirectory.h"
#include "core/packages/packagebackend.h"

#include <PackageKit/Transaction>

#include <QHash>
#include <QPointer>
#include <QSet>

// The menu's applications removed through PackageKit on the system bus. Each
// visible desktop entry is offered with the installed package that owns its
// file; entries no package owns are left out. Every step is a PackageKit
// transaction followed through its signals, so the calling thread never
// waits. PackageKit asks polkit itself before a removal.
class PackageKitBackend : public PackageBackend
{
    Q_OBJECT
public:
    enum class Listing {
        Applications, // the menu's entries and the packages that own them
        Packages,     // every installed package (id = name = its name)
    };
    // language: the UI's locale for the applications' names.
    explicit PackageKitBackend(Listing listing, const QString &language = ApplicationDirectory::uiLanguage(),
                               QObject *parent = nullptr);
    ~PackageKitBackend() override;

    // Entry files asked about in one SearchFiles call: each call costs the
    // backend a cache load, so few large calls beat many small ones.
    static constexpr int defaultBatchSize = 64;
    void setBatchSize(int size);

    // A transaction that says nothing (no status, progress or result) for
    // this long is given up as failed.
    static constexpr int defaultQuietLimitMs = 10 * 60 * 1000;
    void setQuietLimit(int ms);

    // How the owner of an entry file is found. PackageKit's apt backend
    // answers a SearchFiles of several files with nothing, and one file
    // costs a transaction (about a second), so where dpkg keeps the
    // database its own index answers, and PackageKit gives the sizes.
    enum class OwnerLookup { Dpkg, SearchFiles };
    void setOwnerLookup(OwnerLookup lookup);
    // Entry file -> PackageKit id of its installed owner, from dpkg.
    using Owners = QHash<QString, QString>;
    static Owners dpkgOwners(const QStringList &paths);

    Kind kind() const override;
    void list() override;
    void simulate(const RemovableAppList &apps) override;
    // Removes the packages the plan names and no others: when a new
    // simulation right before finds more would go, the removal is refused
    // (PackageError::Refused) and nothing is removed.
    void remove(const RemovalPlan &plan) override;
    bool canCancel() const override;
    void cancel() override;

    static PackageError errorKind(PackageKit::Transaction::Error error);
    static QString errorText(PackageError error);
    static QString statusText(PackageKit::Transaction::Status status);

private:
    struct Outcome {
        PackageKit::Transaction::Exit exit = PackageKit::Transaction::ExitUnknown;
        PackageKit::Transaction::Error error = PackageKit::Transaction::ErrorUnknown;
        QString details;
        bool silent = false; // given up after the quiet limit
        bool succeeded() const { return exit == PackageKit::Transaction::ExitSuccess; }
    };
    // Calls done once the transaction has finished, unless a newer call of
    // the same kind (generation) has been made since.
    void follow(PackageKit::Transaction *transaction, const std::function<void(const Outcome &)> &done);

    void onEntriesRead(const ApplicationEntryList &entries, quint64 generation);
    // first: a failure of the first batch fails the listing (the service is
    // missing or broken); later ones cost their batch only.
    void nextBatch(quint64 generation, bool first);
    void withSizes(const ApplicationEntryList &batch, const Owners &owners, quint64 generation, bool first);
    // Reports a failed transaction: NoService when PackageKit is not on the
    // bus (asked without waiting), else the transaction's own error.
    void failChecked(const Outcome &outcome, const char *step);
    void planWithSizes(const QStringList &packageIds, const QSet<QString> &requestedNames, quint64 generation);
    void failWith(PackageError error, const Outcome &outcome, const char *step);
    void startRemoval(const QStringList &packageIds, const QSet<QString> &planned);
    static QStringList unplanned(const QStringList &names, const QSet<QString> &planned);

    void listPackages(quint64 generation);

    Listing m_listing;
    QString m_language;
    OwnerLookup m_ownerLookup;
    int m_batchSize = defaultBatchSize;
    int m_quietLimitMs = defaultQuietLimitMs;
    quint64 m_listGeneration = 0;
    quint64 m_simulateGeneration = 0;
    ApplicationEntryList m_pending;
    QPointer<PackageKit::Transaction> m_removal;
    // From the check before a removal to its end.
    bool m_removing = false;
};
