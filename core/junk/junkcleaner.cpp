// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/junk/junkcleaner.h"

#include "core/junk/categoryroot.h"
#include "core/junk/filetreewalker.h"
#include "core/junk/junkpaths.h"
#include "core/junk/junkscanner.h"
#include "core/system/logging.h"

#include <QFile>

#include <map>
#include <memory>

// Counts results that were reached but are not gone. An entry left with an obstacle counts, and
// one the clean never reached does not. For example, results {reached, gone}, {reached, not gone}
// and {not reached} give 1.
int JunkCleanReport::leftCount() const
{
    int left = 0;
    for (const JunkCleanResult &result : results)
        left += result.reached && !result.gone ? 1 : 0;
    return left;
}

// Works through the selection in runs of consecutive entries that share a root. The report's
// results are indexed exactly like the selection, so results[i] always describes selection[i].
JunkCleanReport JunkCleaner::clean(const JunkEntryList &selection, const std::atomic_bool *stop)
{
    JunkCleanReport report;
    // Every entry starts with a default result (reached false), and entries after a stop keep it,
    // so the stop needs no extra bookkeeping.
    report.results.resize(selection.size());
    // Each root folder is opened once per clean, so all its entries go from
    // the same folder. A run of entries of one root is removed together, so
    // that helpers can take whole entries.
    std::map<JunkRoot, std::unique_ptr<CategoryRoot>> roots;
    // The stop flag is checked only between runs. An interrupted run reports its unfinished
    // entries through the tallies instead.
    for (int first = 0; first < selection.size();) {
        if (stop && stop->load()) {
            report.stopped = true;
            break;
        }
        // For roots [A, A, B, A] the runs are [0,2), [2,3) and [3,4). The second run of A reuses
        // the CategoryRoot already held in the map.
        const JunkRoot rootKind = selection.at(first).root;
        int end = first;
        while (end < selection.size() && selection.at(end).root == rootKind)
            ++end;
        // operator[] inserts an empty pointer the first time a root appears, and the next line
        // opens the folder only then.
        std::unique_ptr<CategoryRoot> &root = roots[rootKind];
        if (!root)
            root = std::make_unique<CategoryRoot>(rootKind);

        QVector<int> batch;
        QVector<QByteArray> names;
        // The checks run in a fixed order. A wholeRoot entry is never removed whatever else holds,
        // and a refused root, a running browser, a missing folder or a changed folder each keep
        // the entry out of the batch.
        for (int i = first; i < end; ++i) {
            const JunkEntry &entry = selection.at(i);
            JunkCleanResult &result = report.results[i];
            result.reached = true;
            if (entry.wholeRoot) {
                // A wholeRoot entry always carries some reason, UnsafeRoot when it had none, so it
                // is reported as left rather than as removed.
                result.obstacle = entry.obstacle == JunkObstacle::None ? JunkObstacle::UnsafeRoot : entry.obstacle;
            } else if (root->refusal() != JunkObstacle::None) {
                result.obstacle = root->refusal();
            } else if (JunkPaths::browserRunning(entry.root, entry.name)) {
                // Started since the scan: its cache stays.
                result.obstacle = JunkObstacle::BrowserRunning;
            } else if (root->fd() < 0 || (entry.rootDevice == 0 && entry.rootInode == 0)) {
                // Missing now, or at the scan: nothing that was listed is there.
                result.gone = true;
            } else if (!root->matches(entry.rootDevice, entry.rootInode)) {
                qCWarning(lcClean).noquote() << "Not cleaning" << readableName(entry.nativePath)
                                             << "- its folder is not the one that was scanned";
                // The folder's device and inode differ from those recorded at the scan, so its
                // entries may not be the ones that were listed.
                result.obstacle = JunkObstacle::RootChanged;
            } else {
                batch.append(i);
                names.append(entry.name);
            }
        }
        // removeEach is called even when the batch is empty. Its tallies are taken to line up with
        // names, which is why batch keeps the selection index of each name.
        const QVector<FileTreeWalker::Tally> tallies = FileTreeWalker::removeEach(root->fd(), names, stop);
        for (int j = 0; j < batch.size(); ++j) {
            const FileTreeWalker::Tally &tally = tallies.at(j);
            JunkCleanResult &result = report.results[batch.at(j)];
            // This overwrites the reached flag set earlier. A tally that was not reached means the
            // stop cut the walk short.
            result.reached = tally.reached;
            result.gone = tally.gone;
            result.bytesRemoved = tally.bytes;
            result.obstacle = tally.obstacle;
            // addBytes saturates at the largest quint64 instead of wrapping.
            report.bytesRemoved = addBytes(report.bytesRemoved, tally.bytes);
            if (!tally.reached)
                report.stopped = true;
        }
        first = end;
    }
    logResults(selection, report);
    return report;
}

// Each category's entries are appended to listed and its results to report.results in the same
// order. The totals are then summed from the results.
JunkCleanReport JunkCleaner::cleanCategories(const QVector<OptionType> &categories, JunkEntryList *listed,
                                             const std::atomic_bool *stop)
{
    JunkCleanReport report;
    for (OptionType type : categories)
        *listed += JunkScanner::scanAndRemove(type, stop, &report.results);
    // Bytes and the stop flag are derived here because scanAndRemove fills only the per-entry
    // results.
    for (const JunkCleanResult &result : qAsConst(report.results)) {
        report.bytesRemoved = addBytes(report.bytesRemoved, result.bytesRemoved);
        if (!result.reached)
            report.stopped = true;
    }
    logResults(*listed, report);
    return report;
}

// What the clean did with each entry it reached, for QT_LOGGING_RULES="tidvarn.clean.debug=true".
void JunkCleaner::logResults(const JunkEntryList &selection, const JunkCleanReport &report)
{
    // Returns before any path is made readable, so a clean with debug logging off costs nothing
    // here.
    if (!lcClean().isDebugEnabled())
        return;
    for (int i = 0; i < selection.size(); ++i) {
        const JunkCleanResult &result = report.results.at(i);
        const QString path = readableName(selection.at(i).nativePath);
        // Three cases are logged: never reached, wholly removed (gone with no obstacle; an entry
        // that was already missing logs as removed with 0 bytes), or left with its reason and the
        // bytes that did go.
        if (!result.reached)
            qCDebug(lcClean).noquote() << "Not reached (stopped):" << path;
        else if (result.gone && result.obstacle == JunkObstacle::None)
            qCDebug(lcClean).noquote() << "Removed" << path << "-" << result.bytesRemoved << "bytes";
        else
            qCDebug(lcClean).noquote() << "Left" << path << "-" << JunkEntry::obstacleText(result.obstacle) << "-"
                                       << result.bytesRemoved << "bytes of it removed";
    }
}
