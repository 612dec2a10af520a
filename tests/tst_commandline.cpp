// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, run as the real program against a fixture home: no
// display, no session bus. The system junk folders it lists ("/var/log",
// the package cache) are tmpfs folders of a private mount namespace
// (run-test.sh --mount-ns); whatever could remove a file is skipped without
// one, so that a fault never reaches the machine's real logs.

#include "testfiles.h"
#include "testprocess.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <ftw.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The system folders a clean of "cache" and "log" reaches.
const QStringList systemFolders = {QStringLiteral("/var/log"), QStringLiteral("/var/cache/apt/archives")};

// The libraries a program (and what it execs) loaded, from the dynamic
// loader's trace (LD_DEBUG=libs) on its standard error.
QStringList librariesLoaded(const QByteArray &trace)
{
    QStringList loaded;
    for (const QByteArray &line : trace.split('\n')) {
        const int at = line.indexOf("calling init: ");
        if (at >= 0)
            loaded << QString::fromLocal8Bit(line.mid(at + int(qstrlen("calling init: "))));
    }
    return loaded;
}

bool isTmpfs(const QString &path)
{
    struct statfs fs;
    return statfs(QFile::encodeName(path).constData(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

bool systemFoldersShielded()
{
    if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
        return false;
    return std::all_of(systemFolders.begin(), systemFolders.end(),
                       [](const QString &folder) { return !QFileInfo::exists(folder) || isTmpfs(folder); });
}

const char noShield[] = "needs a private mount namespace over the system junk folders: run as root through "
                        "tests/run-test.sh --mount-ns";

// Every path below root (root excluded), as the file system holds it:
// links not followed, hidden names included.
QSet<QByteArray> treeOf(const QString &root)
{
    static QSet<QByteArray> *found;
    QSet<QByteArray> paths;
    found = &paths;
    nftw(
        QFile::encodeName(root).constData(),
        [](const char *path, const struct stat *, int, FTW *ftw) {
            if (ftw->level > 0)
                found->insert(QByteArray(path));
            return 0;
        },
        16, FTW_PHYS);
    return paths;
}

// The bytes a readable path stands for: "\\", "\xNN" and "\u{N...}" undone.
QByteArray bytesOf(const QString &readable)
{
    QByteArray bytes;
    for (int i = 0; i < readable.size(); ++i) {
        if (readable.at(i) != QLatin1Char('\\')) {
            bytes += readable.at(i).isHighSurrogate() ? readable.mid(i++, 2).toUtf8()
                                                      : QString(readable.at(i)).toUtf8();
        } else if (readable.mid(i + 1, 1) == QLatin1String("x")) {
            bytes += char(readable.mid(i + 2, 2).toUInt(nullptr, 16));
            i += 3;
        } else if (readable.mid(i + 1, 2) == QLatin1String("u{")) {
            const int close = readable.indexOf(QLatin1Char('}'), i);
            const char32_t c = readable.mid(i + 3, close - i - 3).toUInt(nullptr, 16);
            bytes += QString::fromUcs4(&c, 1).toUtf8();
            i = close;
        } else {
            bytes += '\\';
            ++i;
        }
    }
    return bytes;
}

// The storage of every non-folder at or below path (raw bytes), links as
// links: what a clean of it releases when nothing else links its files.
qint64 storageOf(const QByteArray &path)
{
    static qint64 sum;
    sum = 0;
    nftw(
        path.constData(),
        [](const char *, const struct stat *st, int type, FTW *) {
            if (type != FTW_D && type != FTW_DP && type != FTW_DNR)
                sum += qint64(st->st_blocks) * 512;
            return 0;
        },
        16, FTW_PHYS);
    return sum;
}

// The entries a preview lists, as path -> bytes.
QMap<QString, qint64> previewedEntries(const QJsonDocument &document)
{
    QMap<QString, qint64> entries;
    const QJsonArray categories = document.object().value(QLatin1String("categories")).toArray();
    for (const QJsonValue &category : categories) {
        const QJsonArray list = category.toObject().value(QLatin1String("entries")).toArray();
        for (const QJsonValue &entry : list) {
            const QJsonObject object = entry.toObject();
            entries.insert(object.value(QLatin1String("path")).toString(),
                           object.value(QLatin1String("bytes")).toVariant().toLongLong());
        }
    }
    return entries;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void withoutWindow_data();
    void withoutWindow();
    void otherArgumentsOpenTheWindow_data();
    void otherArgumentsOpenTheWindow();
    void commandsLoadNoGuiLibraries_data();
    void commandsLoadNoGuiLibraries();
    void missingProgramIsNamed_data();
    void missingProgramIsNamed();
    void badUsageRemovesNothing_data();
    void badUsageRemovesNothing();
    void previewListsEveryEntry();
    void runRemovesWhatThePreviewListed();
    void leftEntriesGiveStatus3_data();
    void leftEntriesGiveStatus3();
    void refusedFoldersGiveStatus3_data();
    void refusedFoldersGiveStatus3();
    void ordinaryUserKeepsWhatTheyMayNotWrite();
    void browserCachesAreListedOnceAndOnly();

private:
    // home: the HOME the program gets; by default the fixture's.
    Result tidvarn(const QStringList &arguments, const QString &home = QString());
    QString home() const { return m_root->path() + QStringLiteral("/home"); }
    QString configHome() const { return m_root->path() + QStringLiteral("/config"); }
    QString settingsPath() const { return configHome() + QStringLiteral("/tarvoni/Korrimo/settings.ini"); }
    // The one fixture builder: junk in the home folder and the system folders.
    void buildJunk();
    void mountTmpfs(const QString &where);
    // Everything a clean might touch, to tell what it removed.
    QSet<QByteArray> everything() const;

    std::unique_ptr<QTemporaryDir> m_root;
    MountGuard m_mounts;
    QString m_loggingRules;
    // Added to the program's environment.
    QProcessEnvironment m_environment;
    // The program run: the build's tidvarn or a copy of it.
    QString m_program;
    // Run the program as nobody through setpriv.
    bool m_asNobody = false;
};

Result TestCommandLine::tidvarn(const QStringList &arguments, const QString &homeValue)
{
    // No display and no session bus: with QT_QPA_PLATFORM=xcb, any window
    // system use would abort the program.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), homeValue.isNull() ? home() : homeValue);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root->path() + QStringLiteral("/run"));
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!m_loggingRules.isEmpty())
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), m_loggingRules);
    environment.insert(m_environment);
    QProcess process;
    process.setProcessEnvironment(environment);
    // A relative HOME would be taken from here: the fixture's parent.
    process.setWorkingDirectory(m_root->path());
    if (m_asNobody) {
        process.start(QStringLiteral("setpriv"),
                      QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", m_program} + arguments);
    } else {
        process.start(m_program, arguments);
    }
    Result result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.err = "did not end normally: " + process.readAllStandardError();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestCommandLine::mountTmpfs(const QString &where)
{
    QVERIFY(QDir().mkpath(where));
    QVERIFY2(m_mounts.mount({"-t", "tmpfs", "tmpfs"}, where), qPrintable(where));
}

void TestCommandLine::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(home()));
    QVERIFY(QDir().mkpath(m_root->path() + QStringLiteral("/run")));
    m_loggingRules.clear();
    m_environment.clear();
    m_program = QStringLiteral(TIDVARN_BINARY);
    m_asNobody = false;
    if (!systemFoldersShielded())
        return;
    // The tmpfs folders over the system ones start empty for every test.
    for (const QString &folder : systemFolders) {
        if (QFileInfo::exists(folder))
            QVERIFY(run(QStringLiteral("find"), {folder, "-mindepth", "1", "-delete"}));
    }
}

void TestCommandLine::cleanup()
{
    m_mounts.unmountAll();
    // QDir cannot name the fixture's file whose name is not UTF-8.
    run(QStringLiteral("rm"), {"-rf", "--one-file-system", m_root->path()});
    m_root.reset();
}

void TestCommandLine::buildJunk()
{
    const QString cache = home() + QStringLiteral("/.cache");
    writeFile(cache + QStringLiteral("/thumbnails/large/a.png"), QByteArray(3000, 'a'));
    writeFile(cache + QStringLiteral("/thumbnails/.hidden-inside"), QByteArray(70, 'h'));
    writeFile(cache + QStringLiteral("/app.log"), QByteArray(1234, 'l'));
    // Names that are not UTF-8 or that would break a line.
    const QByteArray badName = QFile::encodeName(cache) + "/bad-\xff\xfe-name";
    const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, QByteArray(11, 'b').constData(), 11), ssize_t(11));
    ::close(fd);
    writeFile(cache + QStringLiteral("/two\nlines"), QByteArray(13, 'n'));
    // Not listed under "cache": hidden names and the browser's own folder.
    writeFile(cache + QStringLiteral("/.keep"), QByteArray(5, 'k'));
    writeFile(cache + QStringLiteral("/uosbrowser/Cache/data_1"), QByteArray(4096, 'w'));
    writeFile(home() + QStringLiteral("/.local/share/Trash/files/old.txt"), QByteArray(600, 't'));
    writeFile(home() + QStringLiteral("/.local/share/Trash/info/old.txt.trashinfo"), QByteArray(60, 'i'));
    writeFile(home() + QStringLiteral("/Documents/keep.txt"), QByteArray(9, 'd'));
    if (!systemFoldersShielded())
        return;
    writeFile(QStringLiteral("/var/log/syslog"), QByteArray(2048, 's'));
    writeFile(QStringLiteral("/var/log/apt/history.log"), QByteArray(512, 'a'));
    writeFile(QStringLiteral("/var/cache/apt/archives/tool_1.0_amd64.deb"), QByteArray(4000, 'p'));
}

QSet<QByteArray> TestCommandLine::everything() const
{
    QSet<QByteArray> paths = treeOf(home());
    for (const QString &folder : systemFolders)
        paths += treeOf(folder);
    return paths;
}

void TestCommandLine::withoutWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");

    QTest::newRow("--version") << QStringList{"--version"} << QStringLiteral("tidvarn 1.0.0\n");
    QTest::newRow("clean --list") << QStringList{
        "clean", "--list"} << QStringLiteral("cache\t应用缓存\nlog\t日志文件\nbrowser\t浏览器缓存\ntrash\t回收站\n");
    QTest::newRow("--help") << QStringList{"--help"} << QString();
}

void TestCommandLine::withoutWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);

    const Result result = tidvarn(arguments);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QVERIFY2(result.err.isEmpty(), result.err.constData());
    if (output.isEmpty()) {
        for (const char *command : {"clean --list", "clean --preview", "clean --run", "--json"})
            QVERIFY2(result.out.contains(command), command);
    } else {
        QCOMPARE(QString::fromUtf8(result.out), output);
    }
}

// Only "clean", "--help" and "--version" first are commands; any other
// argument list takes the window's way, which here finds no display.
void TestCommandLine::otherArgumentsOpenTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("show") << QStringList{"show"};
    QTest::newRow("autostart clean") << QStringList{"autostart", "clean", "--run"};
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("-v") << QStringList{"-v"};
    QTest::newRow("--json") << QStringList{"--json"};
    QTest::newRow("Clean") << QStringList{"Clean", "--list"};
}

void TestCommandLine::otherArgumentsOpenTheWindow()
{
    QFETCH(QStringList, arguments);

    const Result result = tidvarn(arguments);
    QVERIFY2(result.exitCode == -1 && result.err.contains("could not connect to display"), result.err.constData());
    QVERIFY(result.out.isEmpty());
}

// A command starts like a small tool: the loader brings in no GUI, widget,
// X or DTK library, neither linked nor opened later (LD_DEBUG=libs names
// every library it initialises, those opened by dlopen included).
void TestCommandLine::commandsLoadNoGuiLibraries_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("--version") << QStringList{"--version"};
    QTest::newRow("clean --list") << QStringList{"clean", "--list"};
    QTest::newRow("preview of an empty cache") << QStringList{"clean", "--preview", "cache"};
    QTest::newRow("JSON preview of an empty home") << QStringList{"clean", "--preview", "--json"};
    QTest::newRow("apps --help") << QStringList{"apps", "--help"};
}

void TestCommandLine::commandsLoadNoGuiLibraries()
{
    QFETCH(QStringList, arguments);

    m_environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    const Result result = tidvarn(arguments);
    QCOMPARE(result.exitCode, 0);
    const QStringList loaded = librariesLoaded(result.err);
    // The trace is there: QtCore itself is in it.
    QVERIFY2(!loaded.filter(QStringLiteral("/libQt5Core.so")).isEmpty(), result.err.constData());
    const QStringList gui = loaded.filter(
        QRegularExpression(QStringLiteral("/lib(Qt5(Gui|Widgets|XcbQpa|OpenGL|Svg)|dtk|X11|xcb|GL)")));
    QVERIFY2(gui.isEmpty(), qPrintable(gui.join(QStringLiteral(", "))));
}

// The programs are looked for relative to tidvarn's own folder: a copy
// without them names the file it misses, whatever it was asked. Alone, it
// shows what tidvarn itself loads before it hands over: the C library only,
// so that the window does not load QtCore in a process it then replaces.
void TestCommandLine::missingProgramIsNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("what");

    QTest::newRow("a command") << QStringList{"clean", "--list"} << QByteArray("command");
    QTest::newRow("apps") << QStringList{"apps", "--list"} << QByteArray("apps");
    QTest::newRow("the window") << QStringList{"show"} << QByteArray("window");
}

void TestCommandLine::missingProgramIsNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, what);

    const QString folder = m_root->path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(folder));
    m_program = folder + QStringLiteral("/tidvarn");
    QVERIFY(QFile::copy(QStringLiteral(TIDVARN_BINARY), m_program));

    m_environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    const Result result = tidvarn(arguments);
    QCOMPARE(result.exitCode, 127);
    const QStringList loaded = librariesLoaded(result.err);
    QVERIFY2(!loaded.isEmpty(), result.err.constData());
    const QRegularExpression cLibrary(QStringLiteral("/(libc\\.so\\.6|ld-linux[^/]*)$"));
    QStringList others;
    for (const QString &library : loaded) {
        if (!cLibrary.match(library).hasMatch())
            others << library;
    }
    QVERIFY2(others.isEmpty(), qPrintable(others.join(QStringLiteral(", "))));
    QVERIFY2(result.err.contains("Cannot start the " + what + " program " + QFile::encodeName(folder) + "/"),
             result.err.constData());
    QVERIFY2(result.err.contains("No such file or directory"), result.err.constData());
    QVERIFY(result.out.isEmpty());
}

void TestCommandLine::badUsageRemovesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("homeValue");

    const QString fixtureHome;
    QTest::newRow("unknown id among good ones")
        << QStringList{"clean", "--run", "cache", "logs", "trash"} << QStringLiteral("logs") << fixtureHome;
    QTest::newRow("unknown option") << QStringList{"clean", "--run", "--force"} << QStringLiteral("force")
                                    << fixtureHome;
    QTest::newRow("two modes") << QStringList{"clean", "--preview", "--run"} << QStringLiteral("--run") << fixtureHome;
    QTest::newRow("no mode") << QStringList{"clean", "cache"} << QStringLiteral("--run") << fixtureHome;
    QTest::newRow("--json without --preview")
        << QStringList{"clean", "--run", "--json"} << QStringLiteral("--json") << fixtureHome;
    QTest::newRow("an id in another case")
        << QStringList{"clean", "--run", "Cache"} << QStringLiteral("Cache") << fixtureHome;
    // Qt would take "/" or a folder below the working folder as home.
    // A preview: a fault here must not reach the machine's "/.cache".
    QTest::newRow("HOME empty") << QStringList{"clean", "--preview", "browser", "trash"} << QStringLiteral("HOME")
                                << QStringLiteral("");
    QTest::newRow("HOME relative") << QStringList{"clean", "--run", "browser", "trash"} << QStringLiteral("HOME")
                                   << QStringLiteral("home");
}

void TestCommandLine::badUsageRemovesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    QFETCH(QString, homeValue);
    if (!systemFoldersShielded())
        QSKIP(noShield);

    buildJunk();
    const QSet<QByteArray> before = everything();
    const Result result = tidvarn(arguments, homeValue);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(QString::fromUtf8(result.err).contains(named), result.err.constData());
    QCOMPARE(everything(), before);
    QVERIFY(!QFile::exists(settingsPath()));
}

void TestCommandLine::previewListsEveryEntry()
{
    if (!systemFoldersShielded())
        QSKIP(noShield);
    buildJunk();
    const QString cache = home() + QStringLiteral("/.cache");
    const QString trash = home() + QStringLiteral("/.local/share/Trash");
    // Sizes as the clean will release them: the storage of the files,
    // hidden files below a folder included.
    const QStringList paths = {
        QStringLiteral("/var/cache/apt/archives/tool_1.0_amd64.deb"),
        cache + QStringLiteral("/thumbnails"),
        cache + QStringLiteral("/app.log"),
        cache + QStringLiteral("/bad-\\xff\\xfe-name"),
        cache + QStringLiteral("/two\\u{000a}lines"),
        QStringLiteral("/var/log/syslog"),
        QStringLiteral("/var/log/apt"),
        cache + QStringLiteral("/uosbrowser"),
        trash + QStringLiteral("/files"),
        trash + QStringLiteral("/info"),
    };
    QMap<QString, qint64> expected;
    for (const QString &path : paths) {
        expected.insert(path, storageOf(bytesOf(path)));
        QVERIFY2(expected.value(path) > 0, qPrintable(path));
    }

    const Result result = tidvarn({"clean", "--preview", "--json", "cache", "log", "browser", "trash"});
    QCOMPARE(result.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + result.out));
    QCOMPARE(previewedEntries(document), expected);

    qint64 sum = 0;
    QStringList ids;
    for (const QJsonValue &value : document.object().value(QLatin1String("categories")).toArray()) {
        const QJsonObject category = value.toObject();
        ids << category.value(QLatin1String("id")).toString();
        qint64 categorySum = 0;
        for (const QJsonValue &entry : category.value(QLatin1String("entries")).toArray())
            categorySum += entry.toObject().value(QLatin1String("bytes")).toVariant().toLongLong();
        QCOMPARE(category.value(QLatin1String("bytes")).toVariant().toLongLong(), categorySum);
        sum += categorySum;
    }
    QCOMPARE(ids, (QStringList{"cache", "log", "browser", "trash"}));
    QCOMPARE(document.object().value(QLatin1String("totalBytes")).toVariant().toLongLong(), sum);

    // Without ids: what the Clean page ticks when it opens.
    const Result byDefault = tidvarn({"clean", "--preview", "--json"});
    QStringList defaultIds;
    for (const QJsonValue &value :
         QJsonDocument::fromJson(byDefault.out).object().value(QLatin1String("categories")).toArray())
        defaultIds << value.toObject().value(QLatin1String("id")).toString();
    QCOMPARE(defaultIds, (QStringList{"cache", "log"}));

    // The text form: one line per entry, the same total.
    const Result text = tidvarn({"clean", "--preview", "cache", "log", "browser", "trash"});
    QCOMPARE(text.exitCode, 0);
    const QString lines = QString::fromUtf8(text.out);
    for (const QString &path : expected.keys())
        QVERIFY2(lines.contains(QLatin1Char('\t') + path + QLatin1Char('\n')), qPrintable(path));
    QVERIFY2(lines.contains(QStringLiteral("(%1 bytes)\n").arg(sum)), qPrintable(lines));
}

void TestCommandLine::runRemovesWhatThePreviewListed()
{
    if (!systemFoldersShielded())
        QSKIP(noShield);
    buildJunk();
    writeFile(settingsPath(), "[General]\nLastCleanSize=7\nLastCleanTime=100\nTotalCleanSize=1000\n");

    const QStringList all = {"trash", "log", "browser", "cache"};
    const Result preview = tidvarn(QStringList{"clean", "--preview", "--json"} + all);
    QCOMPARE(preview.exitCode, 0);
    const QJsonDocument document = QJsonDocument::fromJson(preview.out);
    const qint64 total = document.object().value(QLatin1String("totalBytes")).toVariant().toLongLong();
    QVERIFY(total > 0);
    const QSet<QByteArray> before = everything();
    QSet<QByteArray> expectedLeft = before;
    for (const QString &readable : previewedEntries(document).keys()) {
        const QByteArray entry = bytesOf(readable);
        QVERIFY2(before.contains(entry), entry.constData());
        for (const QByteArray &path : before) {
            if (path == entry || path.startsWith(entry + '/'))
                expectedLeft.remove(path);
        }
    }

    const qint64 start = QDateTime::currentSecsSinceEpoch();
    const Result result = tidvarn(QStringList{"clean", "--run"} + all);
    const qint64 end = QDateTime::currentSecsSinceEpoch();
    QVERIFY2(result.exitCode == 0, result.out + result.err);
    QVERIFY2(result.out.contains(QStringLiteral("(%1 bytes)").arg(total).toUtf8()), result.out.constData());

    // Exactly the previewed entries are gone, with all they held.
    QCOMPARE(everything(), expectedLeft);
    QVERIFY(QFile::exists(home() + QStringLiteral("/.cache/.keep")));
    QVERIFY(QFile::exists(home() + QStringLiteral("/Documents/keep.txt")));

    // Recorded as the Clean page records a clean.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("LastCleanSize")).toLongLong(), total);
    QCOMPARE(settings.value(QStringLiteral("TotalCleanSize")).toLongLong(), 1000 + total);
    const qint64 time = settings.value(QStringLiteral("LastCleanTime")).toLongLong();
    QVERIFY(time >= start && time <= end);
}

void TestCommandLine::leftEntriesGiveStatus3_data()
{
    QTest::addColumn<bool>("mountBelowEntry");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("leftPath");
    QTest::addColumn<QString>("reason");
    // What the clean's debug log says of the entry, and of one it removed.
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("removedPath");

    QTest::newRow("a mount below a cache entry")
        << true << QStringLiteral("cache") << QStringLiteral("/.cache/thumbnails")
        << QStringLiteral("其他文件系统挂载于此") << QStringLiteral("Left") << QStringLiteral("/.cache/app.log");
    QTest::newRow("the cache folder links to home, seen from the cache")
        << false << QStringLiteral("cache") << QStringLiteral("/.cache") << QStringLiteral("所在位置不安全")
        << QStringLiteral("Kept:") << QString();
    QTest::newRow("the cache folder links to home")
        << false << QStringLiteral("browser") << QStringLiteral("/.cache/uosbrowser")
        << QStringLiteral("所在位置不安全") << QStringLiteral("Kept:") << QString();
}

void TestCommandLine::leftEntriesGiveStatus3()
{
    QFETCH(bool, mountBelowEntry);
    QFETCH(QString, category);
    QFETCH(QString, leftPath);
    QFETCH(QString, reason);
    QFETCH(QString, logged);
    QFETCH(QString, removedPath);
    if (!systemFoldersShielded())
        QSKIP(noShield);

    buildJunk();
    const QString held = home() + leftPath + QStringLiteral("/mounted/held.txt");
    if (mountBelowEntry) {
        mountTmpfs(home() + leftPath + QStringLiteral("/mounted"));
        writeFile(held, QByteArray(100, 'm'));
    } else {
        // ~/.cache a link to the home folder: "uosbrowser" would be a folder
        // of the home folder itself.
        QVERIFY(QDir().rename(home() + QStringLiteral("/.cache"), home() + QStringLiteral("/old-cache")));
        QVERIFY(QFile::link(home(), home() + QStringLiteral("/.cache")));
        writeFile(home() + QStringLiteral("/uosbrowser/bookmarks"), QByteArray(10, 'b'));
    }
    const QSet<QByteArray> homeBefore = treeOf(home());
    const qint64 appLog = storageOf(QFile::encodeName(home() + QStringLiteral("/.cache/app.log")));

    const Result preview = tidvarn({"clean", "--preview", category});
    QVERIFY2(QString::fromUtf8(preview.out).contains(home() + leftPath + QLatin1Char('\t')), preview.out.constData());
    QVERIFY2(QString::fromUtf8(preview.out).contains(reason), preview.out.constData());

    m_loggingRules = QStringLiteral("tidvarn.clean.debug=true");
    const Result result = tidvarn({"clean", "--run", category});
    QVERIFY2(result.exitCode == 3, result.out + result.err);
    const QString out = QString::fromUtf8(result.out);
    QVERIFY2(out.contains(QStringLiteral("  %1\t%2\n").arg(home() + leftPath, reason)), qPrintable(out));
    // Asked for, the log tells what was left and why, and what was removed.
    const QString log = QString::fromUtf8(result.err);
    QVERIFY2(log.contains(QStringLiteral("%1 %2 - %3").arg(logged, home() + leftPath, reason)), qPrintable(log));
    if (!removedPath.isEmpty())
        QVERIFY2(log.contains(QStringLiteral("Removed %1 - %2 bytes").arg(home() + removedPath).arg(appLog)),
                 qPrintable(log));
    QVERIFY(QFile::exists(settingsPath()));
    if (mountBelowEntry) {
        QCOMPARE(readAll(held), QByteArray(100, 'm'));
        // The rest of the category is removed all the same.
        QVERIFY(!QFile::exists(home() + QStringLiteral("/.cache/app.log")));
    } else {
        // The cache category's package files may go; nothing of home does.
        QCOMPARE(treeOf(home()), homeBefore);
    }
}

void TestCommandLine::refusedFoldersGiveStatus3_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("category");
    // The folder named with its reason, relative to home; none when the
    // category folder is used.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("gone");

    QTest::newRow("~/.local links to the home folder") << "local-to-home"
                                                       << "trash"
                                                       << "/.local/share/Trash" << QString();
    QTest::newRow("~/.cache is a file") << "cache-is-file"
                                        << "cache"
                                        << "/.cache" << QString();
    QTest::newRow("~/.cache links to /") << "cache-to-root"
                                         << "cache"
                                         << "/.cache" << QString();
    QTest::newRow("~/.local/share links to a dotfiles folder") << "share-to-dotfiles"
                                                               << "trash" << QString() << "/dotfiles/share/Trash/files";
}

// A refused category folder is no silent zero: the preview names it with
// its reason, the clean removes nothing and exits 3 with it. A link on the
// way that leads elsewhere than home is followed.
void TestCommandLine::refusedFoldersGiveStatus3()
{
    QFETCH(QString, setup);
    QFETCH(QString, category);
    QFETCH(QString, refused);
    QFETCH(QString, gone);
    if (!systemFoldersShielded())
        QSKIP(noShield);

    buildJunk();
    const QString cache = home() + QStringLiteral("/.cache");
    if (setup == QLatin1String("local-to-home")) {
        QVERIFY(QDir().rename(home() + QStringLiteral("/.local"), home() + QStringLiteral("/local-before")));
        QVERIFY(QFile::link(home(), home() + QStringLiteral("/.local")));
        // Through the link the trash would be ~/share/Trash.
        writeFile(home() + QStringLiteral("/share/Trash/files/letter.txt"), "the user's letter");
    } else if (setup == QLatin1String("cache-is-file")) {
        QVERIFY(QDir().rename(cache, home() + QStringLiteral("/cache-before")));
        writeFile(cache, "not a folder");
    } else if (setup == QLatin1String("cache-to-root")) {
        QVERIFY(QDir().rename(cache, home() + QStringLiteral("/cache-before")));
        QVERIFY(QFile::link(QStringLiteral("/"), cache));
    } else {
        QVERIFY(QDir().mkpath(home() + QStringLiteral("/dotfiles")));
        QVERIFY(QDir().rename(home() + QStringLiteral("/.local/share"), home() + QStringLiteral("/dotfiles/share")));
        QVERIFY(QFile::link(home() + QStringLiteral("/dotfiles/share"), home() + QStringLiteral("/.local/share")));
    }
    const QSet<QByteArray> homeBefore = treeOf(home());

    const Result preview = tidvarn({"clean", "--preview", "--json", category});
    QCOMPARE(preview.exitCode, 0);
    const QJsonArray entries
        = QJsonDocument::fromJson(preview.out).object()["categories"].toArray().first().toObject()["entries"].toArray();
    const Result result = tidvarn({"clean", "--run", category});
    const QString out = QString::fromUtf8(result.out);
    if (refused.isEmpty()) {
        QVERIFY2(result.exitCode == 0, result.out + result.err);
        QVERIFY2(!QFileInfo::exists(home() + gone), qPrintable(out));
        QCOMPARE(entries.size(), 2);
        return;
    }
    // The category's only entry in home is the refused folder.
    QJsonObject entry;
    for (const QJsonValue &value : entries) {
        if (value.toObject()["path"].toString().startsWith(home())) {
            QVERIFY2(entry.isEmpty(), preview.out.constData());
            entry = value.toObject();
        }
    }
    QCOMPARE(entry["path"].toString(), home() + refused);
    QCOMPARE(entry["reason"].toString(), QStringLiteral("所在位置不安全"));
    QCOMPARE(entry["bytes"].toVariant().toLongLong(), 0);
    QVERIFY2(result.exitCode == 3, result.out + result.err);
    QVERIFY2(out.contains(QStringLiteral("\n  %1\t所在位置不安全\n").arg(home() + refused)), qPrintable(out));
    QVERIFY2(result.err.contains("Not using"), result.err.constData());
    QCOMPARE(treeOf(home()), homeBefore);
}

// Run as an ordinary user (setpriv): a selected entry the user may not
// write stays with its reason, a read-only file inside a selected folder
// goes as rm -rf removes it, and a crafted name reaches the log escaped.
void TestCommandLine::ordinaryUserKeepsWhatTheyMayNotWrite()
{
    if (!systemFoldersShielded())
        QSKIP(noShield);
    if (geteuid() != 0)
        QSKIP("needs root to run the program as another user");

    const QString cache = home() + QStringLiteral("/.cache");
    const QByteArray crafted = "evil\x1b]0;owned\x07\x1b[2J\x08\r";
    const QByteArray craftedPath = QFile::encodeName(cache) + '/' + crafted;
    writeFile(cache + QStringLiteral("/own-read-only"), QByteArray(5000, 'o'));
    writeFile(cache + QStringLiteral("/roots"), QByteArray(5000, 'r'));
    writeFile(cache + QStringLiteral("/folder/read-only-inside"), QByteArray(5000, 'i'));
    QVERIFY(QDir().mkpath(configHome()));
    QCOMPARE(::mkdir(craftedPath.constData(), 0755), 0);
    const int fd = ::open((craftedPath + "/inside").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    for (const QString &path :
         {home(), cache, cache + QStringLiteral("/own-read-only"), cache + QStringLiteral("/folder"),
          cache + QStringLiteral("/folder/read-only-inside"), configHome()})
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    QCOMPARE(::chown(craftedPath.constData(), 65534, 65534), 0);
    QCOMPARE(::chown((craftedPath + "/inside").constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(cache + QStringLiteral("/own-read-only")).constData(), 0444), 0);
    QCOMPARE(::chmod(QFile::encodeName(cache + QStringLiteral("/folder/read-only-inside")).constData(), 0444), 0);
    // Listed, not entered: no search permission.
    QCOMPARE(::chmod(craftedPath.constData(), 0644), 0);
    // Nobody may pass through the fixture's folders, no more.
    QList<QPair<QByteArray, mode_t>> opened;
    for (QString folder = m_root->path(); folder != QLatin1String("/tmp") && folder != QLatin1String("/");
         folder = QFileInfo(folder).path()) {
        struct stat st;
        const QByteArray native = QFile::encodeName(folder);
        QCOMPARE(::stat(native.constData(), &st), 0);
        opened << qMakePair(native, st.st_mode & 07777);
        ::chmod(native.constData(), (st.st_mode & 07777) | 0011);
    }
    m_asNobody = true;
    const Result preview = tidvarn({"clean", "--preview", "--json", "cache"});
    const Result result = tidvarn({"clean", "--run", "cache"});
    m_asNobody = false;
    for (const auto &folder : qAsConst(opened))
        ::chmod(folder.first.constData(), folder.second);
    ::chmod(craftedPath.constData(), 0755);

    QVERIFY2(preview.exitCode == 0, preview.err.constData());
    QMap<QString, QString> reasons;
    const QJsonArray entries
        = QJsonDocument::fromJson(preview.out).object()["categories"].toArray().first().toObject()["entries"].toArray();
    for (const QJsonValue &value : entries)
        reasons.insert(value.toObject()["path"].toString(), value.toObject()["reason"].toString());
    QCOMPARE(reasons.value(cache + QStringLiteral("/own-read-only")), QStringLiteral("没有删除权限"));
    QCOMPARE(reasons.value(cache + QStringLiteral("/roots")), QStringLiteral("没有删除权限"));
    QVERIFY(reasons.contains(cache + QStringLiteral("/folder")));
    QCOMPARE(reasons.value(cache + QStringLiteral("/folder")), QString());
    QCOMPARE(reasons.value(cache + QStringLiteral("/evil\\u{001b}]0;owned\\u{0007}\\u{001b}[2J\\u{0008}\\u{000d}")),
             QStringLiteral("没有进入文件夹的权限"));

    QVERIFY2(result.exitCode == 3, result.out + result.err);
    QCOMPARE(readAll(cache + QStringLiteral("/own-read-only")), QByteArray(5000, 'o'));
    QCOMPARE(readAll(cache + QStringLiteral("/roots")), QByteArray(5000, 'r'));
    QVERIFY(!QFileInfo::exists(cache + QStringLiteral("/folder")));
    QVERIFY(QFileInfo::exists(QFile::decodeName(craftedPath + "/inside")));
    // The log names the folder it could not enter, and no byte of the name
    // can reach the terminal as a control character.
    const QByteArray log = preview.err + result.err;
    QVERIFY2(log.contains("Cannot enter evil\\u{001b}]0;owned"), log.constData());
    // What failed is named by the error it was, not one a later call left.
    QVERIFY2(!log.contains("No such file or directory"), log.constData());
    for (const char byte : log)
        QVERIFY2(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20, log.toHex().constData());
}

// The browser category holds the caches of the browsers users have, each
// once, and nothing else of theirs; "应用缓存" no longer counts them. A
// running browser keeps its cache.
void TestCommandLine::browserCachesAreListedOnceAndOnly()
{
    if (!systemFoldersShielded())
        QSKIP(noShield);
    const QString h = home();
    const QStringList caches = {
        QStringLiteral("/.cache/uosbrowser/Cache/data"),
        QStringLiteral("/.cache/mozilla/firefox/abcd.default-release/cache2/entries/E1"),
        QStringLiteral("/.cache/mozilla/firefox/abcd.default-release/startupCache/scriptCache.bin"),
        QStringLiteral("/.cache/chromium/Default/Cache/Cache_Data/data_0"),
        QStringLiteral("/.cache/BraveSoftware/Brave-Browser/Default/Cache/Cache_Data/data_0"),
        QStringLiteral("/.cache/microsoft-edge/Default/Cache/Cache_Data/data_0"),
        QStringLiteral("/.cache/vivaldi/Default/Cache/Cache_Data/data_0"),
        QStringLiteral("/.cache/opera/Cache/Cache_Data/data_0"),
        QStringLiteral("/.var/app/org.mozilla.firefox/cache/mozilla/firefox/p.default/cache2/x"),
        QStringLiteral("/.var/app/org.chromium.Chromium/cache/chromium/Default/Cache/Cache_Data/data_0"),
    };
    // Running: Chrome's lock in its configuration, Firefox's in the profile.
    const QStringList running = {
        QStringLiteral("/.cache/google-chrome/Default/Cache/Cache_Data/data_0"),
        QStringLiteral("/.cache/mozilla/firefox/run.default/cache2/entries/E2"),
    };
    // What users lose their logins and history with.
    const QStringList profiles = {
        QStringLiteral("/.mozilla/firefox/abcd.default-release/cookies.sqlite"),
        QStringLiteral("/.mozilla/firefox/abcd.default-release/logins.json"),
        QStringLiteral("/.mozilla/firefox/abcd.default-release/sessionstore.jsonlz4"),
        QStringLiteral("/.mozilla/firefox/run.default/places.sqlite"),
        QStringLiteral("/.config/chromium/Default/Cookies"),
        QStringLiteral("/.config/chromium/Default/Login Data"),
        QStringLiteral("/.config/google-chrome/Default/History"),
        QStringLiteral("/.var/app/org.mozilla.firefox/.mozilla/firefox/p.default/cookies.sqlite"),
        QStringLiteral("/.var/app/org.chromium.Chromium/config/chromium/Default/Cookies"),
    };
    for (const QString &file : caches + running + profiles)
        writeFile(h + file, QByteArray(5000, 'c'));
    writeFile(h + QStringLiteral("/.cache/thumbnails/a.png"), QByteArray(5000, 't'));
    QVERIFY(QFile::link(QStringLiteral("127.0.1.1:+4242"), h + QStringLiteral("/.mozilla/firefox/run.default/lock")));
    QVERIFY(QFile::link(QStringLiteral("host-4242"), h + QStringLiteral("/.config/google-chrome/SingletonLock")));

    const Result preview = tidvarn({"clean", "--preview", "--json", "browser", "cache"});
    QCOMPARE(preview.exitCode, 0);
    const QJsonArray categories = QJsonDocument::fromJson(preview.out).object()["categories"].toArray();
    QCOMPARE(categories.size(), 2);
    // In the Clean page's order: cache, then browser.
    QCOMPARE(categories.at(1).toObject()["id"].toString(), QStringLiteral("browser"));
    QMap<QString, QJsonObject> browser;
    for (const QJsonValue &value : categories.at(1).toObject()["entries"].toArray())
        browser.insert(value.toObject()["path"].toString().mid(h.size()), value.toObject());
    QStringList cache;
    for (const QJsonValue &value : categories.at(0).toObject()["entries"].toArray())
        cache << value.toObject()["path"].toString().mid(h.size());

    const QStringList expected = {
        QStringLiteral("/.cache/BraveSoftware"),
        QStringLiteral("/.cache/chromium"),
        QStringLiteral("/.cache/google-chrome"),
        QStringLiteral("/.cache/microsoft-edge"),
        QStringLiteral("/.cache/mozilla/firefox/abcd.default-release"),
        QStringLiteral("/.cache/mozilla/firefox/run.default"),
        QStringLiteral("/.cache/opera"),
        QStringLiteral("/.cache/uosbrowser"),
        QStringLiteral("/.cache/vivaldi"),
        QStringLiteral("/.var/app/org.chromium.Chromium/cache/chromium"),
        QStringLiteral("/.var/app/org.mozilla.firefox/cache/mozilla"),
    };
    QCOMPARE(browser.keys(), expected);
    QCOMPARE(cache, QStringList{QStringLiteral("/.cache/thumbnails")});
    // Each cache counted once, with what it takes; a running one kept.
    for (const QString &path : expected) {
        const QJsonObject entry = browser.value(path);
        const qint64 storage = storageOf(QFile::encodeName(h + path));
        QVERIFY(storage > 0);
        const bool isRunning = path.contains(QLatin1String("google-chrome"))
                               || path.contains(QLatin1String("run.default"));
        QCOMPARE(entry["bytes"].toVariant().toLongLong(), isRunning ? 0 : storage);
        QCOMPARE(entry["reason"].toString(), isRunning ? QStringLiteral("浏览器正在运行") : QString());
        if (isRunning)
            QCOMPARE(entry["keptBytes"].toVariant().toLongLong(), storage);
    }

    const Result result = tidvarn({"clean", "--run", "browser"});
    QVERIFY2(result.exitCode == 3, result.out + result.err);
    QVERIFY2(result.out.contains("google-chrome\t浏览器正在运行\n"), result.out.constData());
    for (const QString &file : caches)
        QVERIFY2(!QFileInfo::exists(h + file), qPrintable(file));
    for (const QString &file : running + profiles)
        QCOMPARE(readAll(h + file), QByteArray(5000, 'c'));
    QVERIFY(QFileInfo::exists(h + QStringLiteral("/.cache/thumbnails/a.png")));
}

QTEST_GUILESS_MAIN(TestCommandLine)

#include "tst_commandline.moc"
