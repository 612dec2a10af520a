// SPDX-License-Identifier: GPL-3.0-or-later
// The Clean page end to end on a fixture home: real clicks on its buttons,
// boxes and tree, its state machine, the result tree's arithmetic, and the
// recorded figures against the bytes really gone.
#include "app/appcore/cleanstatistics.h"
#include "core/system/sizeformat.h"
#include "pages/clean/cleanpage.h"
#include "widgets/resourceloader.h"

#include <DApplication>
#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#include "junkfixture.h"
#include "testfiles.h"
#include "testprocess.h"

using namespace std::chrono_literals;

namespace {

// Drives the Clean page end to end. initTestCase points the junk folders at a test folder:
// m_system is the folder useTestJunkFolders returns, and the home folder holds the rest. Before
// each test, init wipes both folders and the stored settings.ini, then builds and shows a fresh
// page; cleanup deletes that page. Tests act through real mouse and key events on widgets found by
// object name. They wait on CleanPage::state() moving from Ready through Scanning and Scanned to
// Cleaning and Cleaned. The tree's sizes and the labels are compared with allocated sizes measured
// on disk. Some tests emit optionScanResult themselves, feeding sizes no disk can hold or results
// stamped with another scan's version. The recorded figures are read back from settings.ini.
const QString testRoot = qEnvironmentVariable("TIDVARN_TEST_ROOT");
// Upper bound in milliseconds for every wait on a scan or a clean to finish.
constexpr int jobTimeoutMs = 30000;

// Opens settings.ini anew on each call, so it reads what was written to disk. A missing key gives
// 0.
quint64 storedSize(const char *key)
{
    QSettings stored(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/settings.ini",
                     QSettings::IniFormat);
    return stored.value(key).toULongLong();
}

} // namespace

// Each private slot is one case on a fresh page. m_page is recreated by init and deleted by
// cleanup; tests that delete it themselves set it to null first.
class TestCleanPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialFace();
    void fullScanAndCleanOfEveryCategory();
    void treeArithmeticThroughClicks();
    void overviewBoxesFollowTheTree();
    void unremovableEntriesStandApart();
    void namesShowAsTheyAre();
    void rowsShowTheirFullPathAsToolTip();
    void spaceTicksTheCurrentTreeRow();
    void trashOnlyScan();
    void trashStaysOneRowWhenPartOfItStays();
    void sizesAbove4GiBDoNotWrap();
    void staleVersionResultsAreDropped();
    void refusedTrashShowsItsReason();
    void browserRowsNameTheBrowserAndKeepARunningOne();
    void stoppedScanResultsAreDropped();
    void secondScanDropsTheFirstScansResults();
    void stoppedCleanShowsAndRecordsWhatItFreed();
    void lateReportOfAStoppedCleanCountsOnlyForItself();
    void cleanFromTheFilterPage();
    void leftEntriesAreReported();
    void arrowShowsOnlyItsCategory();
    void emptySelectionCleansZero();
    void failedRecordIsShownUnderTheReport();
    void destroyingThePageDuringJobsIsSafe();

private:
    // A missing object name ends the whole run with qFatal instead of letting the test dereference
    // null.
    template <typename T> T *find(const char *name) const
    {
        T *widget = m_page->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QPushButton *mainButton() const;
    // The result tree lives on the second page of "stackedWidget". It has one top-level row per
    // scanned category, in the order cache, log, browser, trash, and one child row per entry.
    QTreeWidget *tree() const { return find<QTreeWidget>("resultTreeWidget"); }
    void createPage();
    // The four flags match the overview check boxes in the order cache, log, browser, trash.
    void chooseCategories(bool cache, bool log, bool browser, bool trash);
    void scan();
    void clickCheckBox(QTreeWidgetItem *item);
    void makeFolders(int folders, int files);
    // The junk folders only: the settings file grows when a clean is recorded.
    quint64 bytesNow() const
    {
        // Sums allocated bytes, the same measure the page's sizes are compared against through
        // allocated(), not file lengths.
        return allocatedOnDisk(m_home + "/.cache") + allocatedOnDisk(m_home + "/.local") + allocatedOnDisk(m_system);
    }
    // Column 1 of a category row holds that category's selected size as formatted text.
    QString selectedSizeText(int category) const { return tree()->topLevelItem(category)->text(1); }
    QString toolTipShownFor(QTreeWidgetItem *item);
    // Builds entries in the shape the scan sends, for direct emission through optionScanResult.
    JunkEntryList fakeEntries(OptionType type, const QList<quint64> &sizes) const;

    // Owned by the test, with no parent; deleted in cleanup or by the test itself.
    CleanPage *m_page = nullptr;
    QString m_home;
    // Root for the system-side junk (apt, crash and log folders). init empties it with the home
    // folder.
    QString m_system;
};

void TestCleanPage::initTestCase()
{
    // Runs once. Each test's init then only empties these two folders.
    m_system = useTestJunkFolders(testRoot);
    m_home = QDir::homePath();
}

void TestCleanPage::init()
{
    // Both folders and the stored statistics are removed before the page is built, so each test
    // starts with no junk and nothing recorded on disk.
    QDir(m_home).removeRecursively();
    QDir(m_system).removeRecursively();
    QDir().mkpath(m_home);
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/settings.ini");
    // The page is created last, after the folders and settings are reset.
    createPage();
}

void TestCleanPage::createPage()
{
    m_page = new CleanPage;
    // The busy view's pauses are for people; tests that need one set it.
    m_page->session()->setPauses(0ms, 0ms);
    m_page->resize(780, 660);
    // Waiting for the window to be exposed lets the mouse clicks that follow reach mapped widgets.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestCleanPage::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

QPushButton *TestCleanPage::mainButton() const
{
    // Its object name changes with the page's face; it is always the button
    // right of the stop button.
    for (QPushButton *button : m_page->findChildren<QPushButton *>()) {
        // The first button with either name is returned. qFatal ends the run if neither exists.
        if (button->objectName() == QLatin1String("scanAction")
            || (button->objectName() == QLatin1String("cleanAction")))
            return button;
    }
    qFatal("no main button");
}

void TestCleanPage::chooseCategories(bool cache, bool log, bool browser, bool trash)
{
    // Object names of the overview boxes, in the cache, log, browser, trash order of the flags.
    const char *names[] = {"cb_cache", "cb_cache_3", "b_cb", "cb_cache_2"};
    const bool wanted[] = {cache, log, browser, trash};
    for (int i = 0; i < 4; ++i) {
        QCheckBox *box = find<QCheckBox>(names[i]);
        // Clicks only when the state differs, so each box is toggled at most once. The click lands
        // 10 pixels from the left edge, on the box itself.
        if (box->isChecked() != wanted[i])
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
        // Checks that the click really changed the box.
        QCOMPARE(box->isChecked(), wanted[i]);
    }
}

void TestCleanPage::scan()
{
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    // The state is checked right after the click: scanning starts while the click is handled,
    // before any event loop runs.
    QCOMPARE(m_page->state(), int(CleanPage::Scanning));
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Scanned), jobTimeoutMs);
}

// Clicks an item's check box in the result tree, where a user would.
void TestCleanPage::clickCheckBox(QTreeWidgetItem *item)
{
    // The tree is only on screen on the stacked widget's second page, which an arrow button opens.
    QVERIFY(find<QStackedWidget>("stackedWidget")->currentIndex() == 1);
    tree()->scrollToItem(item);
    // Builds the style option the item view would use, so the style itself reports where the check
    // indicator sits for this row, whatever the style.
    QStyleOptionViewItem option;
    option.initFrom(tree()->viewport());
    option.rect = tree()->visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree());
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, box.center());
}

void TestCleanPage::makeFolders(int folders, int files)
{
    // Creates folders d0 to d(n-1) under .cache, each with files of 10 bytes. For example, 20
    // folders of 1000 files give 20000 files, enough that a clean can be stopped partway.
    for (int i = 0; i < folders; ++i)
        for (int j = 0; j < files; ++j)
            writeFile(m_home + QStringLiteral("/.cache/d%1/f%2").arg(i).arg(j), QByteArray(10, 'x'));
}

// The page's state before any scan: cache and log ticked, browser and trash not, and the
// per-category descriptions and arrows hidden.
void TestCleanPage::initialFace()
{
    QVERIFY(find<QCheckBox>("cb_cache")->isChecked());
    QVERIFY(find<QCheckBox>("cb_cache_3")->isChecked());
    QVERIFY(!find<QCheckBox>("b_cb")->isChecked());
    QVERIFY(!find<QCheckBox>("cb_cache_2")->isChecked());
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("常清理,让电脑更顺畅"));
    QVERIFY(!find<QLabel>("SubTitle")->isVisible());
    QVERIFY(!find<QLabel>("Icon")->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(mainButton()->text(), QStringLiteral("开始扫描"));
    QVERIFY(!find<QPushButton>("cancelAction")->isVisible());
    for (const char *name : {"c_desc", "l_desc", "b_desc", "rb_desc", "c_arrow", "l_arrow", "b_arrow", "rb_arrow"})
        QVERIFY2(!find<QWidget>(name)->isVisible(), name);
    QCOMPARE(m_page->state(), int(CleanPage::Ready));
}

void TestCleanPage::fullScanAndCleanOfEveryCategory()
{
    // One or more files for each category, plus two that must survive: a dot file directly in
    // .cache and a document.
    writeFile(m_system + "/apt/pkg_1.0.deb", QByteArray(1000, 'p'));
    writeFile(m_home + "/.cache/thumbnails/a.png", QByteArray(2000, 't'));
    writeFile(m_home + "/.cache/.hidden", QByteArray(50, 'h'));
    writeFile(m_home + "/.cache/uosbrowser/Cache/data", QByteArray(300, 'w'));
    writeFile(m_system + "/crash/app.crash", QByteArray(400, 'c'));
    writeFile(m_system + "/log/syslog", QByteArray(500, 'l'));
    writeFile(m_home + "/.local/share/Trash/files/old.txt", QByteArray(600, 'o'));
    writeFile(m_home + "/.local/share/Trash/info/old.txt.trashinfo", QByteArray(60, 'i'));
    writeFile(m_home + "/Documents/precious.txt", "keep me");

    chooseCategories(true, true, true, true);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    // While scanning, the main button is disabled with its busy text and the stop button shows.
    QCOMPARE(mainButton()->text(), QStringLiteral("扫描中..."));
    QVERIFY(!mainButton()->isEnabled());
    QCOMPARE(find<QPushButton>("cancelAction")->text(), QStringLiteral("停止"));
    QVERIFY(find<QWidget>("loadingWidget")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Scanned), jobTimeoutMs);

    QCOMPARE(tree()->topLevelItemCount(), 4);
    const QStringList labels{"应用缓存", "日志文件", "浏览器缓存", "回收站"};
    // Each category's expected size is the sum of allocated sizes of its files. The trash counts
    // both its files and info parts; the dot file in .cache counts nowhere.
    const QList<quint64> sizes{allocated(m_system + "/apt/pkg_1.0.deb")
                                   + allocated(m_home + "/.cache/thumbnails/a.png"),
                               allocated(m_system + "/crash/app.crash") + allocated(m_system + "/log/syslog"),
                               allocated(m_home + "/.cache/uosbrowser/Cache/data"),
                               allocated(m_home + "/.local/share/Trash/files/old.txt")
                                   + allocated(m_home + "/.local/share/Trash/info/old.txt.trashinfo")};
    const quint64 removed = sizes[0] + sizes[1] + sizes[2] + sizes[3];
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(tree()->topLevelItem(i)->text(0), labels[i]);
        QCOMPARE(tree()->topLevelItem(i)->text(1), SizeFormat::formatSize(sizes[i]));
    }
    QCOMPARE(tree()->topLevelItem(0)->childCount(), 2); // the package and thumbnails, not the browser
    const QString total = SizeFormat::formatSize(removed);
    // Everything scanned starts ticked, so the scanned and selected totals are the same figure.
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("扫描出%1垃圾").arg(total));
    QCOMPARE(find<QLabel>("SubTitle")->text(), QStringLiteral("己选择%1垃圾").arg(total));
    QCOMPARE(mainButton()->text(), QStringLiteral("开始清理"));

    const quint64 before = bytesNow();
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    // Cleaning also starts within the click. The button then carries the name cleanAction.
    QCOMPARE(m_page->state(), int(CleanPage::Cleaning));
    QCOMPARE(mainButton()->objectName(), QStringLiteral("cleanAction"));
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);

    // What was removed, the trash included, is what is shown and recorded.
    QCOMPARE(before - bytesNow(), removed);
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("成功清理了%1垃圾").arg(SizeFormat::formatSize(removed)));
    QCOMPARE(find<QLabel>("SubTitle")->text(), QStringLiteral("请保持清理的好习惯"));
    QVERIFY(!find<QLabel>("lblCleanReport")->isVisible());
    QCOMPARE(mainButton()->text(), QStringLiteral("重新扫描"));
    QVERIFY(find<QLabel>("c_desc")->text().contains(QStringLiteral("清理完成")));
    QVERIFY(!QFileInfo::exists(m_home + "/.cache/thumbnails"));
    QVERIFY(!QFileInfo::exists(m_home + "/.cache/uosbrowser"));
    QVERIFY(!QFileInfo::exists(m_system + "/apt/pkg_1.0.deb"));
    QVERIFY(!QFileInfo::exists(m_home + "/.local/share/Trash/files"));
    // The dot file directly in .cache was neither listed nor removed.
    QVERIFY(QFileInfo::exists(m_home + "/.cache/.hidden"));
    QVERIFY(QFileInfo::exists(m_home + "/Documents/precious.txt"));

    // The first clean on an empty settings file makes the last size and the running total equal.
    QCOMPARE(storedSize("LastCleanSize"), removed);
    QCOMPARE(storedSize("TotalCleanSize"), removed);
    QSettings stored(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/settings.ini",
                     QSettings::IniFormat);
    // LastCleanTime is stored in seconds since the epoch and must lie within a minute of now.
    QVERIFY(qAbs(stored.value("LastCleanTime").toLongLong() - QDateTime::currentSecsSinceEpoch()) < 60);
}

void TestCleanPage::treeArithmeticThroughClicks()
{
    writeFile(m_home + "/.cache/a/data", QByteArray(100, 'a'));
    writeFile(m_home + "/.cache/b/data", QByteArray(5000, 'b'));
    const quint64 sizeA = allocated(m_home + "/.cache/a/data");
    const quint64 sizeB = allocated(m_home + "/.cache/b/data");
    chooseCategories(true, false, false, false);
    scan();
    // The arrow opens the tree page; clickCheckBox needs it.
    QTest::mouseClick(find<QPushButton>("c_arrow"), Qt::LeftButton);

    QTreeWidgetItem *cache = tree()->topLevelItem(0);
    QCOMPARE(cache->childCount(), 2);
    // Clicking a ticked category row unticks every child, and its selected size drops to 0 Byte.
    clickCheckBox(cache);
    QCOMPARE(cache->checkState(0), Qt::Unchecked);
    QCOMPARE(cache->child(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(cache->child(1)->checkState(0), Qt::Unchecked);
    QCOMPARE(selectedSizeText(0), QStringLiteral("0 Byte"));
    QCOMPARE(find<QLabel>("c_desc")->text(), QStringLiteral("0 Byte"));

    // Child order is not fixed, so the rows are picked by name.
    QTreeWidgetItem *b = cache->child(0)->text(0) == QLatin1String("b") ? cache->child(0) : cache->child(1);
    QTreeWidgetItem *a = b == cache->child(0) ? cache->child(1) : cache->child(0);
    clickCheckBox(b);
    QCOMPARE(b->checkState(0), Qt::Checked);
    // One of two children ticked makes the parent partially checked, with only that child's size
    // selected.
    QCOMPARE(cache->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(selectedSizeText(0), SizeFormat::formatSize(sizeB));
    QCOMPARE(find<QLabel>("SubTitle")->text(), QStringLiteral("己选择%1垃圾").arg(SizeFormat::formatSize(sizeB)));
    // optionTitle carries the selected size as rich text wrapped in a colour font tag.
    QCOMPARE(find<QLabel>("optionTitle")->text(),
             QStringLiteral("<font style=color:#FF6967;>%1</font>").arg(SizeFormat::formatSize(sizeB)));

    clickCheckBox(a);
    QCOMPARE(cache->checkState(0), Qt::Checked);
    QCOMPARE(selectedSizeText(0), SizeFormat::formatSize(sizeA + sizeB));

    // Only the ticked folder goes.
    clickCheckBox(a);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QVERIFY(QFileInfo::exists(m_home + "/.cache/a/data"));
    QVERIFY(!QFileInfo::exists(m_home + "/.cache/b"));
    QCOMPARE(storedSize("LastCleanSize"), sizeB);
}

void TestCleanPage::overviewBoxesFollowTheTree()
{
    // Here the cache entries are plain files directly in .cache, each its own row.
    writeFile(m_home + "/.cache/a", QByteArray(100, 'a'));
    writeFile(m_home + "/.cache/b", QByteArray(5000, 'b'));
    writeFile(m_system + "/log/syslog", QByteArray(9000, 'l'));
    const quint64 sizeA = allocated(m_home + "/.cache/a");
    const quint64 sizeB = allocated(m_home + "/.cache/b");
    const quint64 sizeLog = allocated(m_system + "/log/syslog");
    chooseCategories(true, true, false, false);
    scan();
    auto *cacheBox = find<QCheckBox>("cb_cache");
    auto *logBox = find<QCheckBox>("cb_cache_3");
    QTreeWidgetItem *cache = tree()->topLevelItem(0);
    // A category that was not scanned has nothing to choose, so its box is disabled.
    QVERIFY(!find<QCheckBox>("b_cb")->isEnabled()); // not scanned: nothing to choose

    // Unticking an overview box unticks the category row and all of its children in the tree.
    QTest::mouseClick(cacheBox, Qt::LeftButton, {}, QPoint(10, cacheBox->height() / 2));
    QCOMPARE(cache->checkState(0), Qt::Unchecked);
    QCOMPARE(cache->child(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(cache->child(1)->checkState(0), Qt::Unchecked);
    QCOMPARE(find<QLabel>("c_desc")->text(), QStringLiteral("0 Byte"));
    QCOMPARE(find<QLabel>("SubTitle")->text(), QStringLiteral("己选择%1垃圾").arg(SizeFormat::formatSize(sizeLog)));

    QTest::mouseClick(cacheBox, Qt::LeftButton, {}, QPoint(10, cacheBox->height() / 2));
    QCOMPARE(cache->checkState(0), Qt::Checked);
    QCOMPARE(find<QLabel>("SubTitle")->text(),
             QStringLiteral("己选择%1垃圾").arg(SizeFormat::formatSize(sizeA + sizeB + sizeLog)));

    // A row unticked in the tree shows as a partial tick on the overview.
    QTest::mouseClick(find<QPushButton>("c_arrow"), Qt::LeftButton);
    QTreeWidgetItem *b = cache->child(0)->text(0) == QLatin1String("b") ? cache->child(0) : cache->child(1);
    clickCheckBox(b);
    // One child unticked in the tree shows as a partial tick on the overview box, and the
    // description shows the remaining size.
    QCOMPARE(cacheBox->checkState(), Qt::PartiallyChecked);
    QCOMPARE(find<QLabel>("c_desc")->text(), SizeFormat::formatSize(sizeA));
    // The back button returns to the overview page.
    QTest::mouseClick(find<QPushButton>("back"), Qt::LeftButton);

    QTest::mouseClick(logBox, Qt::LeftButton, {}, QPoint(10, logBox->height() / 2));
    QCOMPARE(tree()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    QCOMPARE(find<QLabel>("SubTitle")->text(), QStringLiteral("己选择%1垃圾").arg(SizeFormat::formatSize(sizeA)));

    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QVERIFY(!QFileInfo::exists(m_home + "/.cache/a"));
    QVERIFY(QFileInfo::exists(m_home + "/.cache/b"));
    QVERIFY(QFileInfo::exists(m_system + "/log/syslog"));
    QCOMPARE(storedSize("LastCleanSize"), sizeA);
    // Unticked categories are not reported as cleaned.
    QCOMPARE(find<QLabel>("l_desc")->text(), QStringLiteral("0 Byte"));
    // After the clean, the browser box is enabled again, ready for the next scan.
    QVERIFY(find<QCheckBox>("b_cb")->isEnabled());

    // The boxes are the user's choice again: what the tree unticked does
    // not change which categories the next scan lists.
    QCOMPARE(cacheBox->checkState(), Qt::Checked);
    QCOMPARE(logBox->checkState(), Qt::Checked);
    QCOMPARE(find<QCheckBox>("b_cb")->checkState(), Qt::Unchecked);
    scan();
    // The next scan lists the two ticked categories, the log category among them, even though the
    // log row had been unticked in the tree.
    QCOMPARE(tree()->topLevelItemCount(), 2);
    QCOMPARE(tree()->topLevelItem(1)->text(0), QStringLiteral("日志文件"));
}

void TestCleanPage::unremovableEntriesStandApart()
{
    // Mounting needs root in a private mount namespace, which TIDVARN_MOUNT_NS marks.
    if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
        QSKIP("needs a private mount namespace: run as root through tests/run-test.sh --mount-ns");
    writeFile(m_home + "/.cache/a", QByteArray(100, 'a'));
    QVERIFY(QDir().mkpath(m_home + "/.cache/mounted"));
    // mounts is held to the end of the test, across the scan and the clean.
    MountGuard mounts;
    QVERIFY(mounts.mount({"-t", "tmpfs", "tmpfs"}, m_home + "/.cache/mounted"));
    writeFile(m_home + "/.cache/mounted/other", QByteArray(1000, 'o'));
    chooseCategories(true, false, false, false);
    scan();

    QTreeWidgetItem *cache = tree()->topLevelItem(0);
    QCOMPARE(cache->childCount(), 2);
    QTreeWidgetItem *mounted = cache->child(0)->text(0) == QLatin1String("mounted") ? cache->child(0) : cache->child(1);
    // A mount point under .cache becomes a disabled, unticked row with its reason in the size
    // column.
    QVERIFY(!(mounted->flags() & Qt::ItemIsEnabled));
    QCOMPARE(mounted->checkState(0), Qt::Unchecked);
    QCOMPARE(mounted->text(1), QStringLiteral("其他文件系统挂载于此"));
    // The disabled row does not count against its parent, which stays fully checked.
    QCOMPARE(cache->checkState(0), Qt::Checked);
    const quint64 sizeA = allocated(m_home + "/.cache/a");
    // The total leaves the mounted file out and counts only "a".
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("扫描出%1垃圾").arg(SizeFormat::formatSize(sizeA)));

    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    // The file on the mounted file system is untouched by the clean.
    QCOMPARE(readAll(m_home + "/.cache/mounted/other"), QByteArray(1000, 'o'));
    QCOMPARE(storedSize("LastCleanSize"), sizeA);
    // Part of the category stays: not "清理完成".
    QCOMPARE(find<QLabel>("c_desc")->text(), QStringLiteral("%1（部分保留）").arg(SizeFormat::formatSize(sizeA)));
}

void TestCleanPage::namesShowAsTheyAre()
{
    QVERIFY(QDir().mkpath(m_home + "/.cache"));
    // The raw byte goes into the name as bytes, which a QString path could not carry, so the file
    // is made with open() and write().
    const QByteArray odd = QFile::encodeName(m_home + "/.cache/") + "odd-\xff-name";
    const int fd = open(odd.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "12345", 5), ssize_t(5));
    close(fd);
    // A name that looks like markup must show literally, not be rendered.
    writeFile(m_home + "/.cache/<b>bold&amp;", QByteArray(7, 'h'));
    // Measured before the scan. The clean leaves .cache empty, so the whole measure must be
    // recorded.
    const quint64 expected = allocatedOnDisk(m_home + "/.cache");
    chooseCategories(true, false, false, false);
    scan();
    QStringList shown;
    for (int i = 0; i < tree()->topLevelItem(0)->childCount(); ++i)
        shown << tree()->topLevelItem(0)->child(i)->text(0);
    // Row order is not fixed, so the names are sorted before comparing. The raw byte shows as
    // U+FFFD.
    shown.sort();
    QCOMPARE(shown, (QStringList{QStringLiteral("<b>bold&amp;"), QStringLiteral("odd-\uFFFD-name")}));
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QVERIFY(QDir(m_home + "/.cache").isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(storedSize("LastCleanSize"), expected);
}

// Hovers over the row's name and reads the tool tip as the user sees it.
QString TestCleanPage::toolTipShownFor(QTreeWidgetItem *item)
{
    tree()->scrollToItem(item);
    // Aims at the middle of column 0 in the row's rectangle, where the name is drawn.
    const QPoint at(tree()->columnViewportPosition(0) + tree()->columnWidth(0) / 2,
                    tree()->visualItemRect(item).center().y());
    QHelpEvent hover(QEvent::ToolTip, at, tree()->viewport()->mapToGlobal(at));
    // Sending the help event makes the view show its tool tip; QToolTip::text() then returns what
    // is on screen.
    QApplication::sendEvent(tree()->viewport(), &hover);
    const QString tip = QToolTip::text();
    // A rich-text tip is turned into plain text, so markup-like names compare as the user reads
    // them.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

void TestCleanPage::rowsShowTheirFullPathAsToolTip()
{
    // The long name is elided in the row. Its tool tip must still carry the full path.
    const QString longName = QStringLiteral("a-folder-whose-name-goes-on-") + QString(120, QLatin1Char('x')) + "-end";
    writeFile(m_home + "/.cache/" + longName + "/data", "d");
    writeFile(m_home + "/.cache/<b>bold&amp;", "b");
    writeFile(m_home + "/.local/share/Trash/files/x", "x");
    writeFile(m_home + "/.local/share/Trash/info/x.trashinfo", "i");
    chooseCategories(true, false, false, true);
    scan();
    QTest::mouseClick(find<QPushButton>("c_arrow"), Qt::LeftButton);

    QTreeWidgetItem *cache = tree()->topLevelItem(0);
    QCOMPARE(cache->childCount(), 2);
    for (int i = 0; i < cache->childCount(); ++i) {
        QTreeWidgetItem *row = cache->child(i);
        QCOMPARE(toolTipShownFor(row), m_home + "/.cache/" + row->text(0));
    }
    // The tool tip has what an elided name leaves out.
    QCOMPARE(tree()->textElideMode(), Qt::ElideMiddle);
    const QString trashRoot = m_home + "/.local/share/Trash/";
    // The trash row's tip lists both of its folders, files and info, on two lines.
    QCOMPARE(toolTipShownFor(tree()->topLevelItem(1)->child(0)), trashRoot + "files\n" + trashRoot + "info");
}

void TestCleanPage::spaceTicksTheCurrentTreeRow()
{
    writeFile(m_home + "/.cache/a/data", QByteArray(100, 'a'));
    writeFile(m_home + "/.cache/b/data", QByteArray(5000, 'b'));
    const quint64 sizeA = allocated(m_home + "/.cache/a/data");
    const quint64 sizeB = allocated(m_home + "/.cache/b/data");
    chooseCategories(true, false, false, false);
    scan();
    QTest::mouseClick(find<QPushButton>("c_arrow"), Qt::LeftButton);
    // The window is activated before focus is set; the hasFocus check below depends on it.
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page));
    tree()->setFocus(Qt::TabFocusReason);
    QVERIFY(tree()->hasFocus());

    QTreeWidgetItem *cache = tree()->topLevelItem(0);
    // Home moves to the first row, the cache category, and Down moves to its first child.
    QTest::keyClick(tree(), Qt::Key_Home);
    QCOMPARE(tree()->currentItem(), cache);
    QTest::keyClick(tree(), Qt::Key_Down);
    QTreeWidgetItem *first = tree()->currentItem();
    QCOMPARE(first->parent(), cache);
    // Space toggles the current row's check box, just as a click does.
    QTest::keyClick(tree(), Qt::Key_Space);
    QCOMPARE(first->checkState(0), Qt::Unchecked);
    QCOMPARE(cache->checkState(0), Qt::PartiallyChecked);
    // The selected size left is the other child's. For example, unticking "a" leaves sizeB.
    QCOMPARE(selectedSizeText(0), SizeFormat::formatSize(first->text(0) == QLatin1String("a") ? sizeB : sizeA));

    QTest::keyClick(tree(), Qt::Key_Up);
    // Space on a partially checked category ticks it and all of its children again.
    QTest::keyClick(tree(), Qt::Key_Space);
    QCOMPARE(cache->checkState(0), Qt::Checked);
    QCOMPARE(first->checkState(0), Qt::Checked);
    QCOMPARE(selectedSizeText(0), SizeFormat::formatSize(sizeA + sizeB));
}

void TestCleanPage::trashOnlyScan()
{
    writeFile(m_home + "/.local/share/Trash/files/x", QByteArray(700, 'x'));
    chooseCategories(false, false, false, true);
    scan();
    QCOMPARE(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *trash = tree()->topLevelItem(0);
    QCOMPARE(trash->text(0), QStringLiteral("回收站"));
    // The trash category has a single child row with the same name as the category.
    QCOMPARE(trash->childCount(), 1);
    QCOMPARE(trash->child(0)->text(0), QStringLiteral("回收站"));
    // With no info part, the row's size is that of the one file.
    const QString size = SizeFormat::formatSize(allocated(m_home + "/.local/share/Trash/files/x"));
    QCOMPARE(trash->child(0)->text(1), size);
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("扫描出%1垃圾").arg(size));
    QCOMPARE(find<QLabel>("SubTitle")->text(), QStringLiteral("己选择%1垃圾").arg(size));
}

// The trash is one row even when only its "files" can go: the row is
// ticked, says that part stays and why, and the clean takes "files" only.
void TestCleanPage::trashStaysOneRowWhenPartOfItStays()
{
    if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
        QSKIP("needs a private mount namespace: run as root through tests/run-test.sh --mount-ns");
    const QString trashRoot = m_home + "/.local/share/Trash/";
    writeFile(trashRoot + "files/x", QByteArray(700, 'x'));
    QVERIFY(QDir().mkpath(trashRoot + "info"));
    MountGuard mounts;
    // Only info sits on another file system here; files stays removable.
    QVERIFY(mounts.mount({"-t", "tmpfs", "tmpfs"}, trashRoot + "info"));
    writeFile(trashRoot + "info/x.trashinfo", QByteArray(60, 'i'));
    const quint64 sizeX = allocated(trashRoot + "files/x");
    chooseCategories(false, false, false, true);
    scan();

    QTreeWidgetItem *trash = tree()->topLevelItem(0);
    QCOMPARE(trash->childCount(), 1);
    QTreeWidgetItem *row = trash->child(0);
    QCOMPARE(row->text(0), QStringLiteral("回收站"));
    // The row shows the removable part's size with a suffix saying part stays. Its tool tip starts
    // with the mount reason.
    QCOMPARE(row->text(1), QStringLiteral("%1（部分保留）").arg(SizeFormat::formatSize(sizeX)));
    QVERIFY2(row->toolTip(1).startsWith(QStringLiteral("其他文件系统挂载于此")), qPrintable(row->toolTip(1)));
    // Partly removable, the row stays ticked and its removable size is selected.
    QCOMPARE(row->checkState(0), Qt::Checked);
    QCOMPARE(find<QLabel>("SubTitle")->text(), QStringLiteral("己选择%1垃圾").arg(SizeFormat::formatSize(sizeX)));

    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QVERIFY(!QFileInfo::exists(trashRoot + "files"));
    QCOMPARE(readAll(trashRoot + "info/x.trashinfo"), QByteArray(60, 'i'));
    QCOMPARE(storedSize("LastCleanSize"), sizeX);
    QCOMPARE(trash->childCount(), 1);
    // After the clean, the row remains, with a size of 0.
    QCOMPARE(trash->child(0)->text(1), SizeFormat::formatSize(0));
    QCOMPARE(find<QLabel>("rb_desc")->text(), QStringLiteral("%1（部分保留）").arg(SizeFormat::formatSize(sizeX)));
}

// A scan result as the scan job sends it, for sizes no fixture can take on
// disk. The first scan of a new page has version 1.
JunkEntryList TestCleanPage::fakeEntries(OptionType type, const QList<quint64> &sizes) const
{
    JunkEntryList entries;
    for (int i = 0; i < sizes.size(); ++i) {
        JunkEntry entry;
        entry.category = type;
        entry.name = "fake-" + QByteArray::number(i);
        // The paths point to nothing on disk, so no clean can remove anything for these entries.
        entry.nativePath = "/nonexistent/" + entry.name;
        entry.size = sizes.at(i);
        entries.append(entry);
    }
    return entries;
}

void TestCleanPage::sizesAbove4GiBDoNotWrap()
{
    // The largest quint64, used to check that sums saturate instead of wrapping.
    const quint64 most = std::numeric_limits<quint64>::max();
    // With no category ticked, the real scan lists nothing of its own; only the emitted results
    // fill the tree.
    chooseCategories(false, false, false, false);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QCOMPARE(m_page->state(), int(CleanPage::Scanning));
    // Two entries of 3 GiB each make the log category 6 GiB, shown as "6.0 GB".
    emit m_page->optionScanResult(1, OptionLog, fakeEntries(OptionLog, {quint64(3) << 30, quint64(3) << 30}));
    // (max-5) + 2^40 + 10 would pass 2^64, so the browser category's sum stays at max.
    emit m_page->optionScanResult(1, OptionBrowser, fakeEntries(OptionBrowser, {most - 5, quint64(1) << 40, 10}));
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Scanned), jobTimeoutMs);

    QCOMPARE(tree()->topLevelItemCount(), 2);
    QCOMPARE(selectedSizeText(0), QStringLiteral("6.0 GB"));
    QCOMPARE(tree()->topLevelItem(0)->data(0, CleanPage::SizeRole).toULongLong(), quint64(6) << 30);
    // Past 2^64 the sums stay at the largest count.
    QCOMPARE(tree()->topLevelItem(1)->data(0, CleanPage::SizeRole).toULongLong(), most);
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("扫描出%1垃圾").arg(SizeFormat::formatSize(most)));
    QTest::mouseClick(find<QPushButton>("b_arrow"), Qt::LeftButton);
    QTreeWidgetItem *browser = tree()->topLevelItem(1);
    // Unticking the 10-byte row leaves (max-5) + 2^40, which still saturates at max.
    clickCheckBox(browser->child(2));
    QCOMPARE(browser->data(0, CleanPage::SelectedSizeRole).toULongLong(), most);
    // Also unticking the (max-5) row leaves exactly 2^40.
    clickCheckBox(browser->child(0));
    QCOMPARE(browser->data(0, CleanPage::SelectedSizeRole).toULongLong(), quint64(1) << 40);
}

// Results of another scan than the current one are dropped: a stale
// category and a stale end marker change nothing.
void TestCleanPage::staleVersionResultsAreDropped()
{
    // The scan's own end marker comes after the pause, long after the stale ones.
    m_page->session()->setPauses(1000ms, 0ms);
    chooseCategories(false, false, false, false);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QCOMPARE(m_page->state(), int(CleanPage::Scanning));
    // Versions 0, 2 and -1 are all other than the current 1. Each sends a log result and an end
    // marker.
    for (int stale : {0, 2, -1}) {
        emit m_page->optionScanResult(stale, OptionLog, fakeEntries(OptionLog, {100}));
        emit m_page->optionScanResult(stale, OptionEnd, JunkEntryList());
    }
    // After 100 ms, well inside the 1000 ms pause, no stale end marker has finished the scan.
    QTest::qWait(100);
    QCOMPARE(m_page->state(), int(CleanPage::Scanning));
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Scanned), jobTimeoutMs);
    // Only the real scan's end marker finishes it, and no stale log rows were added.
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("扫描出0 Byte垃圾"));
}

// The browser rows name the browser; a running browser's row is greyed with
// its reason, stays through the clean, and the category says part stayed.
void TestCleanPage::browserRowsNameTheBrowserAndKeepARunningOne()
{
    writeFile(m_home + "/.cache/chromium/Default/Cache/data_0", QByteArray(5000, 'c'));
    writeFile(m_home + "/.cache/mozilla/firefox/p.default/cache2/x", QByteArray(5000, 'f'));
    writeFile(m_home + "/.cache/google-chrome/Default/Cache/data_0", QByteArray(5000, 'g'));
    writeFile(m_home + "/.config/google-chrome/Default/Cookies", QByteArray(100, 'k'));
    // The lock link in this browser's config folder marks it as running.
    QVERIFY(QFile::link("host-4242", m_home + "/.config/google-chrome/SingletonLock"));
    // Only the two non-running browsers' cache folders are expected to go.
    const quint64 freed = allocatedOnDisk(m_home + "/.cache/chromium") + allocatedOnDisk(m_home + "/.cache/mozilla");
    chooseCategories(false, false, true, false);
    scan();
    QTreeWidgetItem *browser = tree()->topLevelItem(0);
    QMap<QString, QTreeWidgetItem *> rows;
    for (int i = 0; i < browser->childCount(); ++i)
        rows.insert(browser->child(i)->text(0), browser->child(i));
    // Rows are keyed by their shown name; the QMap keeps the keys sorted for the comparison.
    QCOMPARE(rows.keys(), (QStringList{"Chromium", "Firefox (p.default)", "Google Chrome", "uosbrowser"}));
    QTreeWidgetItem *chrome = rows.value("Google Chrome");
    // The running browser's row is disabled and shows its reason instead of a size.
    QCOMPARE(chrome->text(1), QStringLiteral("浏览器正在运行"));
    QVERIFY(!(chrome->flags() & Qt::ItemIsEnabled));
    QCOMPARE(selectedSizeText(0), SizeFormat::formatSize(freed));

    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QCOMPARE(find<QLabel>("b_desc")->text(), QStringLiteral("%1（部分保留）").arg(SizeFormat::formatSize(freed)));
    QCOMPARE(readAll(m_home + "/.cache/google-chrome/Default/Cache/data_0"), QByteArray(5000, 'g'));
    // Files in the running browser's config folder are not touched either.
    QCOMPARE(readAll(m_home + "/.config/google-chrome/Default/Cookies"), QByteArray(100, 'k'));
    QVERIFY(!QFileInfo::exists(m_home + "/.cache/chromium"));
    QVERIFY(!QFileInfo::exists(m_home + "/.cache/mozilla/firefox/p.default"));
}

// A category of which nothing could be removed says why, not "清理完成".
void TestCleanPage::refusedTrashShowsItsReason()
{
    writeFile(m_home + "/Documents/files/letter.txt", "the user's letter");
    QVERIFY(QDir().mkpath(m_home + "/.local/share"));
    // The trash a link to the home folder: its "files" would be ~/files.
    QVERIFY(QFile::link(m_home, m_home + "/.local/share/Trash"));
    writeFile(m_home + "/files/old.txt", "kept");
    chooseCategories(false, false, false, true);
    scan();
    QTreeWidgetItem *trash = tree()->topLevelItem(0);
    QCOMPARE(trash->childCount(), 1);
    // The scan refuses the trash: one disabled row with the reason.
    QCOMPARE(trash->child(0)->text(1), QStringLiteral("所在位置不安全"));
    QVERIFY(!(trash->child(0)->flags() & Qt::ItemIsEnabled));
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QCOMPARE(find<QLabel>("rb_desc")->text(), QStringLiteral("所在位置不安全"));
    QCOMPARE(readAll(m_home + "/files/old.txt"), QByteArray("kept"));
    // Neither the folder behind the link nor the similarly named document folder is touched.
    QCOMPARE(readAll(m_home + "/Documents/files/letter.txt"), QByteArray("the user's letter"));
}

void TestCleanPage::stoppedScanResultsAreDropped()
{
    // The 200 ms pause keeps the scan from finishing before the stop click.
    m_page->session()->setPauses(200ms, 0ms);
    chooseCategories(true, true, false, false);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("cancelAction"), Qt::LeftButton);
    // Stopping returns at once to the ready face with the scan button.
    QCOMPARE(m_page->state(), int(CleanPage::Ready));
    QCOMPARE(mainButton()->text(), QStringLiteral("开始扫描"));
    // The stopped scan's end marker would come after its pause and must be ignored.
    QTest::qWait(600);
    QCOMPARE(m_page->state(), int(CleanPage::Ready));
}

void TestCleanPage::secondScanDropsTheFirstScansResults()
{
    writeFile(m_home + "/.cache/a", "a");
    chooseCategories(true, true, false, false);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("cancelAction"), Qt::LeftButton);
    // The wait gives the stopped scan time to deliver anything late before the second scan starts.
    QTest::qWait(500);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Scanned), jobTimeoutMs);
    // Exactly the two chosen categories are listed, with nothing added by the stopped first scan.
    QCOMPARE(tree()->topLevelItemCount(), 2);
}

void TestCleanPage::stoppedCleanShowsAndRecordsWhatItFreed()
{
    makeFolders(20, 1000);
    chooseCategories(true, false, false, false);
    scan();
    const quint64 before = bytesNow();
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    // 30 ms into a clean of 20000 files, the clean is stopped partway.
    QTest::qWait(30);
    QTest::mouseClick(find<QPushButton>("cancelAction"), Qt::LeftButton);
    // Stopping a clean returns to the scanned face, not to Ready.
    QCOMPARE(m_page->state(), int(CleanPage::Scanned));
    QCOMPARE(mainButton()->text(), QStringLiteral("开始清理"));
    auto *report = find<QLabel>("lblCleanReport");
    // The report appears only once the stopped clean has reported what it freed.
    QTRY_VERIFY_WITH_TIMEOUT(report->isVisible(), jobTimeoutMs);

    // Whatever the clean had done when it stopped is shown and recorded, and
    // the rows of what it removed are gone.
    const quint64 gone = before - bytesNow();
    QCOMPARE(report->text(), QStringLiteral("已停止清理，清理了%1垃圾").arg(SizeFormat::formatSize(gone)));
    QCOMPARE(storedSize("LastCleanSize"), gone);
    QTreeWidgetItem *cache = tree()->topLevelItem(0);
    int left = 0;
    for (int i = 0; i < 20; ++i)
        left += QFileInfo::exists(m_home + QStringLiteral("/.cache/d%1").arg(i)) ? 1 : 0;
    // Rows of removed folders are gone, so the rows left match the folders still on disk.
    QCOMPARE(cache->childCount(), left);
    // The title then shows the junk still on disk.
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("扫描出%1垃圾").arg(SizeFormat::formatSize(bytesNow())));
    qInfo() << 20 - left << "of 20 folders were removed before the clean stopped";
}

void TestCleanPage::lateReportOfAStoppedCleanCountsOnlyForItself()
{
    makeFolders(20, 1000);
    chooseCategories(true, false, false, false);
    scan();
    // The store keeps its running total in memory across tests: have it
    // written out to read where this test starts.
    CleanStatistics::instance()->recordClean(0);
    const quint64 totalBefore = storedSize("TotalCleanSize");
    const quint64 before = bytesNow();
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTest::qWait(30);
    // Stopped and started again before the stopped clean could report.
    QTest::mouseClick(find<QPushButton>("cancelAction"), Qt::LeftButton);
    // The second clean starts before the stopped one has reported.
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QCOMPARE(m_page->state(), int(CleanPage::Cleaning));
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);

    const quint64 gone = before - bytesNow();
    // Everything is gone by the end: bytesNow() is 0.
    QCOMPARE(gone, before);
    const quint64 last = storedSize("LastCleanSize");
    // The running total grows by everything removed, by both cleans. The last size and the title
    // count only the second clean.
    QCOMPARE(storedSize("TotalCleanSize") - totalBefore, gone);
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("成功清理了%1垃圾").arg(SizeFormat::formatSize(last)));
    qInfo() << "the stopped clean freed" << gone - last << "bytes, the one after it" << last;
}

void TestCleanPage::cleanFromTheFilterPage()
{
    writeFile(m_home + "/.cache/a", QByteArray(100, 'a'));
    writeFile(m_home + "/.cache/b/c", QByteArray(200, 'b'));
    const quint64 before = bytesNow();
    chooseCategories(true, false, false, false);
    scan();
    QTest::mouseClick(find<QPushButton>("c_arrow"), Qt::LeftButton);
    auto *stack = find<QStackedWidget>("stackedWidget");
    QCOMPARE(stack->currentIndex(), 1);

    // Starting the clean from the tree page switches back to the overview page and shows the busy
    // view.
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QCOMPARE(stack->currentIndex(), 0);
    QVERIFY(find<QWidget>("loadingWidget")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("成功清理了%1垃圾").arg(SizeFormat::formatSize(before)));
    // The removed entries' rows are taken out of the tree.
    QCOMPARE(tree()->topLevelItem(0)->childCount(), 0);
}

void TestCleanPage::leftEntriesAreReported()
{
    writeFile(m_home + "/.cache/a", QByteArray(100, 'a'));
    writeFile(m_home + "/.cache/b", QByteArray(200, 'b'));
    chooseCategories(true, false, false, false);
    scan();
    // ~/.cache becomes a link to a folder holding the same names.
    const QString elsewhere = testRoot + "/elsewhere";
    writeFile(elsewhere + "/a", "precious a");
    writeFile(elsewhere + "/b", "precious b");
    // Replacing .cache after the scan means the scanned paths now lead somewhere else.
    QVERIFY(QDir().rename(m_home + "/.cache", m_home + "/cache-before"));
    QVERIFY(QFile::link(elsewhere, m_home + "/.cache"));

    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("成功清理了0 Byte垃圾"));
    QVERIFY(find<QLabel>("lblCleanReport")->isVisible());
    // The report gives the count of entries left (2) with the reason, and the cache description
    // shows the same reason.
    QCOMPARE(find<QLabel>("lblCleanReport")->text(), QStringLiteral("2项未能清理：所在位置在扫描后已改变"));
    QCOMPARE(find<QLabel>("c_desc")->text(), QStringLiteral("所在位置在扫描后已改变"));
    QCOMPARE(readAll(elsewhere + "/a"), QByteArray("precious a"));
    QCOMPARE(readAll(elsewhere + "/b"), QByteArray("precious b"));
    // Nothing was removed, so 0 is recorded.
    QCOMPARE(storedSize("LastCleanSize"), quint64(0));
}

void TestCleanPage::arrowShowsOnlyItsCategory()
{
    writeFile(m_home + "/.cache/a", "a");
    writeFile(m_system + "/log/syslog", "l");
    chooseCategories(true, true, false, false);
    scan();
    QTest::mouseClick(find<QPushButton>("l_arrow"), Qt::LeftButton);
    auto *stack = find<QStackedWidget>("stackedWidget");
    QCOMPARE(stack->currentIndex(), 1);
    // The log arrow expands only the log row; the cache row stays collapsed.
    QVERIFY(!tree()->topLevelItem(0)->isExpanded());
    QVERIFY(tree()->topLevelItem(1)->isExpanded());
    QCOMPARE(tree()->topLevelItem(1)->text(0), QStringLiteral("日志文件"));
    QTest::mouseClick(find<QPushButton>("back"), Qt::LeftButton);
    QCOMPARE(stack->currentIndex(), 0);
}

void TestCleanPage::emptySelectionCleansZero()
{
    chooseCategories(false, false, false, false);
    scan();
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    QCOMPARE(find<QLabel>("Title")->text(), QStringLiteral("成功清理了0 Byte垃圾"));
    // Even a clean with nothing selected is recorded, with a time and a size of 0 Byte.
    QVERIFY(CleanStatistics::instance()->lastCleanTime() > 0);
    QCOMPARE(CleanStatistics::instance()->lastCleanSizeText(), QStringLiteral("0 Byte"));
}

// A clean that cannot be recorded (a folder where the statistics file
// belongs) says so under its report; the clean itself stands.
void TestCleanPage::failedRecordIsShownUnderTheReport()
{
    const QString settings = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/settings.ini";
    // A folder with content where settings.ini belongs makes writing the record fail.
    QVERIFY(QDir().mkpath(settings + "/inside"));
    // init only removes settings.ini as a file, so the guard removes the folder once this test
    // ends, pass or fail.
    const auto restore = qScopeGuard([&] { QDir(settings).removeRecursively(); });
    writeFile(m_home + "/.cache/thumbnails/a.png", QByteArray(2000, 't'));
    chooseCategories(true, false, false, false);
    scan();
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->state(), int(CleanPage::Cleaned), jobTimeoutMs);
    // The clean itself went through despite the failed record.
    QVERIFY(!QFileInfo::exists(m_home + "/.cache/thumbnails"));
    auto *report = find<QLabel>("lblCleanReport");
    QVERIFY(report->isVisible());
    QVERIFY2(report->text().startsWith(QStringLiteral("清理记录未能保存：")), qPrintable(report->text()));
    // The report names the settings path and is set as plain text, so the path shows as written.
    QVERIFY2(report->text().contains(settings), qPrintable(report->text()));
    QCOMPARE(report->textFormat(), Qt::PlainText);
}

void TestCleanPage::destroyingThePageDuringJobsIsSafe()
{
    // A scan in its pause: the page goes away without waiting it out and no
    // late result reaches the destroyed page.
    m_page->session()->setPauses(60s, 0ms);
    chooseCategories(true, true, true, true);
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    delete m_page;
    m_page = nullptr;
    // The elapsed time is logged to show that deletion did not wait out the pause.
    qInfo() << "page destroyed during a scan after" << timer.elapsed() << "ms";
    // The scan's helper had stopped before the page went: anything it sent
    // late would be delivered within this wait.
    QTest::qWait(500);

    // A clean: every selected folder is either untouched or gone, never half
    // removed and forgotten.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 200; ++j)
            writeFile(m_home + QStringLiteral("/.cache/d%1/f%2").arg(i).arg(j), "x");
    // Every folder holds the same 200 one-byte files, so d0's measure applies to each.
    const quint64 perFolder = allocatedOnDisk(m_home + "/.cache/d0");
    createPage();
    chooseCategories(true, false, false, false);
    scan();
    QTest::mouseClick(mainButton(), Qt::LeftButton);
    // The page is deleted 1 ms into the clean.
    QTest::qWait(1);
    delete m_page;
    m_page = nullptr;
    int gone = 0;
    for (int i = 0; i < 20; ++i) {
        const QString folder = m_home + QStringLiteral("/.cache/d%1").arg(i);
        const int left = QDir(folder).entryList(QDir::Files).size();
        // A folder with 0 files counts as gone or emptied, and one with 200 as untouched; any
        // other count fails the test.
        QVERIFY2(left == 0 || left == 200, qPrintable(QStringLiteral("%1 holds %2 files").arg(folder).arg(left)));
        gone += QFileInfo::exists(folder) ? 0 : 1;
    }
    qInfo() << gone << "of 20 selected folders were removed before the page went away";
    // What it removed is recorded all the same.
    QCOMPARE(storedSize("LastCleanSize"), quint64(gone) * perFolder);
}

int main(int argc, char **argv)
{
    // A DApplication is built instead of using QTEST_MAIN, and the page's resources are loaded
    // before any page exists.
    DApplication app(argc, argv);
    ResourceLoader::load();
    // The organisation and application names make up the AppConfigLocation path, so storedSize
    // reads the file the page writes.
    app.setOrganizationName(QStringLiteral("tarvoni"));
    app.setApplicationName(QStringLiteral("Korrimo"));
    TestCleanPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cleanpage.moc"
