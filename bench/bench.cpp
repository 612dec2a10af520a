// Prints one table of measurements. Timings are medians of several warm runs.
// Needs an X server and private buses: `make bench` runs it through
// tests/run-test.sh.
#include "app/application.h"
#include "core/fileaccess.h"
#include "core/junkcleaner.h"
#include "pages/home/speedball.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

#include <X11/Xlib.h>

namespace {

constexpr int runs = 7;

double medianMs(const std::function<void()> &work, const std::function<void()> &prepare = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// About 200,000 small files in 2,000 directories, 20 top folders of 100.
void makeTree(const QString &root)
{
    const QByteArray content(100, 'x');
    for (int top = 0; top < 20; ++top) {
        for (int dir = 0; dir < 100; ++dir) {
            const QString path = QStringLiteral("%1/t%2/d%3").arg(root).arg(top).arg(dir);
            QDir().mkpath(path);
            for (int file = 0; file < 100; ++file) {
                QFile f(QStringLiteral("%1/f%2").arg(path).arg(file));
                if (f.open(QIODevice::WriteOnly))
                    f.write(content.constData(), 1 + (top * 100 + dir + file) % 100);
            }
        }
    }
}

struct Row {
    QString name;
    double ours;
    double reference; // 0 when there is nothing to compare with
    QString referenceName;
    QString unit;
};

Row benchTotalSize(const QString &tree)
{
    qint64 ours = 0;
    const double oursMs = medianMs([&] { ours = FileAccess::totalSize(tree); });
    QByteArray duOutput;
    const double duMs = medianMs([&] {
        QProcess du;
        du.start(QStringLiteral("du"), {QStringLiteral("-sb"), tree});
        du.waitForFinished(-1);
        duOutput = du.readAllStandardOutput();
    });
    QTextStream(stdout) << "totalSize = " << ours << " bytes; du -sb: " << duOutput.split('\t').value(0)
                        << " (du also counts directory entries)\n";
    return {QStringLiteral("totalSize, 200k files / 2k dirs"), oursMs, duMs, QStringLiteral("du -sb"),
            QStringLiteral("ms")};
}

bool copyTree(const QString &from, const QString &to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

// The clean measures and removes the selected folder; rm -rf only removes.
Row benchClean(const QString &tree, const QString &work)
{
    const QString copy = work + QStringLiteral("/clean-copy");
    const double oursMs = medianMs(
        [&] {
            JunkSelection selection;
            selection.paths = QStringList{copy};
            const std::atomic_bool stop{false};
            JunkCleaner::clean(selection, stop);
        },
        [&] { copyTree(tree, copy); });
    const double rmMs = medianMs(
        [&] { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), copy}); },
        [&] { copyTree(tree, copy); });
    return {QStringLiteral("clean of the same tree"), oursMs, rmMs, QStringLiteral("rm -rf"), QStringLiteral("ms")};
}

// Milliseconds from starting the program to its 900 × 700 window being mapped.
double msToWindow(const QString &program, const QStringList &arguments)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    double ms = -1;
    while (timer.elapsed() < 30000 && ms < 0) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            XWindowAttributes attributes;
            if (event.type == MapNotify && XGetWindowAttributes(display, event.xmap.window, &attributes)
                && attributes.width == 900 && attributes.height == 700)
                ms = timer.nsecsElapsed() / 1e6;
        }
        if (ms < 0)
            QThread::usleep(200);
    }
    XCloseDisplay(display);
    process.terminate();
    process.waitForFinished(5000);
    return ms;
}

// The programs take turns, so that a slower spell of the machine weighs on
// all alike. The plain bare window is the yardstick; the raster one shows
// what is left once both skip loading OpenGL.
QList<Row> benchStartUp()
{
    constexpr int startUpRuns = 11;
    const QString bareWindow = QStringLiteral(TIDVARN_BARE_WINDOW);
    const QStringList raster{QStringLiteral("--raster")};
    const QString tidvarn = QStringLiteral(TIDVARN_BINARY);
    msToWindow(bareWindow, {}); // warm the caches
    msToWindow(bareWindow, raster);
    msToWindow(tidvarn, {});
    std::vector<double> bareTimes;
    std::vector<double> rasterTimes;
    std::vector<double> ourTimes;
    for (int i = 0; i < startUpRuns; ++i) {
        bareTimes.push_back(msToWindow(bareWindow, {}));
        rasterTimes.push_back(msToWindow(bareWindow, raster));
        ourTimes.push_back(msToWindow(tidvarn, {}));
    }
    auto median = [](std::vector<double> &times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    const double ours = median(ourTimes);
    return {{QStringLiteral("start-up to the first shown window"), ours, median(bareTimes),
             QStringLiteral("bare DTK window"), QStringLiteral("ms")},
            {QStringLiteral("start-up to the first shown window"), ours, median(rasterTimes),
             QStringLiteral("bare DTK window, raster widgets"), QStringLiteral("ms")}};
}

// CPU time of a process in nanoseconds, summed over its threads. The
// scheduler's own figures: utime and stime count whole clock ticks, too coarse
// for a program that wakes once a second for a fraction of a millisecond.
qint64 cpuNanoseconds(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// Resident memory (kB) of a process.
qint64 residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The program started hidden (speed ball only): its CPU while it starts, and
// then left alone for a while.
QList<Row> benchIdle(int seconds)
{
    constexpr int startUpSeconds = 20;
    QProcess tidvarn;
    tidvarn.start(QStringLiteral(TIDVARN_BINARY), {QStringLiteral("autostart")});
    QProcess bare;
    bare.start(QStringLiteral(TIDVARN_BARE_WINDOW), QStringList());
    tidvarn.waitForStarted();
    bare.waitForStarted();
    QThread::sleep(startUpSeconds);
    const qint64 startUp = cpuNanoseconds(tidvarn.processId());
    const qint64 bareStartUp = cpuNanoseconds(bare.processId());
    QThread::sleep(unsigned(seconds));
    const qint64 idle = cpuNanoseconds(tidvarn.processId()) - startUp;
    const qint64 bareIdle = cpuNanoseconds(bare.processId()) - bareStartUp;
    constexpr double nanosecondsPerSecond = 1e9;
    const double rss = residentKib(tidvarn.processId()) / 1024.0;
    const double bareRss = residentKib(bare.processId()) / 1024.0;
    for (QProcess *process : {&tidvarn, &bare}) {
        process->terminate();
        process->waitForFinished(5000);
    }
    return {{QStringLiteral("CPU in the first %1 s, window hidden (start-up)").arg(startUpSeconds),
             100.0 * double(startUp) / (nanosecondsPerSecond * startUpSeconds), 0, QString(), QStringLiteral("% of a core")},
            {QStringLiteral("idle CPU over the next %1 s, window hidden, ball shown").arg(seconds),
             100.0 * double(idle) / (nanosecondsPerSecond * seconds),
             100.0 * double(bareIdle) / (nanosecondsPerSecond * seconds), QStringLiteral("bare DTK window, shown"),
             QStringLiteral("% of a core")},
            {QStringLiteral("resident memory, idle"), rss, bareRss, QStringLiteral("bare DTK window"),
             QStringLiteral("MiB")}};
}

// One refresh of the speed ball on this machine's real counters.
Row benchTick(const QString &label)
{
    SpeedBall ball;
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        ball.tick();
        times.push_back(timer.nsecsElapsed() / 1e3);
    }
    std::sort(times.begin(), times.end());
    return {QStringLiteral("speed ball tick, %1").arg(label), times[times.size() / 2], 0, QString(),
            QStringLiteral("µs")};
}

QList<Row> benchTicks()
{
    QList<Row> rows{benchTick(QStringLiteral("no system information service"))};
    QProcess standIn;
    standIn.start(QStringLiteral(TIDVARN_SYSTEMINFO_STANDIN), QStringList());
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 10000
           && !QDBusConnection::systemBus().interface()->isServiceRegistered(
               QStringLiteral("com.deepin.system.SystemInfo")))
        QThread::msleep(20);
    rows << benchTick(QStringLiteral("service answering"));
    standIn.terminate();
    standIn.waitForFinished(5000);
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    QTextStream out(stdout);
    // `--start-up` measures only the start-up row, for quick comparisons.
    const bool startUpOnly = app.arguments().contains(QStringLiteral("--start-up"));
    const int idleSeconds = qEnvironmentVariableIntValue("TIDVARN_BENCH_IDLE_SECONDS") > 0
        ? qEnvironmentVariableIntValue("TIDVARN_BENCH_IDLE_SECONDS")
        : 60;

    // The windows and the idle program go first: writing and removing the
    // big tree leaves the disk busy for a while, which slows every start.
    std::vector<Row> rows;
    out << "Starting windows ...\n";
    out.flush();
    for (const Row &row : benchStartUp())
        rows.push_back(row);
    if (!startUpOnly) {
        for (const Row &row : benchTicks())
            rows.push_back(row);
        out << "Leaving the program idle for " << idleSeconds << " s ...\n";
        out.flush();
        for (const Row &row : benchIdle(idleSeconds))
            rows.push_back(row);

        QTemporaryDir work;
        const QString tree = work.filePath(QStringLiteral("tree"));
        out << "Generating the file tree in " << tree << " ...\n";
        out.flush();
        makeTree(tree);
        FileAccess::totalSize(tree); // warm the cache
        rows.push_back(benchTotalSize(tree));
        rows.push_back(benchClean(tree, work.path()));
    }

    out << "\n| measurement | Tidvarn | reference | reference's figure | ratio |\n|---|---:|---|---:|---:|\n";
    for (const Row &row : rows) {
        const QString ours = QStringLiteral("%1 %2").arg(QString::number(row.ours, 'f', 2), row.unit);
        if (row.reference > 0)
            out << "| " << row.name << " | " << ours << " | " << row.referenceName << " | "
                << QStringLiteral("%1 %2").arg(QString::number(row.reference, 'f', 2), row.unit) << " | "
                << QString::number(row.ours / row.reference, 'f', 2) << " |\n";
        else
            out << "| " << row.name << " | " << ours << " | | | |\n";
    }
    out << "\nTree timings: median of " << runs << " warm runs; start-up: median of 11, taking turns with the bare windows, after one warm-up each; "
        << "tick: median of 200.\n";
    return 0;
}
