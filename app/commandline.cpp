#include "app/commandline.h"

#include "app/cleanstatistics.h"
#include "app/identity.h"
#include "core/junkcleaner.h"
#include "core/junkscanner.h"
#include "core/sizeformat.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <iterator>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

struct Category {
    OptionType type;
    const char *id;
    // As the Clean page's result tree names it.
    const char *name;
};

// In the Clean page's order, which is also the order of the output.
const Category categories[] = {
    {OptionCache, "cache", QT_TRANSLATE_NOOP("CommandLine", "应用缓存")},
    {OptionLog, "log", QT_TRANSLATE_NOOP("CommandLine", "日志文件")},
    {OptionBrowser, "browser", QT_TRANSLATE_NOOP("CommandLine", "浏览器缓存")},
    {OptionRecycleBin, "trash", QT_TRANSLATE_NOOP("CommandLine", "回收站")},
};

// What the Clean page ticks when it opens.
const OptionType defaultCategories[] = {OptionCache, OptionLog};

const Category &category(OptionType type)
{
    for (const Category &entry : categories) {
        if (entry.type == type)
            return entry;
    }
    return categories[0];
}

QString categoryName(OptionType type)
{
    return QCoreApplication::translate("CommandLine", category(type).name);
}

// A file name may hold anything, also bytes that move the terminal's cursor
// or change its title: control characters are shown escaped.
QString printable(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            result += QLatin1String("\\\\");
        else if (c.category() == QChar::Other_Control)
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

QString sizeWithBytes(quint64 bytes)
{
    return QStringLiteral("%1 (%2 bytes)").arg(SizeFormat::formatSize(bytes)).arg(bytes);
}

// Ctrl+C or a TERM during a clean: the entry in hand is finished, the rest
// left, and what was removed still recorded.
std::atomic_bool stopRequested{false};
static_assert(std::atomic_bool::is_always_lock_free, "raised from a signal handler");

extern "C" void requestStop(int)
{
    stopRequested = true;
}

class StopOnSignals
{
public:
    StopOnSignals()
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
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

bool CommandLine::isCommand(int argc, char **argv)
{
    if (argc < 2)
        return false;
    for (const char *first : {"clean", "--help", "-h", "--version", "-v"}) {
        if (std::strcmp(argv[1], first) == 0)
            return true;
    }
    return false;
}

int CommandLine::exec(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QString::fromLatin1(Identity::organizationName));
    app.setApplicationName(QString::fromLatin1(Identity::applicationName));
    app.setApplicationVersion(QString::fromLatin1(Identity::version));

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    return CommandLine(out, err).run(app.arguments());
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
    if (!parser.parse(arguments))
        return usageError(parser.errorText());

    if (parser.isSet(help)) {
        m_out << tr("用法：\n"
                    "  tidvarn [autostart | show]              打开窗口；已在运行时显示它的窗口\n"
                    "  tidvarn clean --list                    列出垃圾类别\n"
                    "  tidvarn clean --preview [类别…] [--json]  列出清理会删除的项目和大小\n"
                    "  tidvarn clean --run [类别…]               清理这些类别\n"
                    "  tidvarn --help | --version\n"
                    "\n"
                    "类别：cache、log、browser、trash（见 --list）；不指定时为 cache 和 log，\n"
                    "与清理页默认勾选的相同。--json 以一个 JSON 文档输出预览。\n"
                    "\n"
                    "退出状态：0 成功；2 用法错误（什么也不删除）；3 有项目未能删除。\n");
        return Success;
    }
    if (parser.isSet(version)) {
        m_out << "tidvarn " << Identity::version << '\n';
        return Success;
    }

    QStringList words = parser.positionalArguments();
    if (words.value(0) != QLatin1String("clean"))
        return usageError(tr("未知的命令：%1").arg(printable(words.value(0))));
    words.removeFirst();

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

    QVector<bool> chosen(int(std::size(categories)), false);
    for (const QString &word : qAsConst(words)) {
        int found = -1;
        for (int i = 0; i < int(std::size(categories)); ++i) {
            if (word == QLatin1String(categories[i].id))
                found = i;
        }
        if (found < 0)
            return usageError(tr("未知的类别：%1（可用：cache、log、browser、trash）").arg(printable(word)));
        chosen[found] = true;
    }
    QVector<OptionType> selection;
    for (int i = 0; i < int(std::size(categories)); ++i) {
        if (chosen.at(i))
            selection.append(categories[i].type);
    }
    if (selection.isEmpty())
        selection = QVector<OptionType>(std::begin(defaultCategories), std::end(defaultCategories));

    if (parser.isSet(previewOption))
        return preview(selection, parser.isSet(jsonOption));
    return clean(selection);
}

int CommandLine::list()
{
    for (const Category &entry : categories)
        m_out << entry.id << '\t' << categoryName(entry.type) << '\n';
    return Success;
}

int CommandLine::preview(const QVector<OptionType> &selection, bool json)
{
    quint64 total = 0;
    QJsonArray jsonCategories;
    for (OptionType type : selection) {
        const JunkEntryList entries = JunkScanner::scan(type);
        quint64 categoryTotal = 0;
        QJsonArray jsonEntries;
        if (!json)
            m_out << categoryName(type) << " (" << category(type).id << ")\n";
        for (const JunkEntry &entry : entries) {
            categoryTotal += entry.size;
            if (json) {
                QJsonObject object{{QStringLiteral("path"), entry.path()},
                                   {QStringLiteral("bytes"), double(entry.size)}};
                if (entry.obstacle != JunkObstacle::None) {
                    object.insert(QStringLiteral("keptBytes"), double(entry.keptSize));
                    object.insert(QStringLiteral("kept"), JunkEntry::obstacleText(entry.obstacle));
                }
                jsonEntries.append(object);
                continue;
            }
            m_out << "  " << SizeFormat::formatSize(entry.size) << '\t' << printable(entry.path());
            if (entry.obstacle != JunkObstacle::None)
                m_out << '\t' << tr("（保留：%1）").arg(JunkEntry::obstacleText(entry.obstacle));
            m_out << '\n';
        }
        total += categoryTotal;
        if (json) {
            jsonCategories.append(QJsonObject{{QStringLiteral("id"), QLatin1String(category(type).id)},
                                              {QStringLiteral("name"), categoryName(type)},
                                              {QStringLiteral("bytes"), double(categoryTotal)},
                                              {QStringLiteral("entries"), jsonEntries}});
        } else {
            m_out << "  " << tr("小计：%1").arg(sizeWithBytes(categoryTotal)) << '\n';
        }
    }
    if (json) {
        const QJsonObject document{{QStringLiteral("categories"), jsonCategories},
                                   {QStringLiteral("totalBytes"), double(total)}};
        m_out << QJsonDocument(document).toJson(QJsonDocument::Indented);
    } else {
        m_out << tr("共计：%1").arg(sizeWithBytes(total)) << '\n';
    }
    return Success;
}

int CommandLine::clean(const QVector<OptionType> &selection)
{
    JunkEntryList entries;
    for (OptionType type : selection)
        entries += JunkScanner::scan(type);

    stopRequested = false;
    JunkCleanReport report;
    {
        const StopOnSignals stopOnSignals;
        report = JunkCleaner::clean(entries, &stopRequested);
    }
    CleanStatistics::instance()->recordClean(report.bytesRemoved);

    m_out << tr("已清理：%1").arg(sizeWithBytes(report.bytesRemoved)) << '\n';
    bool everythingRemoved = true;
    for (int i = 0; i < entries.size() && i < report.results.size(); ++i) {
        const JunkCleanResult &result = report.results.at(i);
        QString reason;
        if (!result.reached)
            reason = tr("已中断，未处理");
        else if (!result.gone || result.obstacle != JunkObstacle::None)
            reason = JunkEntry::obstacleText(result.obstacle);
        else
            continue;
        if (everythingRemoved)
            m_out << tr("未能删除：") << '\n';
        everythingRemoved = false;
        m_out << "  " << printable(entries.at(i).path()) << '\t' << reason << '\n';
    }
    return everythingRemoved ? Success : EntriesLeft;
}

int CommandLine::usageError(const QString &message)
{
    m_err << "tidvarn: " << message << '\n' << tr("用 “tidvarn --help” 查看用法。") << '\n';
    return UsageError;
}
