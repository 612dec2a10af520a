// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include "app/appscommand.h"
#include "app/cleanstatistics.h"
#include "app/identity.h"
#include "app/translation.h"
#include "core/junkcleaner.h"
#include "core/junkscanner.h"
#include "core/sizeformat.h"

#include <QCommandLineParser>
#include <QDir>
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

// One junk category as the command line knows it: the scanner's option, the identifier typed after
// clean, and the name shown to the user, stored untranslated in the CommandLine context.
struct Category {
    OptionType type;
    // Matched exactly, case included, against each category word, and printed as the key by
    // --list, by the preview headings and in the JSON output.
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

// Looks a type up in the categories table. A type not in the table falls back to the first entry,
// so callers always get some name and id rather than a failure.
const Category &category(OptionType type)
{
    for (const Category &entry : categories) {
        if (entry.type == type)
            return entry;
    }
    return categories[0];
}

// The table keeps the source-language name, and it is translated here on each call, so the English
// translation installed by exec applies.
QString categoryName(OptionType type)
{
    return QCoreApplication::translate("CommandLine", category(type).name);
}

// In UTF-8, every byte after the lead byte has the bit pattern 10xxxxxx.
bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0
// (overlong forms, surrogates and values above U+10FFFF are not well formed).
int utf8SequenceLength(const unsigned char *bytes, int available)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    // low and high bound the second byte only. Narrowing them for certain lead bytes is what
    // rejects overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only encode overlong forms of ASCII, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs a second byte of A0 or more to avoid overlong forms, and ED allows at most 9F
        // to keep out U+D800 to U+DFFF. For example, ED A0 80 gives 0.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs 90 or more, and F4 allows at most 8F. For example, F4 90 80 80, which would lie
        // past U+10FFFF, gives 0.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Continuation bytes 80 to BF, C0, C1 and F5 to FF cannot start a sequence.
        return 0;
    }
    // available is tested first, so a sequence cut off at the end of the name never reads past the
    // buffer.
    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return 0;
    }
    return length;
}

// Characters that would move the terminal's cursor, change its title or
// reorder the text around them.
bool isUnsafeToShow(char32_t c)
{
    // Goes by the Unicode general category, so ESC (Cc), zero-width and bidi marks (Cf), and
    // U+2028 and U+2029 are all caught.
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

// A file name may hold any bytes but "/" and NUL. The readable form keeps
// valid UTF-8 and writes a backslash as "\\", a byte that is not UTF-8 as
// "\xNN" and a control or format character as "\u{NNNN}", so that one line
// is one path and the path can be told back.
QString readable(const QByteArray &path)
{
    QString result;
    result.reserve(path.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(path.constData());
    const int size = path.size();
    // Walks one sequence at a time. A byte that starts no well-formed sequence is escaped alone,
    // and the scan resumes at the next byte, so one bad byte never swallows the valid text after
    // it. For example, bytes 61 FF 5C give a\xff\\.
    for (int i = 0; i < size;) {
        const int length = utf8SequenceLength(bytes + i, size - i);
        if (length == 0) {
            // Two lower-case hex digits, so byte FF becomes \xff.
            result += QStringLiteral("\\x%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
            ++i;
            continue;
        }
        const QString text = QString::fromUtf8(path.constData() + i, length);
        // length covers exactly one well-formed sequence, so the text holds exactly one code
        // point.
        const char32_t c = text.toUcs4().value(0);
        // A literal backslash is doubled, so a name that really contains the characters \x41
        // cannot be read back as an escape.
        if (c == U'\\')
            result += QLatin1String("\\\\");
        else if (isUnsafeToShow(c))
            result += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            result += text;
        i += length;
    }
    return result;
}

// Also used for words the user typed, in error messages, so the same escaping protects the
// terminal there.
QString readable(const QString &text)
{
    return readable(text.toUtf8());
}

// Why an entry stays; an entry kept for no named reason failed.
QString reasonText(JunkObstacle obstacle)
{
    // The text comes from JunkEntry::obstacleText, with None shown as Failed.
    return JunkEntry::obstacleText(obstacle == JunkObstacle::None ? JunkObstacle::Failed : obstacle);
}

// path stays as raw bytes, so readable() escapes it only when printing.
struct LeftEntry {
    QByteArray path;
    QString reason;
};

// For 1536 bytes this gives the formatted size followed by (1536 bytes), so the exact count
// appears beside the rounded one.
QString sizeWithBytes(quint64 bytes)
{
    return QStringLiteral("%1 (%2 bytes)").arg(SizeFormat::formatSize(bytes)).arg(bytes);
}

// Ctrl+C or a TERM during a clean: the entry in hand is finished, the rest
// left, and what was removed still recorded.
std::atomic_bool stopRequested{false};
// The handler does nothing but store to this flag. A lock-free atomic is what a signal handler may
// touch without undefined behaviour.
static_assert(std::atomic_bool::is_always_lock_free, "raised from a signal handler");

// extern "C" because sigaction takes a C function pointer.
extern "C" void requestStop(int)
{
    stopRequested = true;
}

// Installs requestStop for SIGINT and SIGTERM while it lives, and puts back the previous handlers
// when destroyed. Copying is deleted, since a copy would restore the handlers twice.
class StopOnSignals
{
public:
    StopOnSignals()
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = requestStop;
        // No other signal is blocked while the handler runs, and sa_flags stays zero from the
        // memset.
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

// Lists the same four first arguments that main.cpp's table sends to the command programs. Any
// other first argument, or none, is not a command.
bool CommandLine::isCommand(int argc, char **argv)
{
    if (argc < 2)
        return false;
    for (const char *first : {"clean", "apps", "--help", "--version"}) {
        if (std::strcmp(argv[1], first) == 0)
            return true;
    }
    return false;
}

int CommandLine::exec(int argc, char **argv)
{
    // A plain QCoreApplication, since no command needs the GUI.
    QCoreApplication app(argc, argv);
    // Runs after the application exists, because the translator is parented to it, and before any
    // tr() text is produced.
    Translation::install();
    // These names place AppConfigLocation, so CleanStatistics here opens the same settings.ini
    // that the window uses.
    app.setOrganizationName(QString::fromLatin1(Identity::organizationName));
    app.setApplicationName(QString::fromLatin1(Identity::applicationName));
    app.setApplicationVersion(QString::fromLatin1(Identity::version));

    QTextStream out(stdout);
    QTextStream err(stderr);
    // An explicit codec makes the output UTF-8 whatever the locale says, which is the encoding
    // readable() keeps.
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
    // apps has options of its own.
    if (arguments.value(1) == QLatin1String("apps"))
        return AppsCommand(m_out, m_err, PackageBackend::chooseForApplications()).run(arguments);
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption listOption(QStringLiteral("list"));
    const QCommandLineOption previewOption(QStringLiteral("preview"));
    const QCommandLineOption runOption(QStringLiteral("run"));
    const QCommandLineOption jsonOption(QStringLiteral("json"));
    parser.addOptions({help, version, listOption, previewOption, runOption, jsonOption});
    // parse() rather than process(), so errors, --help and --version go through this class's
    // streams and return codes instead of Qt exiting the process.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());

    if (parser.isSet(help)) {
        // Passes through tr(), so the English translation replaces it when it is installed.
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
                    "退出状态：0 成功；2 用法错误（什么也没有删除）；3 有项目未能删除。\n");
        return Success;
    }
    if (parser.isSet(version)) {
        m_out << "tidvarn " << Identity::version << '\n';
        return Success;
    }

    QStringList words = parser.positionalArguments();
    // The first positional word must be clean. An empty list gives an empty value, which is
    // reported as an unknown command.
    if (words.value(0) != QLatin1String("clean"))
        return usageError(tr("未知的命令：%1").arg(readable(words.value(0))));
    words.removeFirst();

    // Exactly one mode must be set. None, or two such as --list --run, is a usage error before
    // anything is scanned.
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

    // chosen is indexed like categories, so the selection follows table order whatever order the
    // words were typed in, and a repeated word counts once. For example, trash cache cache selects
    // cache, then trash.
    QVector<bool> chosen(int(std::size(categories)), false);
    for (const QString &word : qAsConst(words)) {
        int found = -1;
        for (int i = 0; i < int(std::size(categories)); ++i) {
            if (word == QLatin1String(categories[i].id))
                found = i;
        }
        if (found < 0)
            return usageError(tr("未知的类别：%1（可用：cache、log、browser、trash）").arg(readable(word)));
        chosen[found] = true;
    }
    QVector<OptionType> selection;
    for (int i = 0; i < int(std::size(categories)); ++i) {
        if (chosen.at(i))
            selection.append(categories[i].type);
    }
    if (selection.isEmpty())
        selection = QVector<OptionType>(std::begin(defaultCategories), std::end(defaultCategories));

    // Without HOME, Qt takes "/" as the home folder, and a relative HOME
    // is taken from the working folder: neither is the user's.
    if (!QDir::isAbsolutePath(qEnvironmentVariable("HOME")))
        return usageError(tr("HOME 未设置或不是绝对路径"));

    if (parser.isSet(previewOption))
        return preview(selection, parser.isSet(jsonOption));
    return clean(selection);
}

int CommandLine::list()
{
    // One line per category, id and translated name separated by a tab, so each field can be cut
    // out.
    for (const Category &entry : categories)
        m_out << entry.id << '\t' << categoryName(entry.type) << '\n';
    return Success;
}

// Scans each selected category in turn and prints either text per entry or one JSON document at
// the end. Both report the same per-category and overall totals.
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
            // As the Clean page counts: what a clean would remove.
            const quint64 bytes = entry.removable ? entry.size : 0;
            categoryTotal += bytes;
            // An entry can both count its size and be marked kept, since any obstacle marks it. An
            // entry that is not removable counts 0 bytes.
            const bool kept = entry.obstacle != JunkObstacle::None || !entry.removable;
            const QString reason = reasonText(entry.obstacle);
            if (json) {
                QJsonObject object{{QStringLiteral("path"), readable(entry.nativePath)},
                                   {QStringLiteral("bytes"), qint64(bytes)}};
                if (kept) {
                    object.insert(QStringLiteral("keptBytes"), qint64(entry.keptSize));
                    object.insert(QStringLiteral("reason"), reason);
                }
                jsonEntries.append(object);
                // In JSON mode nothing is written per entry; the whole document is written once,
                // after every category.
                continue;
            }
            m_out << "  " << SizeFormat::formatSize(bytes) << '\t' << readable(entry.nativePath);
            if (kept)
                m_out << '\t' << tr("（保留：%1）").arg(reason);
            m_out << '\n';
        }
        total += categoryTotal;
        if (json) {
            jsonCategories.append(QJsonObject{{QStringLiteral("id"), QLatin1String(category(type).id)},
                                              {QStringLiteral("name"), categoryName(type)},
                                              {QStringLiteral("bytes"), qint64(categoryTotal)},
                                              {QStringLiteral("entries"), jsonEntries}});
        } else {
            m_out << "  " << tr("小计：%1").arg(sizeWithBytes(categoryTotal)) << '\n';
        }
    }
    if (json) {
        const QJsonObject document{{QStringLiteral("categories"), jsonCategories},
                                   {QStringLiteral("totalBytes"), qint64(total)}};
        m_out << QJsonDocument(document).toJson(QJsonDocument::Indented);
    } else {
        m_out << tr("共计：%1").arg(sizeWithBytes(total)) << '\n';
    }
    return Success;
}

// Splits the scan into removable entries and ones left with their scan reason, cleans the
// removable ones, records the clean, then prints the size freed and every entry left.
int CommandLine::clean(const QVector<OptionType> &selection)
{
    // Like the Clean page, hand the cleaner only what it may remove; the
    // rest is left with the reason the scan found.
    JunkEntryList removable;
    QVector<LeftEntry> left;
    for (OptionType type : selection) {
        for (const JunkEntry &entry : JunkScanner::scan(type)) {
            if (entry.removable)
                removable.append(entry);
            else
                left.append({entry.nativePath, reasonText(entry.obstacle)});
        }
    }

    // Reset, so a stop raised during an earlier clean in the same process does not end this one at
    // once.
    stopRequested = false;
    JunkCleanReport report;
    {
        // The handlers are installed only while the cleaner runs. Before and after it, including
        // during recording and printing, Ctrl+C and TERM act as they did before.
        const StopOnSignals stopOnSignals;
        report = JunkCleaner::clean(removable, &stopRequested);
    }
    // Recorded as the page records a clean, also when it freed nothing.
    CleanStatistics::instance()->recordClean(report.bytesRemoved);

    // results line up index for index with removable. value() gives a default-constructed result
    // for any index the report lacks, instead of reading past its end.
    for (int i = 0; i < removable.size(); ++i) {
        const JunkCleanResult result = report.results.value(i);
        if (!result.reached) {
            left.append({removable.at(i).nativePath, tr("已中断，未处理")});
        } else if (!result.gone || result.obstacle != JunkObstacle::None) {
            left.append({removable.at(i).nativePath, reasonText(result.obstacle)});
        }
    }

    m_out << tr("已清理：%1").arg(sizeWithBytes(report.bytesRemoved)) << '\n';
    if (left.isEmpty())
        return Success;
    m_out << tr("未能删除：") << '\n';
    for (const LeftEntry &entry : qAsConst(left))
        m_out << "  " << readable(entry.path) << '\t' << entry.reason << '\n';
    // Something was left, so this status differs from Success even though the clean ran.
    return EntriesLeft;
}

// Writes to the error stream, with a pointer to --help, and gives the usage-error status.
int CommandLine::usageError(const QString &message)
{
    m_err << "tidvarn: " << message << '\n' << tr("用 “tidvarn --help” 查看用法。") << '\n';
    return UsageError;
}
