// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appcore/commandline.h"

#include "app/appcore/cleanstatistics.h"
#include "app/appcore/identity.h"
#include "app/appcore/translation.h"
#include "core/junk/junkcategory.h"
#include "core/junk/junkcleaner.h"
#include "core/junk/junkjsonwriter.h"
#include "core/junk/junkscanner.h"
#include "core/system/logging.h"
#include "core/system/sizeformat.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include <atomic>
#include <memory>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const JunkCategory &category(OptionType type)
{
    // An unknown type falls back to the first category, so callers always get a reference. This
    // needs JunkCategory::all() to be non-empty.
    const JunkCategory *found = JunkCategory::find(type);
    return found ? *found : JunkCategory::all().first();
}

QString categoryName(OptionType type)
{
    return category(type).translatedLabel();
}

// Why an entry stays; an entry kept for no named reason failed.
QString reasonText(JunkObstacle obstacle)
{
    // None is mapped to Failed. For example, an entry that is not removable and has no obstacle is
    // shown with the Failed text.
    return JunkEntry::obstacleText(obstacle == JunkObstacle::None ? JunkObstacle::Failed : obstacle);
}

// The native path bytes and the reason text for one entry the clean did not remove.
struct LeftEntry {
    QByteArray path;
    QString reason;
};

QString sizeWithBytes(quint64 bytes)
{
    return QStringLiteral("%1 (%2 bytes)").arg(SizeFormat::formatSize(bytes)).arg(bytes);
}

// Ctrl+C or a TERM during a clean: the entry in hand is finished, the rest
// left, and what was removed still recorded.
std::atomic_bool stopRequested{false};
// The handler only stores to this flag, so the flag must be lock-free to be touched from a signal
// handler.
static_assert(std::atomic_bool::is_always_lock_free, "raised from a signal handler");

extern "C" void requestStop(int)
{
    // Only sets the flag. The clean reads it through the pointer passed to cleanCategories.
    stopRequested = true;
}

// Installs requestStop for SIGINT and SIGTERM for the object's lifetime, then restores the
// previous actions. A signal outside the clean therefore keeps its former effect.
class StopOnSignals
{
public:
    StopOnSignals()
    {
        struct sigaction action;
        // Zeroing leaves sa_flags at 0. sa_mask is set to empty next, so no extra signals are
        // blocked while the handler runs.
        std::memset(&action, 0, sizeof action);
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        // The previous actions are saved here so the destructor can restore them.
        sigaction(SIGINT, &action, &m_previousInt);
        sigaction(SIGTERM, &action, &m_previousTerm);
    }
    ~StopOnSignals()
    {
        sigaction(SIGINT, &m_previousInt, nullptr);
        sigaction(SIGTERM, &m_previousTerm, nullptr);
    }
    StopOnSignals(const StopOnSignals &) = delete;
    StopOnSignals &operator=(const StopOnSignals &) = delete;

private:
    struct sigaction m_previousInt;
    struct sigaction m_previousTerm;
};

} // namespace

int CommandLine::exec(int argc, char **argv, Command command)
{
    // The organization and application names set below decide where AppConfigLocation points.
    // CleanStatistics::instance() fixes its folder on first use, so the names must be set before
    // any command runs.
    QCoreApplication app(argc, argv);
    Translation::install();
    app.setOrganizationName(QString::fromLatin1(Identity::organizationName));
    app.setApplicationName(QString::fromLatin1(Identity::applicationName));
    app.setApplicationVersion(QString::fromLatin1(Identity::version));

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Both streams write UTF-8 whatever the locale.
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    return command(out, err, app.arguments());
}

int CommandLine::runCommand(QTextStream &out, QTextStream &err, const QStringList &arguments)
{
    return CommandLine(out, err).run(arguments);
}

CommandLine::CommandLine(QTextStream &out, QTextStream &err)
    : m_out(out)
    , m_err(err)
{
}

int CommandLine::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption listOption(QStringLiteral("list"));
    const QCommandLineOption previewOption(QStringLiteral("preview"));
    const QCommandLineOption runOption(QStringLiteral("run"));
    const QCommandLineOption jsonOption(QStringLiteral("json"));
    parser.addOptions({help, version, listOption, previewOption, runOption, jsonOption});
    // parse() returns control on a bad option, so the error takes the usage path with exit status
    // 2.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());

    if (parser.isSet(help)) {
        m_out << tr("用法：\n"
                    "  tidvarn [autostart | show | 其他参数]\n"
                    "      打开窗口（autostart：窗口先隐藏）；已在运行时，让运行中的程序显示窗口\n"
                    "  tidvarn clean --list\n"
                    "      列出垃圾类别：标识和清理页上的名称\n"
                    "  tidvarn clean --preview [--json] [类别…]\n"
                    "      列出清理会删除的每一项（完整路径和大小）及总计；\n"
                    "      --json 输出一个 JSON 文档\n"
                    "  tidvarn clean --run [类别…]\n"
                    "      清理这些类别，输出删除的大小和未能删除的每一项及原因\n"
                    "  tidvarn apps --list | --remove [--simulate] 标识…\n"
                    "      列出或卸载应用，见 “tidvarn apps --help”\n"
                    "  tidvarn --help | --version\n"
                    "\n"
                    "类别：cache、log、browser、trash；不指定时为 cache 和 log，即清理页默认勾选的类别。\n"
                    "路径中的反斜杠、不是 UTF-8 的字节和控制字符写作 \\\\、\\xNN 和 \\u{NNNN}。\n"
                    "\n"
                    "退出状态：0 成功；2 用法错误（什么也没有删除）；3 有项目未能删除，或者清理记录未能保存。\n");
        return Success;
    }
    if (parser.isSet(version)) {
        m_out << "tidvarn " << Identity::version << '\n';
        return Success;
    }

    QStringList words = parser.positionalArguments();
    // value(0) gives an empty string when there are no positional arguments, so that case is also
    // reported as an unknown command.
    if (words.value(0) != QLatin1String("clean"))
        return usageError(tr("未知的命令：%1").arg(readableName(words.value(0))));
    words.removeFirst();

    // Counts the mode options given; exactly one is required.
    const int modes = int(parser.isSet(listOption)) + int(parser.isSet(previewOption)) + int(parser.isSet(runOption));
    if (modes != 1)
        return usageError(tr("clean 需要 --list、--preview 和 --run 中的一个"));
    if (parser.isSet(jsonOption) && !parser.isSet(previewOption))
        return usageError(tr("--json 只能与 --preview 一起使用"));
    if (parser.isSet(listOption)) {
        if (!words.isEmpty())
            return usageError(tr("--list 不接受类别"));
        return list();
    }

    const QVector<JunkCategory> &categories = JunkCategory::all();
    QVector<bool> chosen(categories.size(), false);
    for (const QString &word : qAsConst(words)) {
        // Each word is matched against every category id. A repeated word only sets the same flag
        // again, so "log cache log" selects two categories.
        int found = -1;
        for (int i = 0; i < categories.size(); ++i) {
            if (word == QLatin1String(categories.at(i).id))
                found = i;
        }
        if (found < 0) {
            QStringList ids;
            for (const JunkCategory &entry : categories)
                ids.append(QLatin1String(entry.id));
            return usageError(
                tr("未知的类别：%1（可用：%2）").arg(readableName(word), ids.join(tr("、", "between category ids"))));
        }
        chosen[found] = true;
    }
    QVector<OptionType> selection;
    // The selection follows the order of JunkCategory::all(), not the order the words were given
    // in.
    for (int i = 0; i < categories.size(); ++i) {
        if (chosen.at(i))
            selection.append(categories.at(i).type);
    }
    if (selection.isEmpty()) {
        // None named: what the Clean page ticks when it opens.
        for (const JunkCategory &entry : categories) {
            if (entry.tickedByDefault)
                selection.append(entry.type);
        }
    }

    // Without HOME, Qt takes "/" as the home folder, and a relative HOME
    // is taken from the working folder: neither is the user's.
    if (!QDir::isAbsolutePath(qEnvironmentVariable("HOME")))
        return usageError(tr("HOME 未设置或不是绝对路径"));

    // The --json option was checked above to appear only with --preview.
    if (parser.isSet(previewOption))
        return preview(selection, parser.isSet(jsonOption));
    return clean(selection);
}

int CommandLine::list()
{
    for (const JunkCategory &entry : JunkCategory::all())
        m_out << entry.id << '\t' << entry.translatedLabel() << '\n';
    return Success;
}

int CommandLine::preview(const QVector<OptionType> &selection, bool json)
{
    // The JSON is written an entry at a time: a million entries must not
    // become a document in memory first.
    std::unique_ptr<JunkJsonWriter> writer = json ? std::make_unique<JunkJsonWriter>(m_out) : nullptr;
    quint64 total = 0;
    for (OptionType type : selection) {
        const JunkEntryList entries = JunkScanner::scan(type);
        // As the Clean page counts: what a clean would release.
        quint64 categoryTotal = 0;
        // Only removable entries add to the category subtotal, which is then added to the grand
        // total.
        for (const JunkEntry &entry : entries)
            categoryTotal = addBytes(categoryTotal, entry.removable ? entry.size : 0);
        total = addBytes(total, categoryTotal);
        if (writer)
            writer->beginCategory(QLatin1String(category(type).id), categoryName(type), categoryTotal);
        else
            m_out << categoryName(type) << " (" << category(type).id << ")\n";
        for (const JunkEntry &entry : entries) {
            const quint64 bytes = entry.removable ? entry.size : 0;
            // An entry is kept when it has an obstacle or is not removable. A removable entry with
            // an obstacle still counts its size and is shown as kept.
            const bool kept = entry.obstacle != JunkObstacle::None || !entry.removable;
            const QString reason = kept ? reasonText(entry.obstacle) : QString();
            if (writer) {
                // The JSON form also carries keptSize, which the text form leaves out.
                writer->entry(readableName(entry.nativePath), bytes, kept, entry.keptSize, reason);
                continue;
            }
            m_out << "  " << SizeFormat::formatSize(bytes) << '\t' << readableName(entry.nativePath);
            if (kept)
                m_out << '\t' << tr("（保留：%1）").arg(reason);
            m_out << '\n';
        }
        if (writer)
            writer->endCategory();
        else
            m_out << "  " << tr("小计：%1").arg(sizeWithBytes(categoryTotal)) << '\n';
    }
    if (writer)
        writer->finish(total);
    else
        m_out << tr("共计：%1").arg(sizeWithBytes(total)) << '\n';
    return Success;
}

int CommandLine::clean(const QVector<OptionType> &selection)
{
    // One walk lists and removes, deciding as it goes what may go as a
    // preview would; what stays is left with its reason.
    stopRequested = false;
    JunkEntryList listed;
    JunkCleanReport report;
    {
        // Handlers are installed only around the walk. During the recording and the printing, a
        // signal has its previous effect again.
        const StopOnSignals stopOnSignals;
        report = JunkCleaner::cleanCategories(selection, &listed, &stopRequested);
    }
    // Recorded as the page records a clean, also when it freed nothing.
    QString notRecorded;
    // Recorded even when zero bytes were removed or the clean was interrupted.
    const bool recorded = CleanStatistics::instance()->recordClean(report.bytesRemoved, &notRecorded);

    QVector<LeftEntry> left;
    for (int i = 0; i < listed.size(); ++i) {
        // value(i) rather than at(i), because results can be shorter than listed when the walk
        // stopped early.
        const JunkCleanResult result = report.results.value(i);
        if (!result.reached) {
            left.append({listed.at(i).nativePath, tr("已中断，未处理")});
        } else if (!result.gone || result.obstacle != JunkObstacle::None) {
            left.append({listed.at(i).nativePath, reasonText(result.obstacle)});
        }
    }

    m_out << tr("已清理：%1").arg(sizeWithBytes(report.bytesRemoved)) << '\n';
    // The Home page's totals miss this clean: not a success either.
    if (!recorded)
        m_err << "tidvarn: " << tr("清理记录未能保存：%1").arg(notRecorded) << '\n';
    if (left.isEmpty())
        return recorded ? Success : EntriesLeft;
    m_out << tr("未能删除：") << '\n';
    for (const LeftEntry &entry : qAsConst(left))
        m_out << "  " << readableName(entry.path) << '\t' << entry.reason << '\n';
    return EntriesLeft;
}

int CommandLine::usageError(const QString &message)
{
    // Writes to stderr with a pointer to the help, and returns exit status 2.
    m_err << "tidvarn: " << message << '\n' << tr("用 “tidvarn --help” 查看用法。") << '\n';
    return UsageError;
}
