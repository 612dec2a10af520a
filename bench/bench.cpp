// SPDX-License-Identifier: GPL-3.0-or-later
// Prints one table of measurements. Timings are medians of several warm runs.
// Needs an X server and private buses: `make bench` runs it through
// tests/run-test.sh.
#include "app/shell/application.h"
#include "core/junk/filetreewalker.h"
#include "core/junk/junkcleaner.h"
#include "core/junk/junkpaths.h"
#include "core/junk/junkscanner.h"
#include "core/packages/packagecommands.h"
#include "core/packages/applicationdirectory.h"
#include "core/packages/aptgetbackend.h"
#include "core/packages/packagekitbackend.h"
#include "pages/clean/cleanpage.h"
#include "pages/home/speedball.h"
#include "pages/startup/applistdialog.h"
#include "pages/uninstaller/uninstallerpage.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QThread>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QCheckBox>
#include <QPushButton>
#include <QStyleOptionViewItem>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE
#include <QtTest>

#include <algorithm>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace {

// Small files, 10,000 per top folder: 100 folders of 100 files each. 20
// top folders make 200,000 files in 2,000 folders.
void makeTree(const QString &root, int tops = 20)
{
    const QByteArray content(100, 'x');
    for (int top = 0; top < tops; ++top) {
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
    Row(const QString &name, double ours, double reference, const QString &referenceName, const QString &unit)
        : name(name)
        , ours(ours)
        , reference(reference)
        , referenceName(referenceName)
        , unit(unit)
    {
    }
    QString name;
    double ours;
    double reference; // 0 when there is nothing to compare with
    QString referenceName;
    QString unit;
    // Paired rows: the median of the pairs' ratios and their range.
    double ratio = 0;
    QString spread;
};

bool copyTree(const QString &from, const QString &to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

double msOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

double cpuMsOfChildren()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The wall time of a process; *cpuMs, when given, gets the processor time
// of all its threads, user and system.
double msOfProcess(const QString &program, const QStringList &arguments, const QString &home = QString(),
                   double *cpuMs = nullptr)
{
    QProcess process;
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(environment);
    }
    process.setStandardOutputFile(QProcess::nullDevice());
    const double cpuBefore = cpuMsOfChildren();
    const double wallMs = msOf([&] {
        process.start(program, arguments);
        process.waitForFinished(-1);
    });
    if (cpuMs)
        *cpuMs = cpuMsOfChildren() - cpuBefore;
    return wallMs;
}

// Empties the kernel's page, dentry and inode caches; only root may.
bool dropCaches()
{
    sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Row notMeasured(const QString &name, const QString &why)
{
    return {QStringLiteral("%1: not measured, %2").arg(name, why), 0, 0, QString(), QString()};
}

// The row of pairs measured already: both medians, and the median and range
// of the pairs' ratios. A run that never reached the point watched (-1, a
// window that did not show within 30 s) leaves the row unmeasured rather
// than a ratio made of the marker.
Row rowOfPairs(const QString &name, const std::vector<double> &ours, const std::vector<double> &reference,
               const QString &referenceName)
{
    const auto missed = [](const std::vector<double> &times) {
        return std::any_of(times.begin(), times.end(), [](double ms) { return ms < 0; });
    };
    if (missed(ours) || missed(reference))
        return notMeasured(name, QStringLiteral("a run did not get there within 30 s"));
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < reference.size(); ++i)
        ratios.push_back(ours[i] / reference[i]);
    Row row{name, median(ours), median(reference), referenceName, QStringLiteral("ms")};
    row.ratio = median(ratios);
    row.spread = QStringLiteral("%1–%2")
                     .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
                     .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 2);
    return row;
}

// Ours and the reference take turns, pairs times, each after prepare (not
// timed).
Row pairedRow(const QString &name, const QString &referenceName, int pairs, const std::function<double()> &ours,
              const std::function<double()> &reference, const std::function<void()> &prepare = {})
{
    std::vector<double> oursMs;
    std::vector<double> referenceMs;
    for (int i = 0; i < pairs; ++i) {
        if (prepare)
            prepare();
        oursMs.push_back(ours());
        if (prepare)
            prepare();
        referenceMs.push_back(reference());
    }
    return rowOfPairs(name, oursMs, referenceMs, referenceName);
}

// The size of a tree as a scan measures an entry (every file, links as
// links, hidden files included) against du -sb, warm and, where caches can
// be dropped, cold.
QList<Row> benchSize(const QString &tree, const QString &label, bool cold, int pairs)
{
    const QFileInfo info(tree);
    const int folder = open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QByteArray name = QFile::encodeName(info.fileName());
    quint64 bytes = 0;
    auto ours = [&] { return msOf([&] { bytes = FileTreeWalker::measure(folder, name).bytes; }); };
    auto du = [&] { return msOfProcess(QStringLiteral("du"), {QStringLiteral("-sb"), tree}); };
    QList<Row> rows;
    ours(); // warm the caches
    rows << pairedRow(QStringLiteral("size of %1, warm").arg(label), QStringLiteral("du -sb"), pairs, ours, du);
    QTextStream(stdout) << "  measured " << bytes << " bytes in " << label << "\n";
    const QString coldName = QStringLiteral("size of %1, cold").arg(label);
    if (cold)
        rows << pairedRow(coldName, QStringLiteral("du -sb"), pairs, ours, du, [] { dropCaches(); });
    else
        rows << notMeasured(
            coldName, QStringLiteral("this run may not drop the kernel's caches (needs root outside a container)"));
    close(folder);
    return rows;
}

// A chain of 1,000 folders with one 100-byte file each, against du -sb and
// against 1,000 such folders side by side: depth should cost nothing extra.
QList<Row> benchDeepTree(const QString &where)
{
    constexpr int folders = 1000;
    const QByteArray content(100, 'x');
    auto fill = [&content](int folder) {
        const int file = openat(folder, "data", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0) {
            (void)!write(file, content.constData(), size_t(content.size()));
            close(file);
        }
    };
    const QString deep = where + QStringLiteral("/deep");
    const QString wide = where + QStringLiteral("/wide");
    QDir().mkpath(deep);
    QDir().mkpath(wide);
    int level = open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int side = open(QFile::encodeName(wide).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < folders; ++i) {
        fill(level);
        mkdirat(level, "level", 0755);
        const int next = openat(level, "level", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(level);
        level = next;
        const QByteArray name = QByteArray::number(i);
        mkdirat(side, name.constData(), 0755);
        const int folder = openat(side, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fill(folder);
        close(folder);
    }
    close(level);
    close(side);
    const QList<Row> rows = benchSize(deep, QStringLiteral("a 1,000-level tree"), false, 7);
    const int parent = open(QFile::encodeName(where).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto measureOf = [parent](const char *name) {
        return [parent, name] { return msOf([&] { FileTreeWalker::measure(parent, QByteArray(name)); }); };
    };
    Row perFolder = pairedRow(QStringLiteral("size of a 1,000-level tree against the same folders side by side, warm"),
                              QStringLiteral("1,000 folders side by side"), 7, measureOf("deep"), measureOf("wide"));
    // Far beyond the path limit: QTemporaryDir could not remove it.
    FileTreeWalker::remove(parent, QByteArrayLiteral("deep"));
    close(parent);
    return {rows.first(), perFolder};
}

// A removal of a fresh copy of the tree as a clean does it (counting each
// file's bytes as it unlinks it) against rm -rf of another fresh copy.
Row benchRemoval(const QString &tree, const QString &place, const QString &label, int pairs)
{
    QDir().mkpath(place);
    const QString copy = place + QStringLiteral("/copy");
    const int folder = open(QFile::encodeName(place).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto ours = [&] {
        FileTreeWalker::Tally tally;
        const double ms = msOf([&] { tally = FileTreeWalker::remove(folder, QByteArrayLiteral("copy")); });
        if (!tally.gone)
            QTextStream(stdout) << "  the clean left part of the copy\n";
        return ms;
    };
    auto rm = [&] { return msOfProcess(QStringLiteral("rm"), {QStringLiteral("-rf"), copy}); };
    const Row row = pairedRow(QStringLiteral("clean of %1").arg(label), QStringLiteral("rm -rf"), pairs, ours, rm, [&] {
        copyTree(tree, copy);
        sync();
    });
    close(folder);
    return row;
}

// `clean --run cache` on a tmpfs home whose cache holds a fresh copy of the
// tree, against rm -rf of another: one walk lists and removes.
Row benchRunOnTmpfs(const QString &tree, const QString &tmpfsHome, const QString &label, int pairs)
{
    const QString runName = QStringLiteral("`tidvarn clean --run cache`, %1 on tmpfs").arg(label);
    if (tmpfsHome.isEmpty())
        return notMeasured(runName,
                           QStringLiteral("needs a private mount namespace (root, tests/run-test.sh --mount-ns)"));
    const QString program = QStringLiteral(TIDVARN_BINARY);
    const QString tmpfsCache = tmpfsHome + QStringLiteral("/.cache");
    QDir().mkpath(tmpfsHome);
    auto run = [&] {
        return msOfProcess(program, {QStringLiteral("clean"), QStringLiteral("--run"), QStringLiteral("cache")},
                           tmpfsHome);
    };
    auto rm = [&] { return msOfProcess(QStringLiteral("rm"), {QStringLiteral("-rf"), tmpfsCache}); };
    const Row row = pairedRow(runName, QStringLiteral("rm -rf"), pairs, run, rm, [&] {
        QDir(tmpfsCache).removeRecursively();
        copyTree(tree, tmpfsCache);
    });
    QDir(tmpfsCache).removeRecursively();
    return row;
}

// The command line on a home whose cache holds the tree's top folders:
// what users and scripts run.
QList<Row> benchCommandLine(const QString &tree, const QString &diskHome, const QString &tmpfsHome, bool cold)
{
    const QString program = QStringLiteral(TIDVARN_BINARY);
    QList<Row> rows;
    const QString cache = diskHome + QStringLiteral("/.cache");
    QDir().mkpath(diskHome);
    copyTree(tree, cache);
    // The warm pairs' processor time too: one stat per entry, like du, puts
    // the wall time's floor at the processor time's ratio over the cores.
    std::vector<double> previewCpuMs;
    std::vector<double> duCpuMs;
    auto preview = [&] {
        double cpuMs = 0;
        const double wallMs = msOfProcess(
            program,
            {QStringLiteral("clean"), QStringLiteral("--preview"), QStringLiteral("--json"), QStringLiteral("cache")},
            diskHome, &cpuMs);
        previewCpuMs.push_back(cpuMs);
        return wallMs;
    };
    auto du = [&] {
        double cpuMs = 0;
        const double wallMs = msOfProcess(QStringLiteral("du"), {QStringLiteral("-sb"), cache}, QString(), &cpuMs);
        duCpuMs.push_back(cpuMs);
        return wallMs;
    };
    preview();
    previewCpuMs.clear();
    rows << pairedRow(QStringLiteral("`tidvarn clean --preview --json cache`, 200k files, warm"),
                      QStringLiteral("du -sb"), 5, preview, du);
    rows << rowOfPairs(QStringLiteral("the same, processor time (user and system, all threads)"), previewCpuMs, duCpuMs,
                       QStringLiteral("du -sb"));
    const QString coldName = QStringLiteral("`tidvarn clean --preview --json cache`, 200k files, cold");
    if (cold)
        rows << pairedRow(coldName, QStringLiteral("du -sb"), 5, preview, du, [] { dropCaches(); });
    else
        rows << notMeasured(coldName, QStringLiteral("this run may not drop the kernel's caches"));
    QDir(cache).removeRecursively();
    rows << benchRunOnTmpfs(tree, tmpfsHome, QStringLiteral("200k files"), 5);
    return rows;
}

// A cache of that many empty files, all at its top.
void fillFlatCache(const QString &cache, int entries)
{
    QDir().mkpath(cache);
    const int folder = open(QFile::encodeName(cache).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = "entry-" + QByteArray::number(i);
        const int file = openat(folder, name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0)
            close(file);
    }
    close(folder);
}

// The text preview of a cache whose entries all lie at its top, warm,
// against du -sb of it: each entry should cost one stat, as it does du.
Row benchFlatPreview(const QString &home, int entries, int pairs)
{
    const QString program = QStringLiteral(TIDVARN_BINARY);
    const QString cache = home + QStringLiteral("/.cache");
    fillFlatCache(cache, entries);
    auto preview = [&] {
        return msOfProcess(program, {QStringLiteral("clean"), QStringLiteral("--preview"), QStringLiteral("cache")},
                           home);
    };
    auto du = [&] { return msOfProcess(QStringLiteral("du"), {QStringLiteral("-sb"), cache}); };
    preview();
    const Row row = pairedRow(
        QStringLiteral("`tidvarn clean --preview cache`, %1 entries at the top of the cache, warm")
            .arg(QLocale::c().toString(entries)),
        QStringLiteral("du -sb"), pairs, preview, du);
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), cache});
    return row;
}

// The peak resident memory (KiB) of one run of the program, its output
// thrown away: the kernel's own figure for that child alone, taken by a
// small program of its own (see peakmemory.cpp). 0 when it failed.
qint64 peakKibOfRun(const QStringList &arguments, const QString &home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TIDVARN_PEAK_MEMORY), QStringList{QStringLiteral(TIDVARN_BINARY)} + arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return 0;
    return process.readAllStandardOutput().trimmed().toLongLong();
}

// A cache of that many files side by side, all at its top: the JSON preview
// is written an entry at a time, the text preview is the reference.
Row benchPreviewMemory(const QString &home, int entries)
{
    const QString cache = home + QStringLiteral("/.cache");
    fillFlatCache(cache, entries);
    const QStringList json{QStringLiteral("clean"), QStringLiteral("--preview"), QStringLiteral("--json"),
                           QStringLiteral("cache")};
    const QStringList text{QStringLiteral("clean"), QStringLiteral("--preview"), QStringLiteral("cache")};
    const double jsonMib = peakKibOfRun(json, home) / 1024.0;
    const double textMib = peakKibOfRun(text, home) / 1024.0;
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), cache});
    return {QStringLiteral("`tidvarn clean --preview --json cache`, %1 entries at the top of the cache: peak resident "
                           "memory")
                .arg(QLocale::c().toString(entries)),
            jsonMib, textMib, QStringLiteral("the text preview"), QStringLiteral("MiB")};
}

// The longest gap between two ticks of a 10 ms timer on the GUI thread.
class LatencyProbe : public QObject
{
public:
    LatencyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEnd = now;
            }
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        QTextStream(stdout) << "  longest gap " << m_longest / 1000000 << " ms, ended " << m_longestEnd / 1000000
                            << " ms after the start\n";
        return m_longest / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
};

bool waitForState(CleanPage *page, int state, QElapsedTimer *clock = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (page->state() != state && timer.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (clock)
        QTextStream(stdout) << "  reached state " << state << " after " << clock->elapsed() << " ms\n";
    return page->state() == state;
}

// The centre of an item's check box in its tree, where a user clicks.
QPoint checkBoxCentre(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree).center();
}

// The window's responsiveness on the Clean page: a scan and a clean of a
// home with 20,000 cache entries and one 200,000-file entry, and unticking
// the 20,000-entry category on the filter page, each with real clicks.
QList<Row> benchPageLatency(const QString &bigTree, const QString &cache)
{
    QDir().rename(bigTree, cache + QStringLiteral("/big"));
    for (int i = 0; i < 20000; ++i) {
        QFile file(QStringLiteral("%1/entry%2").arg(cache).arg(i, 5, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly))
            file.write("cache entry");
    }
    QList<Row> rows;
    CleanPage page;
    page.resize(780, 660);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        QTextStream(stdout) << "the Clean page was not shown\n";
    auto click = [&page](const char *name) {
        QTest::mouseClick(page.findChild<QWidget *>(QString::fromLatin1(name)), Qt::LeftButton, {}, QPoint(10, 10));
    };
    // Only the home cache: the system folders are not ours to empty.
    for (const char *box : {"cb_cache_3", "b_cb", "cb_cache_2"}) {
        if (page.findChild<QCheckBox *>(QString::fromLatin1(box))->isChecked())
            click(box);
    }
    QPushButton *main = page.findChild<QPushButton *>(QStringLiteral("scanAction"));
    LatencyProbe probe;
    QElapsedTimer clock;

    probe.start();
    clock.start();
    QTest::mouseClick(main, Qt::LeftButton);
    waitForState(&page, CleanPage::Scanned, &clock);
    rows.append({QStringLiteral("longest event-loop gap, scan of 20k cache entries + a 200k-file entry"),
                 probe.stopMs(), 0, QString(), QStringLiteral("ms")});

    auto *tree = page.findChild<QTreeWidget *>(QStringLiteral("resultTreeWidget"));
    click("c_arrow");
    QTest::qWait(200);
    QTreeWidgetItem *category = tree->topLevelItem(0);
    probe.start();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, checkBoxCentre(tree, category));
    QTest::qWait(300);
    rows.append({QStringLiteral("longest event-loop gap, unticking a 20k-entry category on the filter page"),
                 probe.stopMs(), 0, QString(), QStringLiteral("ms")});
    if (category->checkState(0) != Qt::Unchecked || category->child(0)->checkState(0) != Qt::Unchecked)
        QTextStream(stdout) << "the click did not untick the category\n";
    // Tick it again and clean everything from the filter page.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, checkBoxCentre(tree, category));
    probe.start();
    clock.start();
    QTest::mouseClick(main, Qt::LeftButton);
    waitForState(&page, CleanPage::Cleaned, &clock);
    rows.append({QStringLiteral("longest event-loop gap, clean of the same"), probe.stopMs(), 0, QString(),
                 QStringLiteral("ms")});
    if (QFileInfo::exists(cache + QStringLiteral("/big")))
        QTextStream(stdout) << "the clean left the big entry\n";
    return rows;
}

// From starting the program to its 900 × 700 window: the X server's
// MapNotify, and the first frame drawn in it. A window is created without a
// background, so until the program draws, it shows the black root window;
// the first frame is the first time a point of the title bar, which both
// programs paint white, is not black. Tidvarn's first frame holds the title
// bar and the menu; its Home page is drawn when a point of the page's clean
// button shows the button's green.
struct WindowTimes {
    double mapped = -1;
    double drawn = -1;
    double homePage = -1;
};

enum class WaitFor { FirstFrame, HomePage };

unsigned long pixelOf(Display *display, Window window, int x, int y)
{
    XImage *point = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!point)
        return 0;
    const unsigned long pixel = point->f.get_pixel(point, 0, 0);
    point->f.destroy_image(point);
    return pixel;
}

// Queries for a window that has just gone away fail; nothing to report.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

WindowTimes msToWindow(const QString &program, const QStringList &arguments, WaitFor waitFor = WaitFor::FirstFrame)
{
    constexpr unsigned long cleanButtonGreen = 0x27d086;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    const XErrorHandler previousHandler = XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    WindowTimes times;
    Window window = 0;
    const auto finished = [&] { return waitFor == WaitFor::HomePage ? times.homePage >= 0 : times.drawn >= 0; };
    while (timer.elapsed() < 30000 && !finished()) {
        while (!window && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            XWindowAttributes attributes;
            if (event.type == MapNotify && XGetWindowAttributes(display, event.xmap.window, &attributes)
                && attributes.width == 900 && attributes.height == 700) {
                times.mapped = timer.nsecsElapsed() / 1e6;
                window = event.xmap.window;
            }
        }
        if (window && times.drawn < 0 && pixelOf(display, window, 450, 20) != 0)
            times.drawn = timer.nsecsElapsed() / 1e6;
        if (window && waitFor == WaitFor::HomePage
            && (pixelOf(display, window, 700, 560) & 0xffffff) == cleanButtonGreen)
            times.homePage = timer.nsecsElapsed() / 1e6;
        if (!finished())
            QThread::usleep(200);
    }
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    process.terminate();
    process.waitForFinished(5000);
    return times;
}

// The programs take turns, so that a slower spell of the machine weighs on
// all alike. The plain bare window is the yardstick; the raster one shows
// what is left once both skip loading OpenGL. The window is mapped before
// its first frame is drawn; what a program does in between (the bare window
// starts its event loop and paints) counts only in the first frame's rows.
QList<Row> benchStartUp()
{
    constexpr int startUpRuns = 11;
    const QString bareWindow = QStringLiteral(TIDVARN_BARE_WINDOW);
    const QStringList raster{QStringLiteral("--raster")};
    const QString tidvarn = QStringLiteral(TIDVARN_BINARY);
    const QString window = QStringLiteral(TIDVARN_WINDOW);
    msToWindow(bareWindow, {}); // warm the caches
    msToWindow(bareWindow, raster);
    msToWindow(tidvarn, {});
    msToWindow(window, {});
    std::vector<double> bareTimes;
    std::vector<double> rasterTimes;
    std::vector<double> ourTimes;
    std::vector<double> windowTimes;
    std::vector<double> rasterFrames;
    std::vector<double> ourFrames;
    std::vector<double> ourHomePages;
    for (int i = 0; i < startUpRuns; ++i) {
        bareTimes.push_back(msToWindow(bareWindow, {}).mapped);
        const WindowTimes rasterStart = msToWindow(bareWindow, raster);
        rasterTimes.push_back(rasterStart.mapped);
        rasterFrames.push_back(rasterStart.drawn);
        const WindowTimes ourStart = msToWindow(tidvarn, {}, WaitFor::HomePage);
        ourTimes.push_back(ourStart.mapped);
        ourFrames.push_back(ourStart.drawn);
        ourHomePages.push_back(ourStart.homePage);
        windowTimes.push_back(msToWindow(window, {}).mapped);
    }
    const double ours = median(ourTimes);
    const QString shown = QStringLiteral("start-up to the first shown window");
    // The window program started directly: what passing through tidvarn
    // (a QtCore program that execs it) adds.
    return {{shown, ours, median(bareTimes), QStringLiteral("bare DTK window"), QStringLiteral("ms")},
            rowOfPairs(shown, ourTimes, rasterTimes, QStringLiteral("bare DTK window, raster widgets")),
            {shown, ours, median(windowTimes), QStringLiteral("tidvarn-window started directly"), QStringLiteral("ms")},
            rowOfPairs(QStringLiteral("start-up to the first drawn frame"), ourFrames, rasterFrames,
                       QStringLiteral("bare DTK window, raster widgets")),
            rowOfPairs(QStringLiteral("start-up to the Home page drawn"), ourHomePages, rasterFrames,
                       QStringLiteral("bare DTK window's first frame, raster widgets"))};
}

// A command costs little beyond its work: `tidvarn --version` against
// /bin/true, and the text preview of a cache that holds only a chain of
// 1,000 folders with a 100-byte file each against du -sb of that cache,
// warm and, where caches can be dropped, cold. The preview also lists the
// system's package cache and logs, so it runs only where the private mount
// namespace has emptied them.
QList<Row> benchCommandStart(bool cold)
{
    const QString program = QStringLiteral(TIDVARN_BINARY);
    QList<Row> rows;
    auto version = [&] { return msOfProcess(program, {QStringLiteral("--version")}); };
    auto nothing = [] { return msOfProcess(QStringLiteral("/bin/true"), {}); };
    version();
    rows << pairedRow(QStringLiteral("`tidvarn --version`, warm"), QStringLiteral("/bin/true"), 11, version, nothing);
    const QString previewName = QStringLiteral("`tidvarn clean --preview cache`, a 1,000-level tree");
    if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
        return rows << notMeasured(
                   previewName, QStringLiteral("needs a private mount namespace (root, tests/run-test.sh --mount-ns)"));
    QTemporaryDir home;
    const QString cache = home.filePath(QStringLiteral(".cache"));
    QDir().mkpath(cache);
    const QByteArray content(100, 'x');
    int level = open(QFile::encodeName(cache).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 1000 && level >= 0; ++i) {
        mkdirat(level, "level", 0755);
        const int file = openat(level, "data", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0) {
            (void)!write(file, content.constData(), size_t(content.size()));
            close(file);
        }
        const int next = openat(level, "level", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(level);
        level = next;
    }
    if (level >= 0)
        close(level);
    auto preview = [&] {
        return msOfProcess(program, {QStringLiteral("clean"), QStringLiteral("--preview"), QStringLiteral("cache")},
                           home.path());
    };
    auto du = [&] { return msOfProcess(QStringLiteral("du"), {QStringLiteral("-sb"), cache}); };
    preview();
    rows << pairedRow(previewName + QStringLiteral(", warm"), QStringLiteral("du -sb"), 11, preview, du);
    if (cold)
        rows << pairedRow(previewName + QStringLiteral(", cold"), QStringLiteral("du -sb"), 5, preview, du,
                          [] { dropCaches(); });
    else
        rows << notMeasured(previewName + QStringLiteral(", cold"),
                            QStringLiteral("this run may not drop the kernel's caches"));
    // Deeper than a path may be: QTemporaryDir could not remove it.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), cache});
    return rows;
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
             100.0 * double(startUp) / (nanosecondsPerSecond * startUpSeconds), 0, QString(),
             QStringLiteral("% of a core")},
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

// A launcher daemon that answers GetAllItemInfos with as many records as
// asked for, each with an icon name that no theme has.
class RecordsLauncher : public QDBusVirtualObject
{
public:
    explicit RecordsLauncher(int records)
        : m_records(records)
    {
        AppInfo::registerMetaTypes();
    }
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("GetAllItemInfos"))
            return false;
        AppInfoList apps;
        apps.reserve(m_records);
        for (int i = 0; i < m_records; ++i) {
            AppInfo app;
            app.path = QStringLiteral("/usr/share/applications/bench-app-%1.desktop").arg(i);
            app.name = QStringLiteral("Bench Application %1").arg(i);
            app.id = QStringLiteral("bench-app-%1").arg(i);
            app.icon = QStringLiteral("bench-icon-%1").arg(i);
            apps.append(app);
        }
        connection.send(message.createReply(QVariant::fromValue(apps)));
        return true;
    }

private:
    int m_records;
};

// Peak resident memory (kB) of this process.
qint64 peakResidentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The child of benchAddDialog: opens the add dialog, waits until it is
// filled and prints "peak-kB ms-until-filled longest-gap-ms rows".
int runAddDialog()
{
    AppListDialog dialog;
    dialog.show();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longestGap = 0;
    while (!dialog.isFilled() && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.elapsed();
        longestGap = qMax(longestGap, now - last);
        last = now;
    }
    QTextStream(stdout) << peakResidentKib() << ' ' << clock.elapsed() << ' ' << longestGap << ' '
                        << dialog.findChild<QListWidget *>(QStringLiteral("appListWidget"))->count() << '\n';
    return dialog.isFilled() ? 0 : 1;
}

// The add dialog in a process of its own, against a launcher of this
// process that answers with that many records.
QList<qint64> addDialogFigures(int records)
{
    RecordsLauncher launcher(records);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.registerVirtualObject(QStringLiteral("/com/deepin/dde/daemon/Launcher"), &launcher);
    bus.registerService(QStringLiteral("com.deepin.dde.daemon.Launcher"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--add-dialog-child")});
    QEventLoop loop;
    QObject::connect(&child, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    loop.exec();
    bus.unregisterService(QStringLiteral("com.deepin.dde.daemon.Launcher"));
    bus.unregisterObject(QStringLiteral("/com/deepin/dde/daemon/Launcher"));
    QList<qint64> figures;
    for (const QByteArray &figure : child.readAllStandardOutput().trimmed().split(' '))
        figures.append(figure.toLongLong());
    return figures.size() == 4 ? figures : QList<qint64>{0, 0, 0, 0};
}

QList<Row> benchAddDialog()
{
    const QList<qint64> big = addDialogFigures(100000);
    const QList<qint64> none = addDialogFigures(0);
    return {{QStringLiteral("add dialog, 100k launcher records: peak resident memory (%1 rows listed)").arg(big[3]),
             big[0] / 1024.0, none[0] / 1024.0, QStringLiteral("an empty answer"), QStringLiteral("MiB")},
            {QStringLiteral("add dialog, 100k launcher records: opened until listed"), double(big[1]), 0, QString(),
             QStringLiteral("ms")},
            {QStringLiteral("add dialog, 100k launcher records: longest event-loop gap"), double(big[2]), 0, QString(),
             QStringLiteral("ms")}};
}

// The Uninstaller's listing: from list() to listFinished(), the median of
// runs, after one untimed listing when warmUp. *rows gets the rows listed,
// *firstMs when the first of them came.
double msToList(PackageBackend &backend, int runs, bool warmUp, int *rows, double *firstMs = nullptr)
{
    std::vector<double> times;
    std::vector<double> firsts;
    for (int run = warmUp ? 0 : 1; run <= runs; ++run) {
        QElapsedTimer clock;
        double first = 0;
        int found = 0;
        QEventLoop loop;
        const auto rowsFound = QObject::connect(&backend, &PackageBackend::applicationsFound,
                                                [&](const RemovableAppList &apps) {
                                                    if (found == 0)
                                                        first = clock.nsecsElapsed() / 1e6;
                                                    found += apps.size();
                                                });
        QObject::connect(&backend, &PackageBackend::listFinished, &loop, &QEventLoop::quit);
        QObject::connect(&backend, &PackageBackend::failed, &loop, &QEventLoop::quit);
        clock.start();
        backend.list();
        loop.exec();
        QObject::disconnect(rowsFound);
        QObject::disconnect(&backend, nullptr, &loop, nullptr);
        if (run == 0)
            continue;
        times.push_back(clock.nsecsElapsed() / 1e6);
        firsts.push_back(first);
        *rows = found;
    }
    if (firstMs)
        *firstMs = median(firsts);
    return median(times);
}

// The Uninstaller page as the program builds it, on PackageKit: the window's
// longest wait while the applications' rows and the packages tab's come in.
QList<Row> benchUninstallerPage()
{
    // Building the page chooses the backends and starts both listings; it
    // is part of the window's start, timed on its own.
    QElapsedTimer clock;
    clock.start();
    UninstallerPage page;
    page.resize(780, 660);
    page.show();
    const bool shown = QTest::qWaitForWindowExposed(&page);
    const double shownMs = clock.nsecsElapsed() / 1e6;
    LatencyProbe probe;
    probe.start();
    const QString looking = UninstallerPage::tr("正在查找应用...");
    auto *apps = page.findChild<QLabel *>(QStringLiteral("emptySnapText"));
    auto *packages = page.findChild<QLabel *>(QStringLiteral("emptySystemText"));
    const bool listed = QTest::qWaitFor([&] { return apps->text() != looking && packages->text() != looking; }, 300000);
    const double gapMs = probe.stopMs();
    const double listedMs = clock.nsecsElapsed() / 1e6;
    const int rows = page.findChild<QListWidget *>(QStringLiteral("listWidgetSnapPackages"))->count();
    const int packageRows = page.findChild<QListWidget *>(QStringLiteral("listWidgetPackages"))->count();
    if (!shown || !listed)
        return {notMeasured(QStringLiteral("Uninstaller page, longest event-loop gap while listing"),
                            QStringLiteral("the lists did not come within 5 minutes"))};
    return {
        {QStringLiteral("Uninstaller page, PackageKit: built and shown"), shownMs, 0, QString(), QStringLiteral("ms")},
        {QStringLiteral("… then longest event-loop gap while %1 application rows and %2 package rows come in "
                        "(target ≤ 50 ms)")
             .arg(rows)
             .arg(packageRows),
         gapMs, 0, QString(), QStringLiteral("ms")},
        {QStringLiteral("… all rows in after"), listedMs, 0, QString(), QStringLiteral("ms")}};
}

// Run inside `tests/packagekit-sandbox.sh --apps 50` (make bench-apps): a
// real PackageKit with its apt backend and 50 throwaway applications beside
// the machine's own.
QList<Row> benchApplications()
{
    if (qEnvironmentVariableIsEmpty("TIDVARN_PK_SANDBOX"))
        return {notMeasured(QStringLiteral("listing applications through PackageKit"),
                            QStringLiteral("needs root and tests/packagekit-sandbox.sh --apps 50 (make bench-apps)"))};
    const int entries = ApplicationDirectory::visibleEntries(QStringLiteral("C")).size();
    QList<Row> rows;
    struct Way {
        const char *name;
        PackageKitBackend::OwnerLookup lookup;
        int batch;
        int runs;
        // The rows before have warmed PackageKit; a listing of one file
        // a call takes minutes.
        bool warmUp;
    };
    const Way ways[] = {
        {"owners from dpkg, details in one call", PackageKitBackend::OwnerLookup::Dpkg, 64, 5, true},
        {"owners from dpkg, details 10 at a time", PackageKitBackend::OwnerLookup::Dpkg, 10, 3, false},
        {"SearchFiles of all files in one call", PackageKitBackend::OwnerLookup::SearchFiles, 64, 3, false},
        {"SearchFiles of 10 files a call", PackageKitBackend::OwnerLookup::SearchFiles, 10, 1, false},
        {"SearchFiles of one file a call", PackageKitBackend::OwnerLookup::SearchFiles, 1, 1, false},
    };
    for (const Way &way : ways) {
        PackageKitBackend backend(PackageKitBackend::Listing::Applications, QStringLiteral("C"));
        backend.setOwnerLookup(way.lookup);
        backend.setBatchSize(way.batch);
        int found = 0;
        double firstMs = 0;
        const double ms = msToList(backend, way.runs, way.warmUp, &found, &firstMs);
        rows.append({QStringLiteral("Uninstaller list, %1 entries, PackageKit apt backend, %2: %3 rows (target ≤ 3 s)")
                         .arg(entries)
                         .arg(QLatin1String(way.name))
                         .arg(found),
                     ms, 0, QString(), QStringLiteral("ms")});
        rows.append(
            {QStringLiteral("… the same, first rows shown after"), firstMs, 0, QString(), QStringLiteral("ms")});
    }
    // The event loop meanwhile: listing, then simulating and removing the
    // sandbox's application (and its add-on).
    PackageKitBackend backend(PackageKitBackend::Listing::Applications, QStringLiteral("C"));
    LatencyProbe probe;
    int listed = 0;
    probe.start();
    msToList(backend, 1, false, &listed);
    rows.append({QStringLiteral("longest event-loop gap, Uninstaller list through PackageKit"), probe.stopMs(), 0,
                 QString(), QStringLiteral("ms")});
    const RemovableApp app{QStringLiteral("tidvarn-sandbox-app.desktop"),
                           QStringLiteral("Sandbox Notes"),
                           QString(),
                           {QStringLiteral("tidvarn-sandbox-app;1.0;all;installed")},
                           0};
    RemovalPlan plan;
    QEventLoop loop;
    QObject::connect(&backend, &PackageBackend::simulated, &loop, [&](const RemovalPlan &simulated) {
        plan = simulated;
        loop.quit();
    });
    QObject::connect(&backend, &PackageBackend::removed, &loop, &QEventLoop::quit);
    QObject::connect(&backend, &PackageBackend::failed, &loop, &QEventLoop::quit);
    probe.start();
    backend.simulate({app});
    loop.exec();
    rows.append({QStringLiteral("longest event-loop gap, simulated removal (%1 packages)").arg(plan.packages.size()),
                 probe.stopMs(), 0, QString(), QStringLiteral("ms")});
    probe.start();
    backend.remove(plan);
    loop.exec();
    rows.append(
        {QStringLiteral("longest event-loop gap, removal"), probe.stopMs(), 0, QString(), QStringLiteral("ms")});

    AptGetBackend packages;
    int found = 0;
    const double ms = msToList(packages, 5, true, &found);
    rows.append({QStringLiteral("packages tab list, apt-get backend (dpkg): %1 packages").arg(found), ms, 0, QString(),
                 QStringLiteral("ms")});
    rows += benchUninstallerPage();
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    QTextStream out(stdout);
    // `--start-up` measures only the start-up rows, `--clean` only the tree
    // and Clean page rows, `--page` only the Clean page rows, for quick
    // comparisons. TIDVARN_BENCH_MILLION=1 adds the rows of a million files.
    // `--apps` measures only the Uninstaller's listing (make bench-apps): no
    // other group runs. `--walk` measures the tree and command line rows
    // without the Clean page and the removals on disk (minutes each).
    const bool appsOnly = app.arguments().contains(QStringLiteral("--apps"));
    const bool startUpOnly = appsOnly || app.arguments().contains(QStringLiteral("--start-up"));
    const bool pageOnly = app.arguments().contains(QStringLiteral("--page"));
    const bool walkOnly = app.arguments().contains(QStringLiteral("--walk"));
    const bool cleanOnly = appsOnly || pageOnly || walkOnly || app.arguments().contains(QStringLiteral("--clean"));
    // `--dialog` measures only the add dialog rows.
    if (app.arguments().contains(QStringLiteral("--add-dialog-child")))
        return runAddDialog();
    const bool dialogOnly = app.arguments().contains(QStringLiteral("--dialog"));
    const int idleSeconds = qEnvironmentVariableIntValue("TIDVARN_BENCH_IDLE_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("TIDVARN_BENCH_IDLE_SECONDS")
                                : 60;

    // The windows and the idle program go first: writing and removing the
    // big tree leaves the disk busy for a while, which slows every start.
    std::vector<Row> rows;
    if (appsOnly) {
        for (const Row &row : benchApplications())
            rows.push_back(row);
    }
    if (!startUpOnly && !cleanOnly) {
        out << "Opening the add dialog ...\n";
        out.flush();
        for (const Row &row : benchAddDialog())
            rows.push_back(row);
    }
    if (!cleanOnly && !dialogOnly) {
        out << "Starting windows ...\n";
        out.flush();
        for (const Row &row : benchStartUp())
            rows.push_back(row);
        out << "Running commands ...\n";
        out.flush();
        // Only root outside a container may drop the caches; trying tells.
        for (const Row &row : benchCommandStart(dropCaches()))
            rows.push_back(row);
    }
    if (!startUpOnly && !cleanOnly && !dialogOnly) {
        for (const Row &row : benchTicks())
            rows.push_back(row);
        out << "Leaving the program idle for " << idleSeconds << " s ...\n";
        out.flush();
        for (const Row &row : benchIdle(idleSeconds))
            rows.push_back(row);
    }
    if (!startUpOnly && !dialogOnly) {

        // The junk folders of this run are all below the private home and
        // the work folder; the real system folders are never listed.
        QTemporaryDir work;
        const QString cache = QDir::homePath() + QStringLiteral("/.cache");
        QDir().mkpath(cache);
        JunkPaths::setSystemFoldersForTesting(work.filePath(QStringLiteral("crash")),
                                              work.filePath(QStringLiteral("log")));
        PackageCommands::setCacheDirectoriesForTesting(work.filePath(QStringLiteral("apt")),
                                                       work.filePath(QStringLiteral("pacman")));
        PackageCommands::setManagerForTesting(PackageManagerKind::Unknown);

        const QString tree = work.filePath(QStringLiteral("tree"));
        out << "Generating the file tree in " << tree << " ...\n";
        out.flush();
        makeTree(tree);
        // The page goes first: the removals of the tree rows below leave
        // the disk busy for a long while.
        QList<Row> pageRows;
        if (!walkOnly) {
            const QString pageTree = work.filePath(QStringLiteral("page-tree"));
            copyTree(tree, pageTree);
            out << "Scanning and cleaning on the Clean page ...\n";
            out.flush();
            pageRows = benchPageLatency(pageTree, cache);
        }
        if (!pageOnly) {
            const bool cold = dropCaches();
            // A tmpfs of our own where the private mount namespace allows.
            QString tmpfs;
            if (!qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS")) {
                const QString where = work.filePath(QStringLiteral("tmpfs"));
                QDir().mkpath(where);
                if (QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=8g"), QStringLiteral("tmpfs"), where})
                    == 0)
                    tmpfs = where;
            }
            out << "Measuring and removing trees ...\n";
            out.flush();
            const QList<Row> size = benchSize(tree, QStringLiteral("200k files"), cold, 5);
            for (const Row &row : size)
                rows.push_back(row);
            for (const Row &row : benchDeepTree(work.filePath(QStringLiteral("depth"))))
                rows.push_back(row);
            if (!walkOnly)
                rows.push_back(
                    benchRemoval(tree, work.filePath(QStringLiteral("disk")), QStringLiteral("200k files on disk"), 3));
            if (tmpfs.isEmpty())
                rows.push_back(notMeasured(
                    QStringLiteral("clean of 200k files on tmpfs"),
                    QStringLiteral("needs a private mount namespace (root, tests/run-test.sh --mount-ns)")));
            else
                rows.push_back(
                    benchRemoval(tree, tmpfs + QStringLiteral("/trees"), QStringLiteral("200k files on tmpfs"), 3));
            out << "Running the command line ...\n";
            out.flush();
            for (const Row &row : benchCommandLine(tree, work.filePath(QStringLiteral("home")),
                                                   tmpfs.isEmpty() ? QString() : tmpfs + QStringLiteral("/home"), cold))
                rows.push_back(row);
            rows.push_back(benchFlatPreview(work.filePath(QStringLiteral("flat-home")), 200000, 5));
            rows.push_back(benchPreviewMemory(work.filePath(QStringLiteral("wide-home")), 100000));
            // A million files take minutes to write and copy: on request only.
            if (qEnvironmentVariableIntValue("TIDVARN_BENCH_MILLION") > 0) {
                const QString million = work.filePath(QStringLiteral("million"));
                out << "Generating a million files ...\n";
                out.flush();
                makeTree(million, 100);
                for (const Row &row : benchSize(million, QStringLiteral("1M files"), cold, 3))
                    rows.push_back(row);
                rows.push_back(benchFlatPreview(work.filePath(QStringLiteral("flat-home")), 1000000, 3));
                rows.push_back(benchPreviewMemory(work.filePath(QStringLiteral("wide-home")), 1000000));
                // One pair: each copy of a million files to disk takes minutes.
                if (!walkOnly)
                    rows.push_back(benchRemoval(million, work.filePath(QStringLiteral("disk")),
                                                QStringLiteral("1M files on disk"), 1));
                if (!tmpfs.isEmpty())
                    rows.push_back(benchRemoval(million, tmpfs + QStringLiteral("/trees"),
                                                QStringLiteral("1M files on tmpfs"), 3));
                rows.push_back(benchRunOnTmpfs(million, tmpfs.isEmpty() ? QString() : tmpfs + QStringLiteral("/home"),
                                               QStringLiteral("1M files"), 3));
            }
            if (!tmpfs.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), tmpfs});
        }
        for (const Row &row : pageRows)
            rows.push_back(row);
    }

    out << "\n| measurement | Tidvarn | reference | reference's figure | ratio |\n|---|---:|---|---:|---:|\n";
    for (const Row &row : rows) {
        const QString ours = QStringLiteral("%1 %2").arg(QString::number(row.ours, 'f', 2), row.unit);
        const double ratio = row.ratio > 0 ? row.ratio : row.ours / row.reference;
        const QString spread = row.spread.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(row.spread);
        if (row.unit.isEmpty())
            out << "| " << row.name << " | | | | |\n";
        else if (row.reference > 0)
            out << "| " << row.name << " | " << ours << " | " << row.referenceName << " | "
                << QStringLiteral("%1 %2").arg(QString::number(row.reference, 'f', 2), row.unit) << " | "
                << QString::number(ratio, 'f', 2) << spread << " |\n";
        else
            out << "| " << row.name << " | " << ours << " | | | |\n";
    }
    out << "\nTree rows: ours and the reference in turns (a fresh copy before each removal; caches dropped before each "
           "cold run); the median of each and the median of the pairs' ratios (their range in brackets). Start-up: "
           "median of 11, taking turns with the bare windows, after one warm-up each; "
        << "tick: median of 200.\n";
    return 0;
}
