// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appcore/cleanstatistics.h"
#include "core/system/infocenter.h"
#include "core/system/sizeformat.h"
#include "pages/home/homepage.h"
#include "widgets/resourceloader.h"

#include <DApplication>
#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

class TestHomePage : public QObject
{
    Q_OBJECT
private slots:
    // Slots run in the order declared, and the statistics written by one case stay in the app's
    // settings for the next, so the never-cleaned case must come before the cases that record a
    // clean.
    void elapsedText_data();
    void elapsedText();
    void freshConfigurationShowsNeverCleaned();
    void machineFactsAreFilledIn();
    void recordedCleanShowsJustNowAndSizes();
    void cleanInTheFutureReadsAsLongAgo();
    void cleanButtonAsksForTheCleanPage();

private:
    // Labels are found by object name, so each name passed here must match an objectName the page
    // gives its labels.
    QString text(const HomePage &page, const char *name) const
    {
        return page.findChild<QLabel *>(QString::fromLatin1(name))->text();
    }
    void storeLastClean(qint64 time, quint64 size, quint64 total);
};

// Rows sit on both sides of each unit boundary: 59 s is still "刚刚" and 60 s is one minute; 3599 s
// is 59 minutes; 86399 s is 23 hours; 2591999 s (just under 30 days) is 4 weeks, and 2592000 s
// switches to "太久之前了".
void TestHomePage::elapsedText_data()
{
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << quint64(0) << "刚刚";
    QTest::newRow("59") << quint64(59) << "刚刚";
    QTest::newRow("60") << quint64(60) << "1分钟前";
    QTest::newRow("3599") << quint64(3599) << "59分钟前";
    QTest::newRow("3600") << quint64(3600) << "1小时前";
    QTest::newRow("86399") << quint64(86399) << "23小时前";
    QTest::newRow("86400") << quint64(86400) << "1天前";
    QTest::newRow("604799") << quint64(604799) << "6天前";
    QTest::newRow("604800") << quint64(604800) << "1周前";
    QTest::newRow("2591999") << quint64(2591999) << "4周前";
    QTest::newRow("2592000") << quint64(2592000) << "太久之前了";
    // The largest quint64 is what a small negative difference becomes once cast to unsigned; it
    // must read as long ago, not as a huge count of weeks.
    QTest::newRow("wrapped") << std::numeric_limits<quint64>::max() << "太久之前了";
}

void TestHomePage::elapsedText()
{
    QFETCH(quint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(HomePage::elapsedText(seconds), expected);
}

// The settings file is written first, then recordClean stores the size, then the time and total
// keys are written again and synced, so whatever recordClean put in those two keys is replaced by
// the given values.
void TestHomePage::storeLastClean(qint64 time, quint64 size, quint64 total)
{
    // Written behind the store's back, as another instance would; the store
    // reads its file again on sync.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/settings.ini";
    {
        QSettings file(path, QSettings::IniFormat);
        file.setValue("LastCleanTime", time);
        file.setValue("LastCleanSize", size);
        file.setValue("TotalCleanSize", total);
    }
    CleanStatistics::instance()->recordClean(size);
    QSettings file(path, QSettings::IniFormat);
    file.setValue("LastCleanTime", time);
    file.setValue("TotalCleanSize", total);
    file.sync();
}

// Depends on no clean having been recorded yet in this run, so it shows zero sizes in both size
// labels.
void TestHomePage::freshConfigurationShowsNeverCleaned()
{
    HomePage page;
    QCOMPARE(text(page, "lastCleanTime"), QStringLiteral("从未清理"));
    QCOMPARE(text(page, "lastSaveSpace"), QStringLiteral("0 KB"));
    QCOMPARE(text(page, "totalSaveSpace"), QStringLiteral("0 KB"));
}

void TestHomePage::machineFactsAreFilledIn()
{
    HomePage page;
    QVERIFY(text(page, "cmpTitle") != QLatin1String("Gigabyte"));
    QCOMPARE(text(page, "cpuInfo"), InfoCenter::instance()->cpuModel());
    QCOMPARE(text(page, "memoryInfo"), SizeFormat::formatSize(InfoCenter::instance()->memTotal()));
    // The disk text is a free size, " 可用 (共 ", a total size and ")", with each size starting with
    // a non-space character.
    QVERIFY(QRegularExpression(QStringLiteral("^\\S.* 可用 \\(共 \\S.*\\)$")).match(text(page, "hddInfo")).hasMatch());
    QCOMPARE(text(page, "sysInfo"), QSysInfo::prettyProductName());
}

void TestHomePage::recordedCleanShowsJustNowAndSizes()
{
    // 1536 bytes reads as 1.5 KB (1536 / 1024). The second clean of 1024 makes the last 1.0 KB and
    // the total 2560 bytes, that is 2.5 KB.
    CleanStatistics::instance()->recordClean(1536);
    HomePage page;
    QCOMPARE(text(page, "lastCleanTime"), QStringLiteral("刚刚"));
    QCOMPARE(text(page, "lastSaveSpace"), QStringLiteral("1.5 KB"));
    QCOMPARE(text(page, "totalSaveSpace"), QStringLiteral("1.5 KB"));
    CleanStatistics::instance()->recordClean(1024);
    // The page reads the statistics when it is built, so after the second clean it has to be told
    // to read them again.
    page.updateCleanInfo();
    QCOMPARE(text(page, "lastSaveSpace"), QStringLiteral("1.0 KB"));
    QCOMPARE(text(page, "totalSaveSpace"), QStringLiteral("2.5 KB"));
}

void TestHomePage::cleanInTheFutureReadsAsLongAgo()
{
    // A last clean one hour ahead of now gives a negative elapsed time.
    storeLastClean(QDateTime::currentSecsSinceEpoch() + 3600, 10, 10);
    HomePage page;
    QCOMPARE(text(page, "lastCleanTime"), QStringLiteral("太久之前了"));
}

void TestHomePage::cleanButtonAsksForTheCleanPage()
{
    HomePage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The spy is attached before the click so the one emission it causes is counted.
    QSignalSpy spy(&page, &HomePage::showClean);
    auto *button = page.findChild<QPushButton *>(QStringLiteral("cleanAction"));
    QCOMPARE(button->text(), QStringLiteral("清理垃圾"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
}

int main(int argc, char **argv)
{
    // The organization and application names choose the AppConfigLocation folder, and with it the
    // settings.ini that storeLastClean writes.
    DApplication app(argc, argv);
    ResourceLoader::load();
    app.setOrganizationName(QStringLiteral("tarvoni"));
    app.setApplicationName(QStringLiteral("Korrimo"));
    TestHomePage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_homepage.moc"
