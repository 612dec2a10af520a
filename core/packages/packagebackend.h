// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <memory>

// One application the user can remove, as the Uninstaller lists it.
struct RemovableApp {
    // The desktop-file id ("org.gnome.Foo.desktop"); on the app store path
    // the daemon's own id.
    QString id;
    // The entry's name, localized for the UI language.
    QString name;
    // A theme name (never holding '/') or a checked absolute path; "" for none.
    QString iconName;
    // What a removal takes, in the backend's own terms (PackageKit package
    // ids, app store ids, package names).
    QStringList packages;
    // Installed size as the backend knows it; 0 when unknown.
    quint64 bytes = 0;
};
using RemovableAppList = QList<RemovableApp>;

// What a removal would take, as the backend's simulation found it.
struct RemovalPlan {
    struct Package {
        QString id;   // the backend's id of the package
        QString name; // the plain package name shown to the user
        quint64 bytes = 0;
        // False for a dependent the user did not tick.
        bool requested = true;
    };
    QList<Package> packages;
    // Saturating sum of the packages' bytes.
    quint64 totalBytes = 0;

    // Adds a package, its bytes to the total (which stops at the largest value).
    void append(const Package &package)
    {
        packages.append(package);
        const quint64 room = std::numeric_limits<quint64>::max() - totalBytes;
        totalBytes = package.bytes > room ? std::numeric_limits<quint64>::max() : totalBytes + package.bytes;
    }
};

// Why an operation did not do what was asked.
enum class PackageError {
    None,
    NoService,     // no package service on the machine
    NotAuthorized, // polkit refused
    Locked,        // another package manager holds the lock
    PackageGone,   // a package is no longer installed (or unknown)
    Refused,       // the simulation would take more than the user named
    Cancelled,
    Failed,
};

// The Uninstaller's package service, chosen at run time: the app store daemon
// when its name has an owner on the session bus, otherwise PackageKit on the
// system bus, otherwise none. Every operation is asynchronous and reports
// through signals on the thread that owns the backend; the GUI thread never
// waits for a reply.
class PackageBackend : public QObject
{
    Q_OBJECT
public:
    enum class Kind { AppStore, PackageKit, AptGet, None };

    using QObject::QObject;
    ~PackageBackend() override = default;

    // The applications' backend: app store, else PackageKit, else None.
    static std::unique_ptr<PackageBackend> chooseForApplications();
    // The hidden packages tab's backend: PackageKit, else apt-get (simulated
    // with "apt-get -s" first, removal through pkexec), else None.
    static std::unique_ptr<PackageBackend> chooseForPackages();

    virtual Kind kind() const = 0;

    // Lists what can be removed: applicationsFound() in batches as they are
    // resolved, then listFinished(). For the packages backends each record
    // is one package (id = name = the package name).
    virtual void list() = 0;
    // Simulates removing the packages of these records: simulated() or
    // failed().
    virtual void simulate(const RemovableAppList &apps) = 0;
    // Removes what the plan names, the plan the user confirmed:
    // progressChanged() while it runs, then removed() or failed().
    virtual void remove(const RemovalPlan &plan) = 0;
    // True while the running removal may still be cancelled.
    virtual bool canCancel() const = 0;
    virtual void cancel() = 0;

signals:
    void applicationsFound(const RemovableAppList &apps);
    void listFinished();
    void simulated(const RemovalPlan &plan);
    // percent is 0..100, or -1 when the backend cannot tell; status is a
    // short translated text ("正在卸载" …).
    void progressChanged(int percent, const QString &status);
    void cancellableChanged(bool cancellable);
    void removed();
    // message is plain text for the user, translated.
    void failed(PackageError error, const QString &message);
};

Q_DECLARE_METATYPE(RemovableApp)
Q_DECLARE_METATYPE(RemovableAppList)
Q_DECLARE_METATYPE(RemovalPlan)
Q_DECLARE_METATYPE(PackageError)
