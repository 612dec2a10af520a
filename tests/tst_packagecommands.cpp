// SPDX-License-Identifier: GPL-3.0-or-later
// The package tool: which manager is picked, how each manager's listing is
// read and the exact removal commands (through the fake pkexec). dpkg, rpm
// and pacman are the fakes of tests/fakebin, fed from tests/fixtures/packages.
#include "core/system/commandrunner.h"
#include "core/packages/packagecommands.h"
#include "core/system/toolcenter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Lets the manager kind be a QTest column.
Q_DECLARE_METATYPE(PackageManagerKind)

namespace {

// The trailing slash lets fixture names be appended directly.
const QString fixtureDir = QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures/packages/");

// The environment variable through which the fake of this manager's listing
// program is told what to print.
QByteArray outputVariable(PackageManagerKind kind)
{
    // Apt's listing runs dpkg and both rpm-based managers run rpm. Every other kind falls through
    // to pacman's variable, Zypper and Unknown included.
    switch (kind) {
    case PackageManagerKind::Apt:
        return "FAKE_DPKG_OUTPUT";
    case PackageManagerKind::Dnf:
    case PackageManagerKind::Yum:
        return "FAKE_RPM_OUTPUT";
    default:
        return "FAKE_PACMAN_OUTPUT";
    }
}

QString readLog()
{
    // An unreadable log gives an empty string, which compares equal to "no command run".
    QFile log(qEnvironmentVariable("FAKEBIN_LOG"));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(log.readAll());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if the file opened and every byte was written; an empty array writes zero bytes
    // and so gives true.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestPackageCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startupDetectionUsesTheSearchPath();
    void detectionOrder_data();
    void detectionOrder();
    void listing_data();
    void listing();
    void messyOutputGivesTheSameNames_data();
    void messyOutputGivesTheSameNames();
    void garbageOutputGivesNoUnusableNames_data();
    void garbageOutputGivesNoUnusableNames();
    void removal_data();
    void removal();
    void toolCenterForwardsToTheTool();

private:
    // The manager detected before any test changes PATH or forces a manager.
    PackageManagerKind m_startManager = PackageManagerKind::Unknown;
    // Holds the rewritten fixture copies; it is removed together with the test object.
    QTemporaryDir m_temp;
};

void TestPackageCommands::initTestCase()
{
    // Read first, before any test can change the search path or force a manager.
    m_startManager = detectedManager();
    QVERIFY(m_temp.isValid());
    QVERIFY(!qEnvironmentVariable("FAKEBIN_LOG").isEmpty());
    // Proves that the fakes shadow the real programs on PATH, so no test drives a real package
    // tool.
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("dpkg")),
             QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fakebin/dpkg"));
}

void TestPackageCommands::init()
{
    QFile log(qEnvironmentVariable("FAKEBIN_LOG"));
    // Each test starts with an empty shared log, so it can compare the whole log with just the
    // commands it caused.
    QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

void TestPackageCommands::cleanup()
{
    // The fake outputs and the pkexec exit code would otherwise carry over into the next row.
    qunsetenv("FAKE_DPKG_OUTPUT");
    qunsetenv("FAKE_RPM_OUTPUT");
    qunsetenv("FAKE_PACMAN_OUTPUT");
    qunsetenv("FAKE_PKEXEC_EXIT");
}

void TestPackageCommands::startupDetectionUsesTheSearchPath()
{
    // The search path has not changed since start, so the manager found then
    // is what the real availability check finds now.
    QCOMPARE(m_startManager, PackageCommands::detectManager(&CommandRunner::isProgramAvailable));
}

void TestPackageCommands::detectionOrder_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<PackageManagerKind>("expected");

    // Detection follows a fixed priority: apt-get, dnf, yum, pacman, zypper. The rows create the
    // programs lowest first, so the order of creation cannot decide the result.
    QTest::newRow("apt-get and dnf") << QStringList{"dnf", "apt-get"} << PackageManagerKind::Apt;
    QTest::newRow("all five") << QStringList{"zypper", "pacman", "yum", "dnf", "apt-get"} << PackageManagerKind::Apt;
    QTest::newRow("dnf and yum") << QStringList{"yum", "dnf"} << PackageManagerKind::Dnf;
    QTest::newRow("yum and pacman") << QStringList{"pacman", "yum"} << PackageManagerKind::Yum;
    QTest::newRow("pacman only") << QStringList{"pacman"} << PackageManagerKind::Pacman;
    QTest::newRow("zypper and rpm") << QStringList{"rpm", "zypper"} << PackageManagerKind::Zypper;
    // dpkg alone is not enough: Apt needs apt-get itself.
    QTest::newRow("dpkg but no apt-get") << QStringList{"dpkg"} << PackageManagerKind::Unknown;
    QTest::newRow("none") << QStringList{} << PackageManagerKind::Unknown;
}

void TestPackageCommands::detectionOrder()
{
    QFETCH(QStringList, present);
    QFETCH(PackageManagerKind, expected);

    // A search path made of one folder of empty programs, checked with the
    // same availability test the program uses at start.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    for (const QString &name : present) {
        const QString path = bin.filePath(name);
        QVERIFY(writeFile(path, QByteArray()));
        // An empty file that its owner may execute already counts as an available program.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds only this folder while detection runs and is restored before the comparison, so a
    // failing row does not leave it changed.
    qputenv("PATH", QFile::encodeName(bin.path()));
    const PackageManagerKind found = PackageCommands::detectManager(&CommandRunner::isProgramAvailable);
    qputenv("PATH", oldPath);
    QCOMPARE(found, expected);
}

void TestPackageCommands::listing_data()
{
    QTest::addColumn<PackageManagerKind>("manager");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("expected");

    // rpm -qa lines are kept whole, version and architecture included, and the same list is
    // expected under dnf and yum.
    const QStringList rpmNames{"bash-5.1.8-6.el9.x86_64", "glibc-2.34-60.el9.x86_64", "gpg-pubkey-fd431d51-4ae0493b",
                               "python3-libs-3.9.16-1.el9.x86_64"};

    // Only install lines count; tabs or blanks separate; :arch suffixes stay.
    QTest::newRow("dpkg") << PackageManagerKind::Apt << "dpkg-selections.txt"
                          << "dpkg --get-selections\n"
                          << QStringList{"adduser", "libc6:amd64", "libc6:i386", "install-info", "spaced"};
    // Dnf and Yum share the rpm listing and its parsing.
    QTest::newRow("rpm under dnf") << PackageManagerKind::Dnf << "rpm-qa.txt"
                                   << "rpm -qa\n"
                                   << rpmNames;
    QTest::newRow("rpm under yum") << PackageManagerKind::Yum << "rpm-qa.txt"
                                   << "rpm -qa\n"
                                   << rpmNames;
    QTest::newRow("pacman") << PackageManagerKind::Pacman << "pacman-q.txt"
                            << "pacman -Q\n"
                            << QStringList{"acl", "bash", "lib32-glibc", "linux"};

    // A listing program that prints nothing (missing, failing) gives no
    // names at all, not one empty name.
    QTest::newRow("dpkg prints nothing") << PackageManagerKind::Apt << ""
                                         << "dpkg --get-selections\n"
                                         << QStringList{};
    QTest::newRow("rpm prints nothing") << PackageManagerKind::Dnf << ""
                                        << "rpm -qa\n"
                                        << QStringList{};
    QTest::newRow("pacman prints nothing") << PackageManagerKind::Pacman << ""
                                           << "pacman -Q\n"
                                           << QStringList{};

    // No listing command at all for managers we cannot drive.
    QTest::newRow("zypper") << PackageManagerKind::Zypper << "rpm-qa.txt"
                            << "" << QStringList{};
    // The fixture is set but never read; the empty expected log shows that no program was started.
    QTest::newRow("unknown") << PackageManagerKind::Unknown << "dpkg-selections.txt"
                             << "" << QStringList{};
}

void TestPackageCommands::listing()
{
    QFETCH(PackageManagerKind, manager);
    QFETCH(QString, fixture);
    QFETCH(QString, command);
    QFETCH(QStringList, expected);

    // Forces the manager instead of detecting it, so each row drives one parser whatever programs
    // are on PATH.
    PackageCommands::setManagerForTesting(manager);
    if (!fixture.isEmpty()) {
        // Every fake gets the fixture, so a wrong listing program shows.
        for (const char *variable : {"FAKE_DPKG_OUTPUT", "FAKE_RPM_OUTPUT", "FAKE_PACMAN_OUTPUT"})
            qputenv(variable, QFile::encodeName(fixtureDir + fixture));
    }

    QCOMPARE(PackageCommands::installedPackages(), expected);
    // The log shows which listing program ran, with which arguments, and that it ran exactly once.
    QCOMPARE(readLog(), command);
}

void TestPackageCommands::messyOutputGivesTheSameNames_data()
{
    QTest::addColumn<PackageManagerKind>("manager");
    QTest::addColumn<QString>("fixture");

    QTest::newRow("dpkg") << PackageManagerKind::Apt << "dpkg-selections.txt";
    QTest::newRow("rpm") << PackageManagerKind::Dnf << "rpm-qa.txt";
    QTest::newRow("pacman") << PackageManagerKind::Pacman << "pacman-q.txt";
}

void TestPackageCommands::messyOutputGivesTheSameNames()
{
    QFETCH(PackageManagerKind, manager);
    QFETCH(QString, fixture);

    PackageCommands::setManagerForTesting(manager);
    // Only this manager's fake gets the clean fixture, and its parse is the reference that the
    // messy copy must match.
    qputenv(outputVariable(manager), QFile::encodeName(fixtureDir + fixture));
    const QStringList clean = PackageCommands::installedPackages();
    QVERIFY(!clean.isEmpty());

    // The same listing with CRLF line ends, blank lines, lines of only white
    // space and trailing blanks.
    QFile source(fixtureDir + fixture);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The file opens with a CRLF line, a line of blanks and tabs, and another CRLF.
    QByteArray messy = "\r\n \t \r\n";
    // Each original line gets a trailing blank and is followed by an empty CRLF line and a
    // tab-only line. The last piece of the split is empty, so the file also ends in such lines.
    for (const QByteArray &line : source.readAll().split('\n'))
        messy += line + " \r\n\r\n\t\r\n";
    // The prefix keeps the copy apart from other files in the temporary folder.
    const QString messyPath = m_temp.filePath(QStringLiteral("messy-") + fixture);
    QVERIFY(writeFile(messyPath, messy));
    qputenv(outputVariable(manager), QFile::encodeName(messyPath));

    QCOMPARE(PackageCommands::installedPackages(), clean);
}

void TestPackageCommands::garbageOutputGivesNoUnusableNames_data()
{
    QTest::addColumn<PackageManagerKind>("manager");

    QTest::newRow("dpkg") << PackageManagerKind::Apt;
    QTest::newRow("rpm") << PackageManagerKind::Dnf;
    QTest::newRow("pacman") << PackageManagerKind::Pacman;
}

void TestPackageCommands::garbageOutputGivesNoUnusableNames()
{
    QFETCH(PackageManagerKind, manager);

    PackageCommands::setManagerForTesting(manager);
    // Only the "survivor install" line is a well-formed entry. The test checks what comes out of
    // the parser, not how each of the other lines is treated.
    static const char raw[] = "\x00\x01\x02 install\n"
                              "\xff\xfe\xfd\tinstall\n"
                              "a\x00"
                              "b install\n"
                              "\x1b[31mred\x1b[0m install\n"
                              "--force-all install\n"
                              "\r\r\r\n"
                              "\x7f\n"
                              "survivor install\n"
                              "\x80\x81\x82\x83";
    // The length is sizeof minus the terminating NUL, so the embedded NUL bytes stay in the data
    // instead of ending it.
    const QByteArray garbage(raw, sizeof raw - 1);
    const QString path = m_temp.filePath(QStringLiteral("garbage"));
    QVERIFY(writeFile(path, garbage));
    qputenv(outputVariable(manager), QFile::encodeName(path));

    const QStringList names = PackageCommands::installedPackages();
    // The one sound line still comes through (rpm keeps the whole line).
    QVERIFY2(names.contains(QStringLiteral("survivor")) || names.contains(QStringLiteral("survivor install")),
             qPrintable(names.join(QLatin1Char('|'))));
    // Every name that comes out must be usable: not empty, not readable as an option and free of
    // control characters.
    for (const QString &name : names) {
        QVERIFY(!name.isEmpty());
        QVERIFY2(!name.startsWith(QLatin1Char('-')), qPrintable(name));
        for (const QChar ch : name)
            QVERIFY2(ch.category() != QChar::Other_Control, qPrintable(name));
    }
}

void TestPackageCommands::removal_data()
{
    QTest::addColumn<PackageManagerKind>("manager");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("pkexecExit");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("refused");

    const QStringList ab{"a", "b"};
    // apt, dnf and yum share one form: pkexec, the tool, remove -y, then the names in the order
    // given.
    QTest::newRow("apt") << PackageManagerKind::Apt << ab << QByteArray("0") << true << "pkexec apt-get remove -y a b\n"
                         << 0;
    QTest::newRow("dnf") << PackageManagerKind::Dnf << ab << QByteArray("0") << true << "pkexec dnf remove -y a b\n"
                         << 0;
    QTest::newRow("yum") << PackageManagerKind::Yum << ab << QByteArray("0") << true << "pkexec yum remove -y a b\n"
                         << 0;
    // pacman gets the names first, then --noconfirm -R.
    QTest::newRow("pacman") << PackageManagerKind::Pacman << ab << QByteArray("0") << true
                            << "pkexec pacman a b --noconfirm -R\n"
                            << 0;
    // Managers without a removal command return false and start nothing, so the log stays empty.
    QTest::newRow("zypper") << PackageManagerKind::Zypper << ab << QByteArray("0") << false << "" << 0;
    QTest::newRow("unknown") << PackageManagerKind::Unknown << ab << QByteArray("0") << false << "" << 0;

    // A refused authorisation cannot be told from success.
    QTest::newRow("pkexec refused") << PackageManagerKind::Apt << ab << QByteArray("126") << true
                                    << "pkexec apt-get remove -y a b\n"
                                    << 0;
    // Shell syntax in a name is just part of that one argument.
    QTest::newRow("shell syntax") << PackageManagerKind::Apt << QStringList{"a b;$(touch x)", "libc6:i386"}
                                  << QByteArray("0") << true
                                  << "pkexec apt-get remove -y a\\ b\\;\\$\\(touch\\ x\\) libc6:i386\n"
                                  << 0;
    // Names that would be read as options, or are empty, are not passed on.
    QTest::newRow("option-like names") << PackageManagerKind::Pacman << QStringList{"--root=/", "a", "", "-y"}
                                       << QByteArray("0") << true << "pkexec pacman a --noconfirm -R\n"
                                       << 3;
    // Nothing left to remove: no password prompt for nothing, and false.
    QTest::newRow("no usable name") << PackageManagerKind::Apt << QStringList{"", "-f"} << QByteArray("0") << false
                                    << "" << 2;
    // An empty list gives false, with nothing logged and no warning.
    QTest::newRow("no names") << PackageManagerKind::Dnf << QStringList{} << QByteArray("0") << false << "" << 0;
}

void TestPackageCommands::removal()
{
    QFETCH(PackageManagerKind, manager);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, pkexecExit);
    QFETCH(bool, result);
    QFETCH(QString, command);
    QFETCH(int, refused);

    PackageCommands::setManagerForTesting(manager);
    qputenv("FAKE_PKEXEC_EXIT", pkexecExit);
    // Each refused name must log one "Not removing a package" warning; QTest fails the row if an
    // expected warning never appears.
    for (int i = 0; i < refused; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not removing a package")));
    // The result is true whenever pkexec was started, whatever it exits with, as the
    // pkexec-refused row shows.
    QCOMPARE(PackageCommands::removePackages(names), result);
    QCOMPARE(readLog(), command);
}

void TestPackageCommands::toolCenterForwardsToTheTool()
{
    // A singleton: a second call returns the same object.
    ToolCenter *center = ToolCenter::instance();
    QVERIFY(center);
    QCOMPARE(ToolCenter::instance(), center);

    PackageCommands::setManagerForTesting(PackageManagerKind::Pacman);
    qputenv("FAKE_PACMAN_OUTPUT", QFile::encodeName(fixtureDir + QStringLiteral("pacman-q.txt")));
    // The centre passes on what the forced pacman listing gives.
    QCOMPARE(center->installedPackages(), (QStringList{"acl", "bash", "lib32-glibc", "linux"}));
    QVERIFY(center->removePackages({QStringLiteral("acl"), QStringLiteral("linux")}));
    // Both calls land in the one log, in order: the listing, then the removal.
    QCOMPARE(readLog(), QStringLiteral("pacman -Q\npkexec pacman acl linux --noconfirm -R\n"));
}

QTEST_GUILESS_MAIN(TestPackageCommands)
#include "tst_packagecommands.moc"
