/*
 * Removes a scanned selection one entry at a time and returns one JunkCleanResult per entry, at
 * the same index. Each JunkRoot's folder is opened as a CategoryRoot for its first entry and
 * reused for the rest, so all entries of a root are removed from the same open folder. Each entry
 * is checked in this order: a refused root records the refusal; a root missing now or at the scan
 * counts as gone; a folder other than the scanned one is RootChanged. Only after these checks does
 * FileTreeWalker::remove delete the entry.
 */
#include "core/junkcleaner.h"

#include "core/categoryroot.h"
#include "core/filetreewalker.h"
#include "core/junkpaths.h"

#include <QDebug>
#include <QFile>

#include <map>
#include <memory>

int JunkCleanReport::leftCount() const
{
    int left = 0;
    // Unreached entries never count as left. For example, results with (reached, gone) of (yes,
    // yes), (yes, no) and (no, no) give 1.
    for (const JunkCleanResult &result : results)
        left += result.reached && !result.gone ? 1 : 0;
    return left;
}

JunkCleanReport JunkCleaner::clean(const JunkEntryList &selection, const std::atomic_bool *stop)
{
    JunkCleanReport report;
    report.results.resize(selection.size());
    // Each root folder is opened once per clean, so all its entries go from
    // the same folder.
    std::map<JunkRoot, std::unique_ptr<CategoryRoot>> roots;
    for (int i = 0; i < selection.size(); ++i) {
        // The flag is checked before each entry, so the entry in hand is finished and every later
        // result keeps reached false.
        if (stop && stop->load()) {
            report.stopped = true;
            break;
        }
        const JunkEntry &entry = selection.at(i);
        JunkCleanResult &result = report.results[i];
        result.reached = true;
        std::unique_ptr<CategoryRoot> &root = roots[entry.root];
        if (!root)
            root = std::make_unique<CategoryRoot>(entry.root);
        if (root->refusal() != JunkObstacle::None) {
            result.obstacle = root->refusal();
            continue;
        }
        if (root->fd() < 0 || (entry.rootDevice == 0 && entry.rootInode == 0)) {
            // Missing now, or at the scan: nothing that was listed is there.
            result.gone = true;
            continue;
        }
        if (!root->matches(entry.rootDevice, entry.rootInode)) {
            qWarning().noquote() << "Not cleaning" << entry.path() << "- its folder is not the one that was scanned";
            result.obstacle = JunkObstacle::RootChanged;
            continue;
        }
        const FileTreeWalker::Tally tally = FileTreeWalker::remove(root->fd(), entry.name);
        result.gone = tally.gone;
        result.bytesRemoved = tally.bytes;
        result.obstacle = tally.obstacle;
        report.bytesRemoved += tally.bytes;
    }
    return report;
}
