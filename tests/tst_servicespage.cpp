// SPDX-License-Identifier: GPL-3.0-or-later
// The services page over the fake systemctl and pkexec: the background
// listing, the empty view, and real clicks on the switches.
#include "app/services/stylemanager.h"
#include "pages/startup/serviceitem.h"
#include "pages/startup/servicespage.h"
#include "widgets/resourceloader.h"

#include <DApplication>
#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// Built at compile time by joining the source-directory macro to the fixtures path. init copies
// every file found here into a fresh temporary directory.
const QString fixtureDir = QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures/systemctl");

// An unopenable file gives an empty string, so a log that was never written counts as empty, the
// same as a truncated one; the destroying test relies on this.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Empties the fake tools' log, creating it if needed, so each check sees only the runs made after
// this point. A false result means the file could not be opened, and the callers' QVERIFY fails on
// it.
bool truncateLog()
{
    QFile log(qEnvironmentVariable("FAKEBIN_LOG"));
    return log.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

// findChild searches all descendants by object name and gives null when none matches. Most callers
// use the result at once, so these names must match the widgets the page and its rows really
// create.
template <typename T> T *child(const QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

} // namespace

// init and cleanup run around every test function and every data row, so each case gets its own
// copy of the fixtures and builds its own page through createPage.
class TestServicesPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fillsInTheBackground();
    void emptyOrFailingListing_data();
    void emptyOrFailingListing();
    void switchShowsTheRealStateAfterAClick_data();
    void switchShowsTheRealStateAfterAClick();
    void destroyingWhileLoadingWaitsForTheListing();
    void rowShowsItsTextsAsPlainText();

private:
    void createPage();
    // Read afresh on each call, so QTRY_COMPARE can poll it until the listing has been delivered.
    QString title() const { return child<QLabel>(m_page, "lblServicesTitle")->text(); }
    QListWidget *list() const { return child<QListWidget>(m_page, "listWidgetServices"); }
    ServiceItem *row(const QString &name) const;
    QStringList rows() const;
    void clickSwitch(QCheckBox *box);

    // Owns the private fixture copy; resetting it removes the directory and everything the fake
    // wrote into it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned here and deleted in cleanup. Tests that delete it themselves set it back to null, so
    // that delete does nothing.
    ServicesPage *m_page = nullptr;
};

// A private copy of the fixtures, since authorised changes rewrite the state.
void TestServicesPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QDir fixtures(fixtureDir);
    for (const QString &name : fixtures.entryList(QDir::Files))
        QVERIFY(QFile::copy(fixtures.filePath(name), m_dir->filePath(name)));
    // Owner read and write are set on the state file so the fake can rewrite it, whatever mode the
    // fixture was copied with.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("state")), QFile::ReadOwner | QFile::WriteOwner);
    // Both variables point the fake systemctl at the copy, never at the fixtures in the source
    // tree.
    qputenv("FAKE_SYSTEMCTL_DIR", QFile::encodeName(m_dir->path()));
    qputenv("FAKE_SYSTEMCTL_UNITS", QFile::encodeName(m_dir->filePath(QStringLiteral("list-unit-files.txt"))));
    QVERIFY(truncateLog());
}

void TestServicesPage::cleanup()
{
    // The page is deleted before its variables are unset and before its directory is removed.
    delete m_page;
    m_page = nullptr;
    // This list also covers the variables that single tests set, so the next case starts from the
    // fixture defaults.
    for (const char *name :
         {"FAKE_SYSTEMCTL_DIR", "FAKE_SYSTEMCTL_UNITS", "FAKE_SYSTEMCTL_SIGNAL", "FAKE_PKEXEC_RUN", "FAKE_PKEXEC_EXIT"})
        qunsetenv(name);
    m_dir.reset();
}

void TestServicesPage::createPage()
{
    // The page is not shown here; fillsInTheBackground inspects it before the first show.
    m_page = new ServicesPage;
    // The name the startup page gives it, which the style sheet selects on.
    m_page->setObjectName(QStringLiteral("servicePage"));
    // A fixed size keeps the layout, row heights and click rectangles the same from run to run.
    m_page->resize(700, 560);
}

ServiceItem *TestServicesPage::row(const QString &name) const
{
    for (int i = 0; i < list()->count(); ++i) {
        // A list entry without a row widget casts to null and is skipped.
        auto *item = qobject_cast<ServiceItem *>(list()->itemWidget(list()->item(i)));
        if (item && child<QLabel>(item, "lblServiceName")->text() == name) {
            // Scrolling brings the row into the viewport, where clickSwitch's visibility check and
            // mouse click can reach its switches.
            list()->scrollToItem(list()->item(i));
            return item;
        }
    }
    return nullptr;
}

// "name|description|startup switch|running switch" for each row in order.
QStringList TestServicesPage::rows() const
{
    QStringList described;
    for (int i = 0; i < list()->count(); ++i) {
        const QWidget *item = list()->itemWidget(list()->item(i));
        if (!item) {
            // A placeholder keeps the entries aligned with the list's rows, which
            // switchShowsTheRealStateAfterAClick relies on when it removes one row by index.
            described.append(QStringLiteral("(no row widget)"));
            continue;
        }
        described.append(
            QStringLiteral("%1|%2|%3|%4")
                .arg(child<QLabel>(item, "lblServiceName")->text(),
                     child<QLabel>(item, "lblServiceDescription")->text(),
                     QLatin1String(child<QCheckBox>(item, "checkServiceStartup")->isChecked() ? "on" : "off"),
                     QLatin1String(child<QCheckBox>(item, "checkServiceRunning")->isChecked() ? "on" : "off")));
    }
    return described;
}

void TestServicesPage::clickSwitch(QCheckBox *box)
{
    QVERIFY(box->isVisible());
    QStyleOptionButton option;
    option.initFrom(box);
    // The click goes to the centre of the style's own hit area rather than the widget's centre, so
    // the same hit test a user meets is exercised. An empty rectangle would leave nothing to
    // click.
    const QRect clickable = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QVERIFY(!clickable.isEmpty());
    QTest::mouseClick(box, Qt::LeftButton, {}, clickable.center());
}

void TestServicesPage::fillsInTheBackground()
{
    createPage();
    // Nothing has been delivered yet: the plain title, and neither view hidden.
    QCOMPARE(title(), QStringLiteral("系统服务"));
    QCOMPARE(list()->count(), 0);
    QVERIFY(!list()->isHidden());
    QVERIFY(!child<QWidget>(m_page, "notFoundWidget")->isHidden());

    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    // QTRY_COMPARE polls until the title carries the count of seven units, or until it times out.
    QTRY_COMPARE(title(), QStringLiteral("系统服务 (7)"));
    // The expected texts show fallbacks: units without a description show Unknown, and a leading
    // space in a description is kept.
    QCOMPARE(rows(), (QStringList{
                         "accounts-daemon|Accounts Service|on|on",
                         "bluetooth|Bluetooth service|off|off",
                         "cups|CUPS Scheduler|on|on",
                         "foo|Foo with a doubled suffix|on|on",
                         "gone|Unknown|off|off",
                         "nodesc|Unknown|on|on",
                         "spaced| Foo|off|off",
                     }));
    QVERIFY(list()->isVisible());
    QVERIFY(!child<QWidget>(m_page, "notFoundWidget")->isVisible());
    QVERIFY(!child<QComboBox>(m_page, "cmbStartupStatus")->isVisible());
    QVERIFY(!child<QComboBox>(m_page, "cmbRunningStatus")->isVisible());

    ServiceItem *cups = row(QStringLiteral("cups"));
    QVERIFY(cups);
    QCOMPARE(child<QLabel>(cups, "lblServiceDescription")->toolTip(), QStringLiteral("CUPS Scheduler"));
    QCOMPARE(child<QCheckBox>(cups, "checkServiceRunning")->accessibleName(), QStringLiteral("switch"));
    // The first row must be at least 45 pixels tall.
    QVERIFY(list()->visualItemRect(list()->item(0)).height() >= 45);
}

void TestServicesPage::emptyOrFailingListing_data()
{
    QTest::addColumn<bool>("crash");

    QTest::newRow("no services listed") << false;
    QTest::newRow("systemctl crashes") << true;
}

void TestServicesPage::emptyOrFailingListing()
{
    QFETCH(bool, crash);

    if (crash) {
        // The fake dies from a signal. ignoreMessage also fails the case unless the page logs at
        // least one critical message, whatever its text.
        qputenv("FAKE_SYSTEMCTL_SIGNAL", "KILL");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(".+"));
    } else {
        // An empty unit list must end in the same view as a crash: a count of zero and the
        // not-found widget.
        qputenv("FAKE_SYSTEMCTL_UNITS",
                QFile::encodeName(m_dir->filePath(QStringLiteral("list-unit-files-empty.txt"))));
    }
    createPage();
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    QTRY_COMPARE(title(), QStringLiteral("系统服务 (0)"));
    QVERIFY(child<QWidget>(m_page, "notFoundWidget")->isVisible());
    QCOMPARE(child<QLabel>(m_page, "lblNotFound")->text(), QStringLiteral("没有发现系统服务"));
    QVERIFY(!list()->isVisible());
}

void TestServicesPage::switchShowsTheRealStateAfterAClick_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("startupSwitch");
    QTest::addColumn<QByteArray>("pkexecExit");
    QTest::addColumn<bool>("checkedAfter");
    // log is the exact expected content of the fake's log after the click. stateLine is a line the
    // state file must contain afterwards. For example, in the "enable, refused" row, pkexec exits
    // with 126, so only the pkexec call and the is-enabled query are logged, and bluetooth stays
    // disabled.
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("stateLine");

    // FAKE_PKEXEC_RUN is set: pkexec runs the command unless told to refuse.
    QTest::newRow("enable, authorised") << "bluetooth" << true << QByteArray() << true
                                        << "pkexec systemctl enable bluetooth\nsystemctl enable bluetooth\n"
                                           "systemctl is-enabled bluetooth\n"
                                        << "bluetooth.service enabled inactive";
    QTest::newRow("enable, refused") << "bluetooth" << true << QByteArray("126") << false
                                     << "pkexec systemctl enable bluetooth\nsystemctl is-enabled bluetooth\n"
                                     << "bluetooth.service disabled inactive";
    QTest::newRow("stop, authorised") << "cups" << false << QByteArray() << false
                                      << "pkexec systemctl stop cups\nsystemctl stop cups\nsystemctl is-active cups\n"
                                      << "cups.service enabled inactive";
    QTest::newRow("stop, refused") << "cups" << false << QByteArray("126") << true
                                   << "pkexec systemctl stop cups\nsystemctl is-active cups\n"
                                   << "cups.service enabled active";
    QTest::newRow("disable, authorised") << "accounts-daemon" << true << QByteArray() << false
                                         << "pkexec systemctl disable accounts-daemon\n"
                                            "systemctl disable accounts-daemon\n"
                                            "systemctl is-enabled accounts-daemon\n"
                                         << "accounts-daemon.service disabled active";
    QTest::newRow("start, refused") << "spaced" << false << QByteArray("126") << false
                                    << "pkexec systemctl start spaced\nsystemctl is-active spaced\n"
                                    << "spaced.service disabled inactive";
}

void TestServicesPage::switchShowsTheRealStateAfterAClick()
{
    QFETCH(QString, service);
    QFETCH(bool, startupSwitch);
    QFETCH(QByteArray, pkexecExit);
    QFETCH(bool, checkedAfter);
    QFETCH(QString, log);
    QFETCH(QString, stateLine);

    createPage();
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    QTRY_COMPARE(title(), QStringLiteral("系统服务 (7)"));
    const QStringList before = rows();

    // These are set only after the listing is in, so they affect just the click. The log is
    // emptied so that the comparison covers only the click's runs.
    qputenv("FAKE_PKEXEC_RUN", "1");
    qputenv("FAKE_PKEXEC_EXIT", pkexecExit);
    QVERIFY(truncateLog());
    ServiceItem *item = row(service);
    QVERIFY(item);
    auto *clicked = child<QCheckBox>(item, startupSwitch ? "checkServiceStartup" : "checkServiceRunning");
    auto *other = child<QCheckBox>(item, startupSwitch ? "checkServiceRunning" : "checkServiceStartup");
    const bool otherBefore = other->isChecked();
    // An authorised click flips the switch; a refused one leaves it where it was.
    QCOMPARE(clicked->isChecked(), pkexecExit.isEmpty() ? !checkedAfter : checkedAfter);
    clickSwitch(clicked);

    // The final state follows the is-enabled or is-active query that the log shows after the
    // command, not the click alone.
    QCOMPARE(clicked->isChecked(), checkedAfter);
    QCOMPARE(other->isChecked(), otherBefore);
    QCOMPARE(readFile(qEnvironmentVariable("FAKEBIN_LOG")), log);
    QVERIFY(readFile(m_dir->filePath(QStringLiteral("state"))).split('\n').contains(stateLine));
    // Only that one switch moved; the title and the other rows stay.
    QCOMPARE(title(), QStringLiteral("系统服务 (7)"));
    QStringList after = rows();
    int index = 0;
    // Matching on the name plus the separator keeps one service name that is a prefix of another
    // from being taken for it.
    while (index < before.size() && !before.at(index).startsWith(service + QLatin1Char('|')))
        ++index;
    QVERIFY(index < before.size());
    // The clicked row is dropped from both snapshots, so the comparison shows that every other row
    // kept its texts and switch states.
    after.removeAt(index);
    QStringList unchanged = before;
    unchanged.removeAt(index);
    QCOMPARE(after, unchanged);
}

void TestServicesPage::destroyingWhileLoadingWaitsForTheListing()
{
    // Gone before the listing was due: nothing runs.
    createPage();
    delete m_page;
    m_page = nullptr;
    // This waits half a second beyond the listing delay. An empty log then shows that no fake tool
    // was started for a page deleted before its listing was due.
    QTest::qWait(ServicesPage::listingDelayMs + 500);
    QVERIFY(readFile(qEnvironmentVariable("FAKEBIN_LOG")).isEmpty());

    // Gone while it runs: the page waits for it.
    createPage();
    // Polls until the fake has logged its first run, which means the listing is under way when the
    // page is deleted.
    QTRY_VERIFY(!readFile(qEnvironmentVariable("FAKEBIN_LOG")).isEmpty());
    delete m_page;
    m_page = nullptr;
    // The listing had finished when the page was gone: its one listing run
    // and the two runs for each of the seven units are all in the log.
    QCOMPARE(readFile(qEnvironmentVariable("FAKEBIN_LOG")).count(QLatin1Char('\n')), 15);
    // Its queued report died with the page.
    QCoreApplication::processEvents();
}

// A unit's name and description come from the unit files: text that looks
// like HTML is shown as it is written, in the row and in its tool tips.
void TestServicesPage::rowShowsItsTextsAsPlainText()
{
    const QString name = QStringLiteral("<b>bold</b>.service");
    const QString description = QStringLiteral("<img src=\"/dev/zero\"> & more");
    // The row is built directly, with no list or page, from a name and a description that contain
    // markup.
    ServiceItem row(name, description, true, false);
    for (const auto &[label, text] :
         {std::pair{"lblServiceName", name}, std::pair{"lblServiceDescription", description}}) {
        auto *shown = row.findChild<QLabel *>(label);
        // Plain-text format keeps the tags and the ampersand from being rendered.
        QCOMPARE(shown->textFormat(), Qt::PlainText);
        QCOMPARE(shown->text(), text);
        QTextDocument toolTip;
        // The tool tip may be escaped rich text or plain text; either way, its rendered text must
        // equal the original. For example, an escaped ampersand entity renders back as the bare &
        // character.
        if (Qt::mightBeRichText(shown->toolTip()))
            toolTip.setHtml(shown->toolTip());
        else
            toolTip.setPlainText(shown->toolTip());
        QCOMPARE(toolTip.toPlainText(), text);
    }
}

int main(int argc, char **argv)
{
    // The application object must exist before any widget.
    DApplication app(argc, argv);
    ResourceLoader::load();
    // The application style sheet is applied so that the page looks as it does in the program; it
    // selects the page by the object name that createPage gives it.
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    TestServicesPage test;
    // Passing argc and argv lets the command line pick functions and data rows as usual.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servicespage.moc"
