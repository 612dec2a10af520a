// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/commandrunner.h"
#include "core/system/fileaccess.h"
#include "core/system/logging.h"
#include "core/system/sizeformat.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestUtilities : public QObject
{
    Q_OBJECT
private slots:
    void runReturnsTrimmedStdoutWhateverTheExitCode_data();
    void runReturnsTrimmedStdoutWhateverTheExitCode();
    void runReturnsWhenTheProgramEndsThoughItsChildHoldsTheOutput();
    void runThrowsWhenProgramCannotRunOrCrashes_data();
    void runThrowsWhenProgramCannotRunOrCrashes();
    void runAsRootPassesProgramAndArgumentsToPkexec();
    void runAsRootLogsInTheCallersCategoryWhenPkexecIsMissing();
    void isProgramAvailable();
    void isSafeArgument_data();
    void isSafeArgument();

    void readTextStopsAtNulAndIsNullWhenMissing();
    void readLinesTrimsAndKeepsEmptyParts_data();
    void readLinesTrimsAndKeepsEmptyParts();
    void writeTextAppendsNewlineAndReportsFailure();

    void formatSize_data();
    // Both columns are filled in every row: the long form spells the unit out (Byte, KB, MB) and
    // the short form keeps one letter, both with one decimal once the value reaches 1024.
    void formatSize();
    void formatSizeIgnoresLocale();

private:
    QString writeFile(const QString &path, const QByteArray &bytes);
    // One temporary directory is shared by all slots; each test picks its own file names in it.
    // The pkexec test also puts it alone on PATH, so only programs placed there could be found.
    QTemporaryDir m_temp;
};

// Creates any missing parent folders first. An open failure is ignored, and the later read then
// fails in the test. The path is returned so a call can be used inline.
QString TestUtilities::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void TestUtilities::runReturnsTrimmedStdoutWhateverTheExitCode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    // Leading blanks and the trailing newline are trimmed, and exit code 3 still yields the output
    // rather than an error.
    QTest::newRow("exit code 3") << QStringList{"-c", "printf '  hello\\n'; exit 3"} << QByteArray() << "hello";
    QTest::newRow("stderr dropped") << QStringList{"-c", "echo out; echo err >&2"} << QByteArray() << "out";
    QTest::newRow("input passed") << QStringList{"-c", "cat"} << QByteArray("piped\n") << "piped";
    // The "_" fills bash's $0, so "$@" is exactly the four following arguments. They come back
    // unexpanded, which shows run passes each one to the program as is.
    QTest::newRow("arguments verbatim") << QStringList{"-c", "printf '%s|' \"$@\"", "_", "a b", "$HOME", ";"}
                                        << QByteArray() << "a b|$HOME|;|";
    QTest::newRow("no output") << QStringList{"-c", "true"} << QByteArray() << "";
    // More than a pipe holds, both ways: the input must be fed while the
    // output is read, or both programs wait for each other.
    const QByteArray large(1 << 20, 'x');
    QTest::newRow("input and output larger than a pipe")
        << QStringList{"-c", "cat"} << large << QString::fromLatin1(large);
}

void TestUtilities::runReturnsTrimmedStdoutWhateverTheExitCode()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(CommandRunner::run(QStringLiteral("bash"), arguments, input), expected);
}

// The program has ended when it exits, even if a program it started in the
// background still holds its output open (as QProcess had it): waiting for
// the pipe would wait as long as that program runs.
void TestUtilities::runReturnsWhenTheProgramEndsThoughItsChildHoldsTheOutput()
{
    // Bash starts sleep in the background, prints its pid and exits at once. The sleep inherits
    // stdout, so run must stop at bash's exit, not at end of file.
    const QString left = CommandRunner::run(QStringLiteral("bash"),
                                            {QStringLiteral("-c"), QStringLiteral("sleep 1000 & echo $!")});
    bool isPid = false;
    const int pid = left.toInt(&isPid);
    QVERIFY2(isPid && pid > 0, qPrintable(left));
    // Killing the leftover sleep succeeds only if it is still running, and the kill keeps it from
    // outliving the test.
    QCOMPARE(kill(pid, SIGKILL), 0);
}

void TestUtilities::runThrowsWhenProgramCannotRunOrCrashes_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("not on PATH") << "tidvarn-no-such-program" << QStringList{} << QByteArray();
    // The shell kills itself with SIGSEGV after printing, so a crash must throw even when some
    // output was produced.
    QTest::newRow("crashes") << "bash" << QStringList{"-c", "echo partial; kill -SEGV $$"} << QByteArray();
    // The program closes its input while more is still to come. A failed
    // write, and SIGPIPE must not end the test's process.
    QTest::newRow("input closed unread") << "bash" << QStringList{"-c", "exec 0<&-; echo partial; sleep 0.2"}
                                         << QByteArray(1 << 20, 'x');
}

void TestUtilities::runThrowsWhenProgramCannotRunOrCrashes()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    bool thrown = false;
    try {
        CommandRunner::run(program, arguments, input);
    } catch (const QString &error) {
        // Only a QString with text counts. An empty message or another exception type fails the
        // row.
        thrown = !error.isEmpty();
    }
    QVERIFY(thrown);
}

void TestUtilities::runAsRootPassesProgramAndArgumentsToPkexec()
{
    // FAKEBIN_LOG is set by the test environment. The fake pkexec writes the command line it was
    // given there.
    const QString log = qEnvironmentVariable("FAKEBIN_LOG");
    QVERIFY(!log.isEmpty());
    // Truncating the log first means the comparison sees only this call's record.
    QFile::resize(log, 0);
    qputenv("FAKE_PKEXEC_STDOUT", "done\n");
    const QString output = CommandRunner::runAsRoot(
        lcUninstall, QStringLiteral("apt-get"),
        {QStringLiteral("remove"), QStringLiteral("-y"), QStringLiteral("a b"), QStringLiteral("c;rm")});
    qunsetenv("FAKE_PKEXEC_STDOUT");
    QCOMPARE(output, QStringLiteral("done"));
    QFile recorded(log);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QCOMPARE(recorded.readAll(), QByteArray("pkexec apt-get remove -y a\\ b c\\;rm\n"));
}

namespace {
// Filled by recordCategory while it is the installed handler; each entry is the message type and
// its category name, and the text is dropped.
QList<QPair<QtMsgType, QByteArray>> loggedCategories;
void recordCategory(QtMsgType type, const QMessageLogContext &context, const QString &)
{
    loggedCategories.append({type, QByteArray(context.category)});
}
} // namespace

// The failure is logged where the caller's area can be switched on and off,
// and the caller gets an empty answer rather than an exception.
void TestUtilities::runAsRootLogsInTheCallersCategoryWhenPkexecIsMissing()
{
    const QByteArray path = qgetenv("PATH");
    // With PATH holding only the temporary directory, pkexec cannot be found.
    qputenv("PATH", m_temp.path().toLocal8Bit());
    loggedCategories.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordCategory);
    const QString output = CommandRunner::runAsRoot(lcServices, QStringLiteral("systemctl"), {QStringLiteral("stop")});
    // The old handler is restored before any check, so QtTest's own failure output is not
    // swallowed by recordCategory.
    qInstallMessageHandler(previous);
    qputenv("PATH", path);
    QVERIFY(output.isEmpty());
    // An empty but non-null string separates the failure answer from a missing value.
    QVERIFY(!output.isNull());
    // Exactly one critical message is expected, in category "tidvarn.services".
    QCOMPARE(loggedCategories, (QList<QPair<QtMsgType, QByteArray>>{{QtCriticalMsg, "tidvarn.services"}}));
}

void TestUtilities::isProgramAvailable()
{
    QVERIFY(CommandRunner::isProgramAvailable(QStringLiteral("bash")));
    QVERIFY(!CommandRunner::isProgramAvailable(QStringLiteral("tidvarn-no-such-program")));
}

void TestUtilities::isSafeArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("safe");

    QTest::newRow("package") << "bash" << true;
    QTest::newRow("multiarch package") << "libc6:amd64" << true;
    QTest::newRow("rpm package") << "bash-5.2.15-1.fc38.x86_64" << true;
    QTest::newRow("unit") << "cups.service" << true;
    // Only a leading dash marks an option. Dashes elsewhere, as in "lib-foo-", are allowed, and so
    // is " -y" below, which starts with a blank.
    QTest::newRow("dash inside and at the end") << "lib-foo-" << true;
    QTest::newRow("not Latin") << QStringLiteral("软件包") << true;
    // One argument to exec: no shell ever reads it.
    QTest::newRow("shell syntax") << "a b;$(touch x)" << true;
    // Beyond the empty string, the rejected rows are either option-like (leading dash) or contain
    // a control character: line feed, NUL, ESC, DEL or C1.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("short option") << "-y" << false;
    QTest::newRow("long option") << "--root=/tmp/x" << false;
    QTest::newRow("lone dash") << "-" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << false;
    QTest::newRow("escape sequence") << "\x1b[31mred" << false;
    QTest::newRow("DEL") << "a\x7f" << false;
    QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << false;
    QTest::newRow("blank before a dash") << " -y" << true;
}

void TestUtilities::isSafeArgument()
{
    QFETCH(QString, argument);
    QFETCH(bool, safe);

    QCOMPARE(CommandRunner::isSafeArgument(argument), safe);
}

void TestUtilities::readTextStopsAtNulAndIsNullWhenMissing()
{
    // Bytes after the first NUL are dropped, so "ab\0cd" reads as "ab".
    const QString nul = writeFile(m_temp.filePath(QStringLiteral("nul")), QByteArray("ab\0cd", 5));
    QCOMPARE(FileAccess::readText(nul), QStringLiteral("ab"));
    const QString utf8 = writeFile(m_temp.filePath(QStringLiteral("utf8")), QByteArray(" 电脑管理\n"));
    QCOMPARE(FileAccess::readText(utf8), QStringLiteral(" 电脑管理\n"));
    // A missing file gives a null string, unlike an empty file, which the rows below read as a
    // list with one empty string.
    QVERIFY(FileAccess::readText(m_temp.filePath(QStringLiteral("missing"))).isNull());
}

void TestUtilities::readLinesTrimsAndKeepsEmptyParts_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("missing") << QByteArray() << QStringList{""};
    QTest::newRow("empty") << QByteArray("") << QStringList{""};
    // The expected list shows the whole text is trimmed first and then split on line feeds with
    // empty parts kept: "\n a\n\nb\r\n\n" trims to "a\n\nb", giving "a", "" and "b".
    QTest::newRow("lines") << QByteArray("\n a\n\nb\r\n\n") << QStringList{"a", "", "b"};
    QTest::newRow("carriage return inside") << QByteArray("a\r\nb") << QStringList{"a\r", "b"};
}

void TestUtilities::readLinesTrimsAndKeepsEmptyParts()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    // Each row gets its own file named after its data tag. The "missing" row writes nothing, so
    // its path does not exist.
    QString path = m_temp.filePath(QStringLiteral("lines-%1").arg(QTest::currentDataTag()));
    if (!content.isNull())
        writeFile(path, content);
    QCOMPARE(FileAccess::readLines(path), expected);
}

void TestUtilities::writeTextAppendsNewlineAndReportsFailure()
{
    const QString path = m_temp.filePath(QStringLiteral("written"));
    // The old content is longer than the new, so a write that did not truncate would leave its
    // tail behind.
    writeFile(path, "old content that is longer");
    QVERIFY(FileAccess::writeText(path, QStringLiteral("名字=x")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("名字=x\n"));
    // The parent folders do not exist, and writeText must report false instead of creating them.
    QVERIFY(!FileAccess::writeText(m_temp.filePath(QStringLiteral("no/such/folder/file")), QStringLiteral("x")));
}

void TestUtilities::formatSize_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("longForm");
    QTest::addColumn<QString>("shortForm");
    QTest::newRow("0") << quint64(0) << "0 Byte"
                       << "0 B";
    QTest::newRow("1") << quint64(1) << "1 byte"
                       << "1 b";
    QTest::newRow("512") << quint64(512) << "512 Byte"
                         << "512 B";
    QTest::newRow("1023") << quint64(1023) << "1023 Byte"
                          << "1023 B";
    QTest::newRow("1024") << quint64(1024) << "1.0 KB"
                          << "1.0 K";
    QTest::newRow("1536") << quint64(1536) << "1.5 KB"
                          << "1.5 K";
    // 1048575 / 1024 = 1023.999, which rounds to "1024.0 KB". The unit moves to MB only at
    // 1048576.
    QTest::newRow("2^20 - 1") << quint64(1048575) << "1024.0 KB"
                              << "1024.0 K";
    QTest::newRow("2^20") << quint64(1048576) << "1.0 MB"
                          << "1.0 M";
    QTest::newRow("2 MiB") << (quint64(2) << 20) << "2.0 MB"
                           << "2.0 M";
    QTest::newRow("3 GiB") << (quint64(3) << 30) << "3.0 GB"
                           << "3.0 G";
    // 5 << 38 is 1.25 × 2^40 bytes, shown with one decimal as "1.2".
    QTest::newRow("1.25 TiB") << (quint64(5) << 38) << "1.2 TB"
                              << "1.2 T";
    // 2^64 − 1 bytes is just under 2^24 TiB, so it rounds to 16777216.0. TB is the largest unit.
    QTest::newRow("max") << std::numeric_limits<quint64>::max() << "16777216.0 TB"
                         << "16777216.0 T";
}

void TestUtilities::formatSize()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, longForm);
    QFETCH(QString, shortForm);
    QCOMPARE(SizeFormat::formatSize(bytes), longForm);
    QCOMPARE(SizeFormat::formatSizeShort(bytes), shortForm);
}

void TestUtilities::formatSizeIgnoresLocale()
{
    // German would write the decimal with a comma; the expected "1.5 KB" shows formatSize does not
    // follow the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = SizeFormat::formatSize(1536);
    // The C locale is set back before comparing, so a failed check cannot leave German as the
    // default for later slots.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(text, QStringLiteral("1.5 KB"));
}

QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
