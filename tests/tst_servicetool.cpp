// SPDX-License-Identifier: GPL-3.0-or-later
// The service tool against the fake systemctl of tests/fakebin: how listings
// and unit files are read, the state answers, the exact change commands
// (through the fake pkexec) and what a failing systemctl gives.
#include "core/system/servicetool.h"
#include "core/system/toolcenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The fixture folder is found at compile time by joining the source-directory macro to a fixed
// path; init copies every file in it, so tests never write to the checked-in fixtures.
const QString fixtureDir = QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures/systemctl");

// Returns an empty string when the file cannot be opened, so a log that was never written reads
// the same as an empty one.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Opens with truncation and succeeds only if every byte was written; an empty array still gives
// true once the open succeeds, since write returns 0 and the size is 0, and that is how the log is
// emptied.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The commands the fake tools recorded, read from the file named by FAKEBIN_LOG; init empties that
// file, so each test sees only the commands it caused.
QString readLog()
{
    return readFile(qEnvironmentVariable("FAKEBIN_LOG"));
}

// "name|description|enabled|active", one per service, for readable failures.
QStringList describe(const ServiceList &services)
{
    QStringList rows;
    for (const Service &service : services) {
        // The flags are spelled out as words so that a failing QCOMPARE shows which column
        // differs.
        rows.append(QStringLiteral("%1|%2|%3|%4")
                        .arg(service.name, service.description, QLatin1String(service.enabled ? "enabled" : "disabled"),
                             QLatin1String(service.active ? "active" : "inactive")));
    }
    return rows;
}

} // namespace

class TestServiceTool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsTheFixtureInOrder();
    void listingLines_data();
    void listingLines();
    void description_data();
    void description();
    void stateQueries_data();
    void stateQueries();
    void optionLikeUnitsAreNotQueried();
    void changeCommands_data();
    void changeCommands();
    void changesTakeEffectOnlyWhenAuthorised_data();
    void changesTakeEffectOnlyWhenAuthorised();
    void failingSystemctl_data();
    void failingSystemctl();

private:
    // The fake systemctl answers is-enabled and is-active from this file, one line per unit such
    // as "probe.service enabled active", and change commands rewrite it.
    QString statePath() const { return m_dir->filePath(QStringLiteral("state")); }
    // Points the fake systemctl at a listing written by the test instead of the fixture's
    // list-unit-files.txt.
    void useListing(const QByteArray &listing);

    // Made fresh in init and dropped in cleanup, so no test sees another test's state or unit
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestServiceTool::initTestCase()
{
    // The runner must name a log file, and systemctl must resolve to the fake in tests/fakebin, so
    // that no real systemctl is ever called.
    QVERIFY(!qEnvironmentVariable("FAKEBIN_LOG").isEmpty());
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("systemctl")),
             QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fakebin/systemctl"));
}

// A private copy of the fixture folder, since changes rewrite its state file.
void TestServiceTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QDir fixtures(fixtureDir);
    for (const QString &name : fixtures.entryList(QDir::Files))
        QVERIFY(QFile::copy(fixtures.filePath(name), m_dir->filePath(name)));
    // Change commands rewrite the state file, so the copy is made writable for the owner whatever
    // permissions the source tree gave it.
    QFile::setPermissions(statePath(), QFile::ReadOwner | QFile::WriteOwner);
    // The fake systemctl finds the state file and the "<unit>.cat" files that answer "systemctl
    // cat <unit>" in this folder.
    qputenv("FAKE_SYSTEMCTL_DIR", QFile::encodeName(m_dir->path()));
    qputenv("FAKE_SYSTEMCTL_UNITS", QFile::encodeName(m_dir->filePath(QStringLiteral("list-unit-files.txt"))));
    // An emptied log means each later log comparison counts only this test's commands.
    QVERIFY(writeFile(qEnvironmentVariable("FAKEBIN_LOG"), QByteArray()));
}

void TestServiceTool::cleanup()
{
    // Clears every variable a test may set: the pkexec switches come from
    // changesTakeEffectOnlyWhenAuthorised and the signal from failingSystemctl. Without this,
    // later tests would inherit a refusing pkexec or a crashing systemctl.
    for (const char *name :
         {"FAKE_SYSTEMCTL_DIR", "FAKE_SYSTEMCTL_UNITS", "FAKE_SYSTEMCTL_SIGNAL", "FAKE_PKEXEC_RUN", "FAKE_PKEXEC_EXIT"})
        qunsetenv(name);
    m_dir.reset();
}

void TestServiceTool::useListing(const QByteArray &listing)
{
    // The listing lives inside the temporary folder, so it is deleted along with that folder.
    const QString path = m_dir->filePath(QStringLiteral("listing.txt"));
    QVERIFY(writeFile(path, listing));
    qputenv("FAKE_SYSTEMCTL_UNITS", QFile::encodeName(path));
}

void TestServiceTool::listsTheFixtureInOrder()
{
    // Goes through ToolCenter rather than ServiceTool directly, so this also checks that the
    // center passes the listing through in the same order.
    const ServiceList services = ToolCenter::instance()->listServices();
    // Header, footer and the template unit are left out; the enabled flag is
    // the state column even where the vendor preset column disagrees.
    QCOMPARE(describe(services), (QStringList{
                                     "accounts-daemon|Accounts Service|enabled|active",
                                     "bluetooth|Bluetooth service|disabled|inactive",
                                     "cups|CUPS Scheduler|enabled|active",
                                     "foo|Foo with a doubled suffix|enabled|active",
                                     "gone|Unknown|disabled|inactive",
                                     "nodesc|Unknown|enabled|active",
                                     "spaced| Foo|disabled|inactive",
                                 }));

    // One listing, then for each unit its description and its running state,
    // asked with the full unit name.
    QStringList expected{"systemctl list-unit-files -t service -a --state=enabled\\,disabled"};
    // The doubled-suffix unit keeps its full listing name in queries, so "foo.service.service" is
    // asked about even though its row shows "foo". The log quotes arguments shell-style, which is
    // why the comma in the listing command appears escaped.
    for (const QString unit : {"accounts-daemon", "bluetooth", "cups", "foo.service", "gone", "nodesc", "spaced"}) {
        expected.append(QStringLiteral("systemctl cat %1.service").arg(unit));
        expected.append(QStringLiteral("systemctl is-active %1.service").arg(unit));
    }
    // SkipEmptyParts drops the empty piece after the final newline, so the list has exactly one
    // entry per command.
    QCOMPARE(readLog().split('\n', Qt::SkipEmptyParts), expected);
}

void TestServiceTool::listingLines_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("three columns") << QByteArray("cups.service enabled enabled\n")
                                   << QStringList{"cups|CUPS Scheduler|enabled|active"};
    // The state file says bluetooth is disabled; the listing's state decides.
    QTest::newRow("two columns, no query for the state")
        << QByteArray("bluetooth.service enabled\ncups.service disabled\n")
        << QStringList{"bluetooth|Bluetooth service|enabled|inactive", "cups|CUPS Scheduler|disabled|active"};
    // Only the first state column counts: bluetooth with "disabled enabled" comes out disabled,
    // and nodesc with "enabled disabled" comes out enabled.
    QTest::newRow("vendor preset disagrees")
        << QByteArray("bluetooth.service disabled enabled\nnodesc.service enabled disabled\n")
        << QStringList{"bluetooth|Bluetooth service|disabled|inactive", "nodesc|Unknown|enabled|active"};
    QTest::newRow("doubled suffix") << QByteArray("foo.service.service enabled enabled\n")
                                    << QStringList{"foo|Foo with a doubled suffix|enabled|active"};
    // Spaces, tabs and the trailing carriage return are all trimmed before the columns are split,
    // so this line gives the same row as the plain three-column case.
    QTest::newRow("blanks and tabs around") << QByteArray("  \tcups.service\t enabled   enabled  \r\n")
                                            << QStringList{"cups|CUPS Scheduler|enabled|active"};
    // Column headers, template units named with "@.", blank lines and the count footer all give no
    // rows and no queries.
    QTest::newRow("header, footer, templates")
        << QByteArray("UNIT FILE STATE VENDOR PRESET\ngetty@.service enabled enabled\n"
                      "container-getty@.service static -\n\n2 unit files listed.\n")
        << QStringList{};
    QTest::newRow("nothing") << QByteArray() << QStringList{};
    // Unit names that systemctl would take for options, or garbage, are left
    // out: no row, and nothing of them is handed to systemctl.
    QTest::newRow("option-like unit") << QByteArray("--root=x.service enabled enabled\n-.service enabled\n"
                                                    "cups.service enabled enabled\n")
                                      << QStringList{"cups|CUPS Scheduler|enabled|active"};
    // The length is given explicitly because the literal holds a NUL that would otherwise end the
    // array: 3 bytes, ".service" (8), NUL, a space, "enabled" (7), a newline and 0x7f make 22.
    QTest::newRow("binary garbage") << QByteArray("\x01\xff\xfe.service\0 enabled\n\x7f", 22) << QStringList{};
}

void TestServiceTool::listingLines()
{
    QFETCH(QByteArray, listing);
    QFETCH(QStringList, expected);

    useListing(listing);
    // One warning is expected for each line that starts with '-' or 0x01; QtTest fails when an
    // expected message never arrives, so this checks that every such line is reported. For
    // example, the option-like row expects two warnings.
    for (const QByteArray &line : listing.split('\n')) {
        if (line.startsWith('-') || line.startsWith('\x01'))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Leaving out the unit"));
    }
    QCOMPARE(describe(ServiceTool::listServices()), expected);
    // Only the listing and the kept units' own queries ran.
    QCOMPARE(readLog().count(QLatin1Char('\n')), 1 + 2 * expected.size());
}

void TestServiceTool::description_data()
{
    QTest::addColumn<QByteArray>("unitFile");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[Unit]\nDescription=Print spooler\n") << "Print spooler";
    // The blank after '=' is kept in the value, so the description is " Foo" with its leading
    // space.
    QTest::newRow("blanks around =, kept") << QByteArray("[Unit]\nDescription = Foo\n") << " Foo";
    // The value is what follows the last '=' on the line, so "Set a=b and c=d" gives "d".
    QTest::newRow("= in the value") << QByteArray("[Unit]\nDescription=Set a=b and c=d\n") << "d";
    // A present but empty Description gives an empty string, not "Unknown".
    QTest::newRow("empty value") << QByteArray("[Unit]\nDescription=\nAfter=x\n") << "";
    // The first matching line wins, even when a later [Unit] section sets Description again.
    QTest::newRow("first of two") << QByteArray("[Unit]\nDescription=Main\n# drop-in\n[Unit]\nDescription=Override\n")
                                  << "Main";
    QTest::newRow("indented line does not count") << QByteArray("[Unit]\n  Description=Indented\n") << "Unknown";
    QTest::newRow("no Description") << QByteArray("[Unit]\nAfter=network.target\n") << "Unknown";
    QTest::newRow("empty file") << QByteArray() << "Unknown";
    // "(missing)" is a marker: description() then writes no .cat file, so the fake cat finds
    // nothing for the unit.
    QTest::newRow("no file at all") << QByteArray("(missing)") << "Unknown";
}

void TestServiceTool::description()
{
    QFETCH(QByteArray, unitFile);
    QFETCH(QString, expected);

    if (unitFile != "(missing)")
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("probe.service.cat")), unitFile));
    QCOMPARE(ServiceTool::getServiceDescription(QStringLiteral("probe.service")), expected);
    // Exactly one cat is run, using the unit name as given with its suffix.
    QCOMPARE(readLog(), QStringLiteral("systemctl cat probe.service\n"));
}

void TestServiceTool::stateQueries_data()
{
    QTest::addColumn<QByteArray>("stateLine");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("active");

    // Only the exact lowercase words "enabled" and "active" count as true; enabled-runtime,
    // static, masked, failed, activating, reloading and other capitalisations are all false.
    QTest::newRow("enabled, active") << QByteArray("probe.service enabled active") << true << true;
    QTest::newRow("disabled, inactive") << QByteArray("probe.service disabled inactive") << false << false;
    QTest::newRow("static, failed") << QByteArray("probe.service static failed") << false << false;
    QTest::newRow("masked, activating") << QByteArray("probe.service masked activating") << false << false;
    QTest::newRow("enabled-runtime, reloading")
        << QByteArray("probe.service enabled-runtime reloading") << false << false;
    QTest::newRow("other case") << QByteArray("probe.service Enabled Active") << false << false;
    // An empty state file leaves the unit unknown to the fake, and both answers are false.
    QTest::newRow("unknown unit") << QByteArray() << false << false;
}

void TestServiceTool::stateQueries()
{
    QFETCH(QByteArray, stateLine);
    QFETCH(bool, enabled);
    QFETCH(bool, active);

    // The state file is replaced by this single line, so only probe is known to the fake.
    QVERIFY(writeFile(statePath(), stateLine + '\n'));
    // Asked without the suffix, as the services page asks.
    QCOMPARE(ServiceTool::serviceIsEnabled(QStringLiteral("probe")), enabled);
    QCOMPARE(ServiceTool::serviceIsActive(QStringLiteral("probe")), active);
    // The name is passed on unchanged, without a ".service" suffix being added.
    QCOMPARE(readLog(), QStringLiteral("systemctl is-enabled probe\nsystemctl is-active probe\n"));
}

void TestServiceTool::optionLikeUnitsAreNotQueried()
{
    // Option-like names and the empty name are refused before systemctl runs. Each of the three
    // calls warns once, so three warnings are expected per name.
    for (const QString &unit : {QStringLiteral("--root=/tmp/x"), QStringLiteral("-H"), QString()}) {
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not asking systemctl about the unit"));
        QCOMPARE(ServiceTool::getServiceDescription(unit), QStringLiteral("Unknown"));
        QVERIFY(!ServiceTool::serviceIsEnabled(unit));
        QVERIFY(!ServiceTool::serviceIsActive(unit));
    }
    // An empty log shows that no refused name reached systemctl.
    QCOMPARE(readLog(), QString());
}

void TestServiceTool::changeCommands_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("command");

    // running selects changeServiceActive (start or stop), and otherwise changeServiceStatus
    // (enable or disable); on chooses the direction.
    QTest::newRow("enable") << false << true << "cups" << true << "pkexec systemctl enable cups\n";
    QTest::newRow("disable") << false << false << "cups" << true << "pkexec systemctl disable cups\n";
    QTest::newRow("start") << true << true << "cups" << true << "pkexec systemctl start cups\n";
    QTest::newRow("stop") << true << false << "cups" << true << "pkexec systemctl stop cups\n";
    // The backslashes come from the log's shell-style quoting and show that the whole name reached
    // pkexec as a single argument.
    QTest::newRow("shell syntax stays one argument")
        << false << true << "a b;$(touch x)" << true << "pkexec systemctl enable a\\ b\\;\\$\\(touch\\ x\\)\n";
    QTest::newRow("name with @ and dots")
        << true << true << "openvpn@home.conf" << true << "pkexec systemctl start openvpn@home.conf\n";
    // Would be an option of systemctl running as root: refused, nothing run.
    QTest::newRow("leading dash") << false << false << "--root=/tmp/x" << false << "";
    QTest::newRow("single dash") << true << false << "-H" << false << "";
    QTest::newRow("empty") << true << true << "" << false << "";
    // A name containing a control character is refused, just like option-like and empty names.
    QTest::newRow("control character") << false << true << "a\nb" << false << "";
}

void TestServiceTool::changeCommands()
{
    QFETCH(bool, running);
    QFETCH(bool, on);
    QFETCH(QString, name);
    QFETCH(bool, result);
    QFETCH(QString, command);

    // Each refused row must warn once; rows that are run must not warn.
    if (!result)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not running systemctl"));
    const bool returned = running ? ToolCenter::instance()->changeServiceActive(name, on)
                                  : ToolCenter::instance()->changeServiceStatus(name, on);
    QCOMPARE(returned, result);
    QCOMPARE(readLog(), command);
}

void TestServiceTool::changesTakeEffectOnlyWhenAuthorised_data()
{
    QTest::addColumn<QByteArray>("pkexecRun");
    QTest::addColumn<QByteArray>("pkexecExit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabledAfter");
    QTest::addColumn<bool>("activeAfter");
    QTest::addColumn<QString>("log");

    // With FAKE_PKEXEC_RUN set, the fake pkexec runs the inner systemctl, which shows up as a
    // second log line without "pkexec".
    QTest::newRow("authorised") << QByteArray("1") << QByteArray() << "bluetooth" << true << true
                                << "pkexec systemctl enable bluetooth\nsystemctl enable bluetooth\n"
                                   "systemctl is-enabled bluetooth\n"
                                   "pkexec systemctl start bluetooth\nsystemctl start bluetooth\n"
                                   "systemctl is-active bluetooth\n";
    // With exit 126 the fake pkexec runs nothing, yet both change calls still return true; only
    // the follow-up queries show that nothing changed.
    QTest::newRow("refused") << QByteArray("1") << QByteArray("126") << "bluetooth" << false << false
                             << "pkexec systemctl enable bluetooth\nsystemctl is-enabled bluetooth\n"
                                "pkexec systemctl start bluetooth\nsystemctl is-active bluetooth\n";
    // systemctl fails on a unit that does not exist; the change still says true.
    QTest::newRow("no such unit") << QByteArray("1") << QByteArray() << "nosuch" << false << false
                                  << "pkexec systemctl enable nosuch\nsystemctl enable nosuch\n"
                                     "systemctl is-enabled nosuch\n"
                                     "pkexec systemctl start nosuch\nsystemctl start nosuch\n"
                                     "systemctl is-active nosuch\n";
}

void TestServiceTool::changesTakeEffectOnlyWhenAuthorised()
{
    QFETCH(QByteArray, pkexecRun);
    QFETCH(QByteArray, pkexecExit);
    QFETCH(QString, name);
    QFETCH(bool, enabledAfter);
    QFETCH(bool, activeAfter);
    QFETCH(QString, log);

    qputenv("FAKE_PKEXEC_RUN", pkexecRun);
    qputenv("FAKE_PKEXEC_EXIT", pkexecExit);
    // Both answers must start out false, so a true afterwards can only come from the change.
    QVERIFY(!ServiceTool::serviceIsEnabled(name));
    QVERIFY(!ServiceTool::serviceIsActive(name));
    // The log is cleared after the precondition queries, so the comparison covers only the changes
    // and their follow-ups.
    QVERIFY(writeFile(qEnvironmentVariable("FAKEBIN_LOG"), QByteArray()));

    QVERIFY(ServiceTool::changeServiceStatus(name, true));
    QCOMPARE(ServiceTool::serviceIsEnabled(name), enabledAfter);
    QVERIFY(ServiceTool::changeServiceActive(name, true));
    QCOMPARE(ServiceTool::serviceIsActive(name), activeAfter);
    QCOMPARE(readLog(), log);
}

void TestServiceTool::failingSystemctl_data()
{
    QTest::addColumn<bool>("missing");

    // PATH then holds only the temporary folder, which contains no systemctl.
    QTest::newRow("not installed") << true;
    QTest::newRow("crashes") << false;
}

void TestServiceTool::failingSystemctl()
{
    QFETCH(bool, missing);

    const QByteArray path = qgetenv("PATH");
    // The old PATH is saved so it can be restored below.
    if (missing)
        qputenv("PATH", QFile::encodeName(m_dir->path()));
    else
        qputenv("FAKE_SYSTEMCTL_SIGNAL", "KILL");

    // Each of the four calls reports one critical message, whatever its text.
    for (int i = 0; i < 4; ++i)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(".+"));
    const ServiceList services = ServiceTool::listServices();
    const QString description = ServiceTool::getServiceDescription(QStringLiteral("cups.service"));
    const bool enabled = ServiceTool::serviceIsEnabled(QStringLiteral("cups"));
    const bool active = ServiceTool::serviceIsActive(QStringLiteral("cups"));
    // PATH is restored before any check can return early, so a failure here does not leave later
    // tests without their fake tools.
    qputenv("PATH", path);

    QVERIFY(services.isEmpty());
    QCOMPARE(description, QStringLiteral("Unknown"));
    QVERIFY(!enabled);
    QVERIFY(!active);
}

// No GUI application object is needed, because ServiceTool only runs processes.
QTEST_GUILESS_MAIN(TestServiceTool)

#include "tst_servicetool.moc"
