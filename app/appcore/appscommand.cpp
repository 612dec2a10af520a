// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appcore/appscommand.h"

#include "core/system/logging.h"
#include "core/system/sizeformat.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A JSON string: QJsonDocument escapes it, the brackets of the one-element
// array around it are cut off. Numbers are written by hand, as exact
// integers (QJsonDocument would round them through a double).
QString jsonString(const QString &text)
{
    // Wrapping the text in a one-element array lets QJsonDocument do the escaping. Compact output
    // is then ["..."], and mid(1, size - 2) drops the leading [ and the trailing ]. For example,
    // the text a"b becomes ["a\"b"] and then "a\"b", quotes included.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A package id of PackageKit ("name;version;arch;data") or a plain name.
QString packageName(const QString &package)
{
    // section(';', 0, 0) keeps what comes before the first semicolon, so "gimp;2.10;x86_64;fedora"
    // gives "gimp". A name with no semicolon comes back whole.
    return package.section(QLatin1Char(';'), 0, 0);
}

// Keeps the input's order and length, so two package ids with the same name yield that name twice.
QStringList packageNames(const QStringList &packages)
{
    QStringList names;
    for (const QString &package : packages)
        names.append(packageName(package));
    return names;
}

QString sizeWithBytes(quint64 bytes)
{
    // The rounded size is followed by the exact count in parentheses, so 1536 ends in "(1536
    // bytes)".
    return QStringLiteral("%1 (%2 bytes)").arg(SizeFormat::formatSize(bytes)).arg(bytes);
}

// polkit asks for a password through an agent. On a terminal with no agent
// of the session's, a text agent for this process asks there, as pkcon
// does; it is stopped when the command ends.
class TextAgent
{
public:
    // Starts an agent only when pkttyagent is on PATH, stdin is a terminal and the effective user
    // is not root. Otherwise m_pid stays -1 and the destructor does nothing. When the agent is
    // started, the constructor blocks until the agent closes its notify fd or five seconds pass.
    TextAgent()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pkttyagent"));
        if (program.isEmpty() || !::isatty(STDIN_FILENO) || ::geteuid() == 0)
            return;
        int ready[2];
        // With O_CLOEXEC neither end of the pipe reaches the agent through exec, except the copy
        // the child puts on fd 3. If pipe2 fails, no agent is started.
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        // The path and pid bytes are built before fork, so the child needs no allocation between
        // fork and exec.
        const QByteArray path = QFile::encodeName(program);
        const QByteArray pid = QByteArray::number(qint64(::getpid()));
        // A failed fork leaves -1 here, so the wait below and the destructor are both skipped.
        m_pid = ::fork();
        if (m_pid == 0) {
            // The agent tells that it is registered by closing this fd.
            // dup2 onto itself would keep close-on-exec: clear it as well.
            ::dup2(ready[1], 3);
            ::fcntl(3, F_SETFD, 0);
            ::execl(path.constData(), "pkttyagent", "--process", pid.constData(), "--notify-fd", "3", "--fallback",
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The parent closes its write end first, so the read end reports a hangup only once the
        // agent closes fd 3 or exits. Poll's result is not checked: after the timeout the removal
        // goes on either way.
        if (m_pid > 0) {
            pollfd wait{ready[0], POLLIN, 0};
            ::poll(&wait, 1, 5000);
        }
        ::close(ready[0]);
    }
    // Stops the agent when the command's scope ends, then reaps it with waitpid so no zombie stays
    // behind.
    ~TextAgent()
    {
        // m_pid is -1 when no agent was started. It is never 0 here, because the child either
        // execs or calls _exit.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    // Copying is deleted because two copies would each kill and wait for the same pid.
    TextAgent(const TextAgent &) = delete;
    TextAgent &operator=(const TextAgent &) = delete;

private:
    // The agent's pid, or -1 when there is none.
    pid_t m_pid = -1;
};

} // namespace

AppsCommand::AppsCommand(QTextStream &out, QTextStream &err, std::unique_ptr<PackageBackend> backend)
    : m_out(out)
    , m_err(err)
    , m_backend(std::move(backend))
{
    // Connected first, with the backend as context, so it lasts as long as the backend. Qt runs
    // slots in connection order, so m_failure already holds the message when a loop's quit slot
    // runs. notRemoved later reports that stored message.
    QObject::connect(m_backend.get(), &PackageBackend::failed, m_backend.get(),
                     [this](PackageError, const QString &message) { m_failure = message; });
}

AppsCommand::~AppsCommand() = default;

int AppsCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption listOption(QStringLiteral("list"));
    const QCommandLineOption removeOption(QStringLiteral("remove"));
    const QCommandLineOption simulateOption(QStringLiteral("simulate"));
    const QCommandLineOption jsonOption(QStringLiteral("json"));
    parser.addOptions({help, listOption, removeOption, simulateOption, jsonOption});
    // parse() rather than process(), so an unknown option returns exit status 2 through usageError
    // instead of Qt ending the process.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help is checked before the mode checks, so --help wins over any other options.
    if (parser.isSet(help)) {
        m_out << tr("用法：\n"
                    "  tidvarn apps --list [--json]\n"
                    "      列出可卸载的应用：标识（桌面文件名）、名称、软件包和大小\n"
                    "  tidvarn apps --remove [--simulate] [--json] 标识…\n"
                    "      卸载这些应用，先列出会移除的每个软件包（包括依赖它们的软件包）、\n"
                    "      各自的大小和总计；--simulate 只列出，不卸载\n"
                    "\n"
                    "退出状态：0 成功；2 用法错误、未知的标识或没有软件包拥有的应用（什么也没有卸载）；\n"
                    "3 未卸载，原因写在标准错误输出。\n");
        return Success;
    }
    QStringList ids = parser.positionalArguments();
    ids.removeFirst(); // "apps"
    const bool list = parser.isSet(listOption);
    const bool remove = parser.isSet(removeOption);
    // Equality catches both cases: neither option given, and both given.
    if (list == remove)
        return usageError(tr("apps 需要 --list 和 --remove 中的一个"));
    if (list && (parser.isSet(simulateOption) || !ids.isEmpty()))
        return usageError(tr("--list 不接受 --simulate 和应用标识"));
    if (remove && ids.isEmpty())
        return usageError(tr("--remove 需要至少一个应用标识"));
    if (list)
        return this->list(parser.isSet(jsonOption));
    // Drops repeated ids before the lookup, so "a b a" simulates the apps a and b once each.
    ids.removeDuplicates();
    return this->remove(ids, parser.isSet(simulateOption), parser.isSet(jsonOption));
}

// Runs a local event loop until listFinished (returns true) or failed (returns false). Each
// applicationsFound batch is appended as it arrives. All three connections have the loop as
// context, so they end with it at the latest.
bool AppsCommand::listAll(RemovableAppList *apps)
{
    QEventLoop loop;
    bool finished = false;
    const QMetaObject::Connection found = QObject::connect(
        m_backend.get(), &PackageBackend::applicationsFound, &loop,
        [apps](const RemovableAppList &batch) { apps->append(batch); });
    QObject::connect(m_backend.get(), &PackageBackend::listFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(m_backend.get(), &PackageBackend::failed, &loop, &QEventLoop::quit);
    m_backend->list();
    loop.exec();
    QObject::disconnect(found);
    // On failure, some batches may already be in *apps; both callers then return without using
    // them.
    return finished;
}

int AppsCommand::list(bool json)
{
    RemovableAppList apps;
    if (!listAll(&apps))
        return notRemoved(m_failure);
    // Sorted by id, so the output order does not depend on the order in which batches arrived.
    std::sort(apps.begin(), apps.end(), [](const RemovableApp &a, const RemovableApp &b) { return a.id < b.id; });
    if (json) {
        // With no apps, the document is {"applications": [ followed by a newline and ]}.
        m_out << "{\"applications\": [";
        for (int i = 0; i < apps.size(); ++i) {
            const RemovableApp &app = apps.at(i);
            QStringList packages;
            for (const QString &name : packageNames(app.packages))
                packages.append(jsonString(name));
            // A comma goes before every object except the first, so the array never has a trailing
            // comma.
            m_out << (i == 0 ? "\n" : ",\n") << "  {\"id\": " << jsonString(app.id)
                  << ", \"name\": " << jsonString(app.name) << ", \"packages\": ["
                  << packages.join(QStringLiteral(", ")) << "], \"bytes\": " << app.bytes << '}';
        }
        m_out << "\n]}\n";
        return Success;
    }
    // One tab-separated line per app. Package names are joined by commas without spaces.
    for (const RemovableApp &app : qAsConst(apps)) {
        m_out << readableName(app.id) << '\t' << readableName(app.name) << '\t'
              << readableName(packageNames(app.packages).join(QLatin1Char(','))) << '\t' << sizeWithBytes(app.bytes)
              << '\n';
    }
    return Success;
}

int AppsCommand::remove(const QStringList &ids, bool simulateOnly, bool json)
{
    RemovableAppList apps;
    if (!listAll(&apps))
        return notRemoved(m_failure);
    // QHash::insert replaces, so if two apps share an id, the later one in the list wins.
    QHash<QString, RemovableApp> byId;
    for (const RemovableApp &app : qAsConst(apps))
        byId.insert(app.id, app);
    RemovableAppList chosen;
    // Any unknown id stops the command with exit status 2 before anything is simulated or removed.
    for (const QString &id : ids) {
        if (!byId.contains(id))
            return usageError(tr("没有可卸载的应用“%1”：标识未知，或者没有软件包拥有它").arg(readableName(id)));
        chosen.append(byId.value(id));
    }

    // One loop serves both the simulation and the removal. The failed-to-quit connection made
    // below also ends the removal phase.
    QEventLoop loop;
    RemovalPlan plan;
    bool planned = false;
    QObject::connect(m_backend.get(), &PackageBackend::simulated, &loop, [&](const RemovalPlan &simulated) {
        plan = simulated;
        planned = true;
        loop.quit();
    });
    QObject::connect(m_backend.get(), &PackageBackend::failed, &loop, &QEventLoop::quit);
    m_backend->simulate(chosen);
    loop.exec();
    // planned stays false when failed, not simulated, ended the loop.
    if (!planned)
        return notRemoved(m_failure);
    // --simulate writes the plan, with removed false, and stops there.
    if (simulateOnly) {
        writePlan(plan, json, false);
        return Success;
    }
    // Without --json, the plan is shown before removal. With --json, only the final document is
    // written, so stdout holds a single JSON document. The flush puts the plan on the terminal
    // before the agent starts and may prompt there.
    if (!json)
        writePlan(plan, false, false);
    m_out.flush();

    // Lives until remove() returns, so the agent covers the whole removal.
    const TextAgent agent;
    bool removed = false;
    QObject::connect(m_backend.get(), &PackageBackend::removed, &loop, [&] {
        removed = true;
        loop.quit();
    });
    // Skips a progress line that repeats the previous one. For example, (40, "Removing") reported
    // twice prints "40% Removing" once, and a negative percent prints the status alone.
    QString lastProgress;
    QObject::connect(m_backend.get(), &PackageBackend::progressChanged, &loop,
                     [this, &lastProgress](int percent, const QString &status) {
                         const QString line = percent < 0 ? status : QStringLiteral("%1% %2").arg(percent).arg(status);
                         if (line == lastProgress)
                             return;
                         lastProgress = line;
                         m_err << line << '\n';
                         m_err.flush();
                     });
    // The backend is given the simulated plan, dependents included, not just the chosen apps.
    m_backend->remove(plan);
    loop.exec();
    if (!removed)
        return notRemoved(m_failure);
    // With --json, the same plan is written with removed true. Otherwise the text form reports the
    // plan's total as freed.
    if (json)
        writePlan(plan, true, true);
    else
        m_out << tr("已卸载，释放 %1").arg(sizeWithBytes(plan.totalBytes)) << '\n';
    return Success;
}

// Writes the plan as JSON or as text. removed is written only in the JSON form.
void AppsCommand::writePlan(const RemovalPlan &plan, bool json, bool removed)
{
    if (json) {
        m_out << "{\"packages\": [";
        // Uses the same first-or-comma pattern as the app list. requested is a JSON boolean
        // written by hand.
        for (int i = 0; i < plan.packages.size(); ++i) {
            const RemovalPlan::Package &package = plan.packages.at(i);
            m_out << (i == 0 ? "\n" : ",\n") << "  {\"name\": " << jsonString(package.name)
                  << ", \"bytes\": " << package.bytes << ", \"requested\": " << (package.requested ? "true" : "false")
                  << '}';
        }
        // totalBytes is taken from the plan, not summed here from the package sizes.
        m_out << "\n], \"totalBytes\": " << plan.totalBytes << ", \"removed\": " << (removed ? "true" : "false")
              << "}\n";
        return;
    }
    m_out << tr("将卸载以下软件包：") << '\n';
    for (const RemovalPlan::Package &package : plan.packages) {
        m_out << "  " << readableName(package.name) << '\t' << sizeWithBytes(package.bytes);
        // A package that was not requested is one the removal takes along with the chosen apps.
        if (!package.requested)
            m_out << '\t' << tr("（依赖所选应用，一并卸载）");
        m_out << '\n';
    }
    m_out << tr("共 %1").arg(sizeWithBytes(plan.totalBytes)) << '\n';
}

int AppsCommand::usageError(const QString &message)
{
    // Writes to stderr with a pointer to the help, and returns exit status 2.
    m_err << "tidvarn: " << message << '\n' << tr("用 “tidvarn apps --help” 查看用法。") << '\n';
    return UsageError;
}

int AppsCommand::notRemoved(const QString &reason)
{
    // The reason goes through readableName before it reaches stderr, and the method returns exit
    // status 3.
    m_err << "tidvarn: " << readableName(reason) << '\n';
    return NotRemoved;
}
