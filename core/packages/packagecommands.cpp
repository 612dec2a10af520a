// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/packages/packagecommands.h"

#include "core/system/commandrunner.h"
#include "core/system/logging.h"

#include <QRegularExpression>

namespace {

// How a listing's lines become package names.
enum class ListingRule {
    // dpkg --get-selections: the first field of the lines whose state is
    // install (deinstall, purge and hold are not installed for us).
    SelectedFirstField,
    // rpm -qa: the whole line (name, version, release and architecture).
    WholeLine,
    // pacman -Q: the first field, the name without its version.
    FirstField,
};

// How we drive one package manager. A manager without a listing command or
// removal arguments is one we find but cannot use.
struct Manager {
    PackageManagerKind kind;
    // Looked for on the search path at start, and run for a removal.
    const char *program;
    // A bash command line; standard error goes nowhere.
    const char *listingCommand;
    ListingRule listingRule;
    // Arguments before and after the names, separated by blanks.
    const char *removeBefore;
    const char *removeAfter;
};

// In the order of detection: the first one found wins.
constexpr Manager managers[] = {
    {PackageManagerKind::Apt, "apt-get", "dpkg --get-selections 2> /dev/null", ListingRule::SelectedFirstField,
     "remove -y", ""},
    {PackageManagerKind::Dnf, "dnf", "rpm -qa 2> /dev/null", ListingRule::WholeLine, "remove -y", ""},
    {PackageManagerKind::Yum, "yum", "rpm -qa 2> /dev/null", ListingRule::WholeLine, "remove -y", ""},
    {PackageManagerKind::Pacman, "pacman", "pacman -Q 2> /dev/null", ListingRule::FirstField, "", "--noconfirm -R"},
    {PackageManagerKind::Zypper, "zypper", nullptr, ListingRule::WholeLine, nullptr, nullptr},
};

// The row of a kind; null for Unknown.
const Manager *managerRow(PackageManagerKind kind)
{
    for (const Manager &manager : managers) {
        if (manager.kind == kind)
            return &manager;
    }
    return nullptr;
}

PackageManagerKind &managerSlot()
{
    static PackageManagerKind kind = PackageCommands::detectManager(&CommandRunner::isProgramAvailable);
    return kind;
}

// Pins the manager down while statics are initialised, before the
// application object or any worker thread exists.
[[maybe_unused]] const PackageManagerKind managerAtStart = managerSlot();

QString &aptCacheDir()
{
    static QString dir = QStringLiteral("/var/cache/apt/archives/");
    return dir;
}

QString &pacmanCacheDir()
{
    static QString dir = QStringLiteral("/var/cache/pacman/pkg/");
    return dir;
}

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString firstField(const QString &line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return line.split(blanks).constFirst();
}

QStringList namesIn(ListingRule rule, const QString &output)
{
    static const QRegularExpression installed(QStringLiteral("\\s+install$"));
    QStringList names;
    for (const QString &rawLine : output.split(QLatin1Char('\n'))) {
        // Trimmed, so that CRLF output and stray blanks give the same names
        // as clean output.
        const QString line = rawLine.trimmed();
        if (rule == ListingRule::SelectedFirstField && !line.contains(installed))
            continue;
        const QString name = rule == ListingRule::WholeLine ? line : firstField(line);
        // Garbage would be empty rows, and a name the manager would read as
        // an option must never reach it.
        if (CommandRunner::isSafeArgument(name))
            names.append(name);
    }
    return names;
}

} // namespace

PackageManagerKind detectedManager()
{
    return managerSlot();
}

PackageManagerKind PackageCommands::detectManager(const std::function<bool(const QString &)> &isAvailable)
{
    for (const Manager &manager : managers) {
        if (isAvailable(QString::fromLatin1(manager.program)))
            return manager.kind;
    }
    return PackageManagerKind::Unknown;
}

QStringList PackageCommands::installedPackages()
{
    const PackageManagerKind kind = detectedManager();
    const Manager *manager = managerRow(kind);
    if (!manager || !manager->listingCommand)
        return {};
    return parseListing(kind,
                        CommandRunner::runOrEmpty(lcUninstall, QStringLiteral("bash"),
                                                  {QStringLiteral("-c"), QLatin1String(manager->listingCommand)}));
}

QStringList PackageCommands::parseListing(PackageManagerKind kind, const QString &output)
{
    const Manager *manager = managerRow(kind);
    if (!manager || !manager->listingCommand)
        return {};
    return namesIn(manager->listingRule, output);
}

bool PackageCommands::removePackages(QStringList names)
{
    const Manager *manager = managerRow(detectedManager());
    if (!manager || !manager->removeBefore)
        return false;

    QStringList usable;
    for (const QString &name : qAsConst(names)) {
        if (CommandRunner::isSafeArgument(name))
            usable.append(name);
        else
            qCWarning(lcUninstall) << "Not removing a package with the name" << name;
    }
    // Asking for the administrator password to remove nothing helps no one.
    if (usable.isEmpty())
        return false;

    // Names are separate arguments, never a shell line.
    CommandRunner::runAsRoot(lcUninstall, QString::fromLatin1(manager->program),
                             words(manager->removeBefore) + usable + words(manager->removeAfter));
    return true;
}

QString PackageCommands::aptCacheDirectory()
{
    return aptCacheDir();
}

QString PackageCommands::pacmanCacheDirectory()
{
    return pacmanCacheDir();
}

void PackageCommands::setManagerForTesting(PackageManagerKind kind)
{
    managerSlot() = kind;
}

void PackageCommands::setCacheDirectoriesForTesting(const QString &aptDir, const QString &pacmanDir)
{
    aptCacheDir() = aptDir;
    pacmanCacheDir() = pacmanDir;
}
