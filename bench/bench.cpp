// Prints one table of timings. Each figure is the median of several warm runs.
#include "core/fileaccess.h"
#include "core/junkcleaner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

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
    double oursMs;
    double referenceMs;
    QString reference;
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
    return {QStringLiteral("totalSize, 200k files / 2k dirs"), oursMs, duMs, QStringLiteral("du -sb")};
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
    return {QStringLiteral("clean of the same tree"), oursMs, rmMs, QStringLiteral("rm -rf")};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir work;
    const QString tree = work.filePath(QStringLiteral("tree"));
    out << "Generating the file tree in " << tree << " ...\n";
    out.flush();
    makeTree(tree);
    FileAccess::totalSize(tree); // warm the cache

    std::vector<Row> rows;
    rows.push_back(benchTotalSize(tree));
    rows.push_back(benchClean(tree, work.path()));

    out << "\n| benchmark | ours (ms) | reference | reference (ms) | ratio |\n|---|---:|---|---:|---:|\n";
    for (const Row &row : rows)
        out << "| " << row.name << " | " << QString::number(row.oursMs, 'f', 1) << " | " << row.reference
            << " | " << QString::number(row.referenceMs, 'f', 1) << " | "
            << QString::number(row.oursMs / row.referenceMs, 'f', 2) << " |\n";
    out << "\nMedian of " << runs << " warm runs each.\n";
    return 0;
}
