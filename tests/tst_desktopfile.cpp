// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entry files: reading name, icon and state, the main group
// parser and writer, the on/off switch, copies and new program entries.
// Rewrites must never lose the old entry and must keep UTF-8 text intact
// whatever the locale.
#include "core/autostart/desktopfile.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "testprocess.h"

namespace {

// Root folder under which every case makes its scratch folder, read once from the environment.
// initTestCase fails when it is empty, and QtTest then runs none of the test functions, so no case
// builds a relative "case-..." folder in the working directory.
const QString testRoot = qEnvironmentVariable("TIDVARN_TEST_ROOT");

using Strings = QMap<QString, QString>;

// Creates the parent folders first, so a fresh case folder can take paths such as
// autostart/editor.desktop in one call. Truncate drops any earlier content, so getIcon can rewrite
// the same file between checks. A failed QVERIFY or QCOMPARE here returns from this helper only.
// The failure is recorded, but the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Returns a marker text instead of an empty array when the file cannot be opened. A missing file
// therefore fails a comparison visibly rather than matching expected empty content.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Turns each group value into its toString() form inside a QMap. QMap keeps its keys sorted, so
// QCOMPARE ignores the order of the file's lines and prints any difference key by key.
Strings asStrings(const DesktopFile::Group &group)
{
    Strings result;
    for (auto it = group.constBegin(); it != group.constEnd(); ++it)
        result.insert(it.key(), it.value().toString());
    return result;
}

// The main group has a leading comment, a blank line between keys and Hidden=false, and is
// followed by an action group with its own Name and Exec. Copies and switches are compared against
// these exact bytes. Replacing "Hidden=false" with "Hidden=true" gives the disabled form.
const QByteArray twoGroups = "# written by hand\n"
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Editor\n"
                             "\n"
                             "Exec=editor %U\n"
                             "Icon=accessories-text-editor\n"
                             "Hidden=false\n"
                             "[Desktop Action new]\n"
                             "Name=New Window\n"
                             "Exec=editor --new\n";

// A main group with a plain Name, multi-byte UTF-8 values for Name[zh_CN] and Comment[zh_CN], and
// no Hidden line. It ends with Exec, so a switch appends its Hidden line as the last line.
const QByteArray chinese = "[Desktop Entry]\n"
                           "Name=Text Editor\n"
                           "Name[zh_CN]=\xe6\x96\x87\xe6\x9c\xac\xe7\xbc\x96\xe8\xbe\x91\xe5\x99\xa8\n"
                           "Comment[zh_CN]=\xe7\xbc\x96\xe8\xbe\x91\xe6\x96\x87\xe6\x9c\xac\n"
                           "Exec=editor\n";

} // namespace

// Each test function, and each data row of it, runs in a folder that init empties first. Each
// data-driven test pairs a _data function that adds columns and rows with a function that fetches
// those columns by name.
class TestDesktopFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void getName_data();
    void getName();
    void getIcon();
    void isStartup_data();
    void isStartup();
    void switchReadsBack_data();
    void switchReadsBack();

    void readGroup_data();
    void readGroup();
    void readGroupOfEmptyPathIsEmpty();
    void hostileFilesReadAsEmpty_data();
    void hostileFilesReadAsEmpty();

    void switchChangesOnlyTheHiddenLine_data();
    void switchChangesOnlyTheHiddenLine();
    void switchOfFileWithoutMainGroupFails();
    void appliesTo_data();
    void appliesTo();
    void copyToKeepsTheWholeFileEnabled();
    void copyToOfUnreadableSourceWritesNothing_data();
    void copyToOfUnreadableSourceWritesNothing();

    void programEntryPath_data();
    void programEntryPath();
    void programEntryText_data();
    void programEntryText();
    void programEntryTextReadsBackItsName_data();
    void programEntryTextReadsBackItsName();

    void failedRewriteInReadOnlyFolderKeepsEntry();
    void failedRewriteOnFullDiskKeepsEntry();
    void rewriteKeepsPermissionBits_data();
    void rewriteKeepsPermissionBits();
    void switchOfLinkReplacesTheLinkNotItsTarget();
    void switchOfDanglingLinkCreatesNothing();

    void rewriteKeepsUtf8UnderOtherLocaleCodec_data();
    void rewriteKeepsUtf8UnderOtherLocaleCodec();

private:
    // Scratch folder for the running case, named after the test function and rebuilt by init
    // before every row.
    QString m_dir;
};

// A failure here stops QtTest from running any test function, so a missing root halts the whole
// run at once.
void TestDesktopFile::initTestCase()
{
    QVERIFY(!testRoot.isEmpty());
}

void TestDesktopFile::init()
{
    // Uses the function name only, so all rows of one data-driven test share the same folder.
    // Because init runs before every row, each row still starts from an empty folder. This lets
    // each row of hostileFilesReadAsEmpty create its FIFO, socket or link at the same x.desktop
    // path.
    m_dir = QDir(testRoot).filePath(QStringLiteral("case-%1").arg(QTest::currentTestFunction()));
    QDir(m_dir).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir));
}

void TestDesktopFile::cleanup()
{
    // Restores UTF-8 as the locale codec after every row. rewriteKeepsUtf8UnderOtherLocaleCodec
    // changes this codec for the whole process, and later cases would otherwise read and write
    // under ASCII, GB18030 or Latin-1.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

// Rows fix the lookup order: a non-empty Name[zh_CN] wins, an empty one falls back to Name, and
// only keys of the [Desktop Entry] group count.
void TestDesktopFile::getName_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    // Name[zh_CN] comes after Name and is still returned, so the position in the file does not
    // decide which key wins.
    QTest::newRow("zh_CN first") << QByteArray("[Desktop Entry]\nName=Foo\nName[zh_CN]=\xe5\x90\x8d\n")
                                 << QString::fromUtf8("\xe5\x90\x8d");
    QTest::newRow("empty zh_CN falls back") << QByteArray("[Desktop Entry]\nName[zh_CN]=\nName=Foo\n") << "Foo";
    QTest::newRow("only zh_CN") << QByteArray("[Desktop Entry]\nName[zh_CN]=Bar\n") << "Bar";
    // A Name key in an action group that comes before the main group yields an empty name, not
    // "Foo".
    QTest::newRow("other group ignored") << QByteArray("[Desktop Action x]\nName=Foo\n[Desktop Entry]\nIcon=a\n") << "";
    QTest::newRow("both empty") << QByteArray("[Desktop Entry]\nName[zh_CN]=\nName=\n") << "";
    // Would read as a list and drop the entry from the page.
    QTest::newRow("comma in name") << QByteArray("[Desktop Entry]\nName=Foo, the editor\n") << "Foo, the editor";
    // The length of 10 is given explicitly because the literal starts with a NUL and would
    // otherwise be cut to nothing. Bytes that form no header must read as no name, not as an
    // error.
    QTest::newRow("garbage") << QByteArray("\x00\xff\x01[[[\n==\n", 10) << "";
}

void TestDesktopFile::getName()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    const QString path = m_dir + "/entry.desktop";
    writeBytes(path, content);
    // A fresh DesktopFile is built on the file just written, so the name comes from disk.
    QCOMPARE(DesktopFile(path).getName(), name);
}

void TestDesktopFile::getIcon()
{
    const QString path = m_dir + "/entry.desktop";
    writeBytes(path, "[Desktop Entry]\nName=Foo\nIcon=/opt/foo/foo.png\n");
    // An absolute path is returned as written, with no lookup of the icon.
    QCOMPARE(DesktopFile(path).getIcon(), "/opt/foo/foo.png");
    writeBytes(path, "[Desktop Entry]\nName=Foo\n[Other]\nIcon=other\n");
    // The second write replaces the whole file. An Icon key found only in [Other] reads as empty.
    QCOMPARE(DesktopFile(path).getIcon(), "");
    const DesktopFile missing(m_dir + "/missing.desktop");
    QCOMPARE(missing.getName(), "");
    QCOMPARE(missing.getIcon(), "");
    // A missing file counts as enabled, the same as an entry with no Hidden line.
    QVERIFY(missing.isStartup());
}

// Only a lowercase "true" or "1" disables the entry, with spaces and tabs around the key and the
// value ignored. Every other value keeps it enabled.
void TestDesktopFile::isStartup_data()
{
    QTest::addColumn<QByteArray>("hiddenLine");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("absent") << QByteArray() << true;
    QTest::newRow("false") << QByteArray("Hidden=false") << true;
    QTest::newRow("False") << QByteArray("Hidden=False") << true;
    QTest::newRow("0") << QByteArray("Hidden=0") << true;
    QTest::newRow("empty") << QByteArray("Hidden=") << true;
    QTest::newRow("true") << QByteArray("Hidden=true") << false;
    QTest::newRow("1") << QByteArray("Hidden=1") << false;
    QTest::newRow("spaces around") << QByteArray("  Hidden \t= true \t") << false;
    // Within one group the last Hidden line decides. Here it is TRUE, which is not taken as true,
    // so the entry stays enabled.
    QTest::newRow("later line wins") << QByteArray("Hidden=true\nHidden=TRUE") << true;
    // What GLib's reader, and so the session, does not take for true starts.
    QTest::newRow("TRUE") << QByteArray("Hidden=TRUE") << true;
    QTest::newRow("True") << QByteArray("Hidden=True") << true;
    QTest::newRow("yes") << QByteArray("Hidden=yes") << true;
    // A no-break space on either side of "true" is not trimmed like a plain space or tab, so the
    // value no longer equals "true".
    QTest::newRow("no-break space after") << QByteArray("Hidden=true\xc2\xa0") << true;
    QTest::newRow("no-break space before") << QByteArray("Hidden=\xc2\xa0true") << true;
    // The action header starts a new group, so its Hidden=true is outside the main group and is
    // ignored.
    QTest::newRow("in another group") << QByteArray("[Desktop Action x]\nHidden=true") << true;
}

void TestDesktopFile::isStartup()
{
    QFETCH(QByteArray, hiddenLine);
    QFETCH(bool, enabled);
    const QString path = m_dir + "/entry.desktop";
    // For the "false" row, the file holds "[Desktop Entry]\nName=Foo\nHidden=false\n". The
    // "absent" row leaves a blank last line instead.
    writeBytes(path, "[Desktop Entry]\nName=Foo\n" + hiddenLine + "\n");
    QCOMPARE(DesktopFile(path).isStartup(), enabled);
}

// A switch sorts the keys; INI syntax that the entry format does not have (a
// lone quote, a backslash at the end of a value) must not then swallow the
// "Hidden" or "Name" line written after it.
void TestDesktopFile::switchReadsBack_data()
{
    // The name column is the value getName must return both after switching off and after
    // switching back on.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    // Found by fuzz_desktopentry: an unclosed header and a key-less quote.
    QTest::newRow("fuzz: lone quote in an empty key") << QByteArray("[Desktop Entry\n=\"") << "";
    QTest::newRow("lone quote before Hidden and Name")
        << QByteArray("[Desktop Entry]\nName=Disk\nComment=5\" floppy\nExec=disk\n") << "Disk";
    QTest::newRow("backslash ending a value before Hidden")
        << QByteArray("[Desktop Entry]\nName=Foo\nExec=foo \\\nType=Application\n") << "Foo";
    QTest::newRow("quoted value kept as written")
        << QByteArray("[Desktop Entry]\nName=\"Foo\"\nComment=\"\n") << "\"Foo\"";
}

// Each check uses a new DesktopFile, so the state and name are read back from the bytes each
// switch wrote, not from an object's memory.
void TestDesktopFile::switchReadsBack()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    const QString path = m_dir + "/entry.desktop";
    writeBytes(path, content);
    QVERIFY(DesktopFile(path).setStartup(false));
    QVERIFY(!DesktopFile(path).isStartup());
    QCOMPARE(DesktopFile(path).getName(), name);
    QVERIFY(DesktopFile(path).setStartup(true));
    QVERIFY(DesktopFile(path).isStartup());
    QCOMPARE(DesktopFile(path).getName(), name);
}

// readGroup maps each key to its raw value with the sides trimmed. These rows fix how a header
// line is matched to the asked group name.
void TestDesktopFile::readGroup_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("group");
    QTest::addColumn<Strings>("expected");
    QTest::newRow("keys before first header ignored")
        << QByteArray("Name=Stray\n[Desktop Entry]\nName=Foo\n") << "Desktop Entry" << Strings{{"Name", "Foo"}};
    // Later duplicates replace earlier ones, so the map holds Name once, with "Second".
    QTest::newRow("later duplicate wins") << QByteArray("[Desktop Entry]\nName=First\nExec=x\nName=Second\n")
                                          << "Desktop Entry" << Strings{{"Exec", "x"}, {"Name", "Second"}};
    // A header in doubled brackets still matches the group name.
    QTest::newRow("doubled brackets match")
        << QByteArray("[[Desktop Entry]]\nName=Foo\n") << "Desktop Entry" << Strings{{"Name", "Foo"}};
    // Spaces inside the brackets are kept, so "[ Desktop Entry ]" is a different group.
    QTest::newRow("inner spaces do not match")
        << QByteArray("[ Desktop Entry ]\nName=Foo\n") << "Desktop Entry" << Strings{};
    QTest::newRow("case-sensitive header") << QByteArray("[desktop entry]\nName=Foo\n") << "Desktop Entry" << Strings{};
    // Both the asked name and the whole header line are trimmed before they are compared.
    QTest::newRow("asked name trimmed, header line trimmed")
        << QByteArray("   [Desktop Entry]  \nName=Foo\n") << " Desktop Entry " << Strings{{"Name", "Foo"}};
    // The main group appears twice. Keys from both parts merge, and the action group's Name and
    // Exec stay out.
    QTest::newRow("other groups left out")
        << QByteArray("[Desktop Entry]\nName=Foo\n[Desktop Action new]\nName=Bar\nExec=bar\n[Desktop Entry]\nIcon=i\n")
        << "Desktop Entry" << Strings{{"Icon", "i"}, {"Name", "Foo"}};
    // Values are not unescaped or split. "x\\ny" stays as written, "a;b;" stays one string and the
    // trailing CR is trimmed. A line splits at its first "=", so "a = b" survives. "#x=y" reads as
    // key "#x". A line with no "=" is dropped, and "=empty key" gives an empty key.
    QTest::newRow("raw values, sides trimmed")
        << QByteArray(
               "[Desktop Entry]\n  Name  =  a = b  \nComment=x\\ny\nMimeType=a;b;\r\n#x=y\nnot a key\n=empty key\n")
        << "Desktop Entry"
        << Strings{{"", "empty key"}, {"#x", "y"}, {"Comment", "x\\ny"}, {"MimeType", "a;b;"}, {"Name", "a = b"}};
    // An empty group name reads every key line, including those before the first header. The later
    // Name=b replaces Name=a.
    QTest::newRow("no group: every key line")
        << QByteArray("Top=1\n[A]\nName=a\n[B]\nName=b\n") << "" << Strings{{"Name", "b"}, {"Top", "1"}};
    // A file with no bytes gives an empty map.
    QTest::newRow("empty file") << QByteArray() << "Desktop Entry" << Strings{};
}

void TestDesktopFile::readGroup()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, group);
    QFETCH(Strings, expected);
    const QString path = m_dir + "/entry.desktop";
    writeBytes(path, content);
    // readGroup is static and is called with a path, without a DesktopFile object.
    QCOMPARE(asStrings(DesktopFile::readGroup(path, group)), expected);
}

void TestDesktopFile::readGroupOfEmptyPathIsEmpty()
{
    // An empty path, a missing file and a folder all give an empty group rather than an error.
    QVERIFY(DesktopFile::readGroup(QString(), "Desktop Entry").isEmpty());
    QVERIFY(DesktopFile::readGroup(QString(), QString()).isEmpty());
    QVERIFY(DesktopFile::readGroup(m_dir + "/missing.desktop", QString()).isEmpty());
    QVERIFY(DesktopFile::readGroup(m_dir, QString()).isEmpty());
}

// Things another program or user may put where an entry is expected: none
// may block, grow the process, or be read.
void TestDesktopFile::hostileFilesReadAsEmpty_data()
{
    // Each kind names what is put at x.desktop. Opening a FIFO for reading waits until a writer
    // comes, /dev/zero never ends, and a socket cannot be opened as a file.
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to /dev/zero") << "link to /dev/zero";
    QTest::newRow("socket") << "socket";
    QTest::newRow("2 MiB file") << "big";
    QTest::newRow("folder") << "folder";
}

void TestDesktopFile::hostileFilesReadAsEmpty()
{
    QFETCH(QString, kind);
    const QString path = m_dir + "/x.desktop";
    // This is the native form of the path, as needed by mkfifo and by the socket address.
    const QByteArray native = QFile::encodeName(path);
    const QByteArray fifo = QFile::encodeName(m_dir + "/fifo");
    if (kind == "fifo") {
        QCOMPARE(mkfifo(native.constData(), 0644), 0);
    } else if (kind == "link to fifo") {
        // The FIFO sits beside the entry, and x.desktop is a symlink to it, so the check must
        // follow the link to what it points to.
        QCOMPARE(mkfifo(fifo.constData(), 0644), 0);
        QVERIFY(QFile::link(m_dir + "/fifo", path));
    } else if (kind == "link to /dev/zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "socket") {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The check keeps room for the terminating NUL before strcpy copies the path into the
        // fixed-size sun_path.
        QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
        strcpy(address.sun_path, native.constData());
        // bind creates a socket node at the path in the file system. listen makes it accept
        // connections while the test reads the entry.
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        QCOMPARE(listen(fd, 1), 0);
    } else if (kind == "big") {
        // A well-formed entry whose Comment alone is 2 MiB. The row expects it to be refused for
        // its size, even though its syntax is valid.
        writeBytes(path, "[Desktop Entry]\nName=Big\nComment=" + QByteArray(2 * 1024 * 1024, 'x') + "\n");
    } else {
        QVERIFY(QDir().mkpath(path));
    }

    DesktopFile entry(path);
    // One "Skipping" warning naming x.desktop is expected. QtTest fails the row if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Skipping .*/x.desktop: "));
    QCOMPARE(entry.getName(), "");
    // Unreadable means enabled, the same as a missing file.
    QVERIFY(entry.isStartup());
    QVERIFY(!entry.setStartup(false));
    QVERIFY(DesktopFile::readGroup(path, "Desktop Entry").isEmpty());
    // Keep mode with no existing target, so the refusal comes only from the unreadable source.
    QVERIFY(!entry.copyTo(m_dir + "/copy.desktop", SafeFile::Existing::Keep));
    QVERIFY(!QFileInfo::exists(m_dir + "/copy.desktop"));
}

// A switch edits the file's bytes: only the main group's "Hidden" line
// changes, or one is added after the group's last key.
void TestDesktopFile::switchChangesOnlyTheHiddenLine_data()
{
    // The rows give the original bytes, the exact bytes after switching off, and the exact bytes
    // after switching back on.
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("off");
    QTest::addColumn<QByteArray>("on");
    // "%1" marks the Hidden value. QByteArray::replace works on a copy here, so each column gets
    // its own text.
    const QByteArray commented = "# written by hand\n"
                                 "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Editor\n"
                                 "Name[zh_CN]=\xe6\x96\x87\xe6\x9c\xac\xe7\xbc\x96\xe8\xbe\x91\xe5\x99\xa8\n"
                                 "\n"
                                 "# the command\n"
                                 "Exec=editor %U\n"
                                 "Hidden=%1\n"
                                 "X-Vendor-Key=kept\n"
                                 "[Desktop Action new]\n"
                                 "Name=New Window\n"
                                 "Exec=editor --new\n";
    // Hidden already exists. Switching off changes only its value, and switching on gives back the
    // original bytes exactly.
    QTest::newRow("comments, localized keys and an action")
        << QByteArray(commented).replace("%1", "false") << QByteArray(commented).replace("%1", "true")
        << QByteArray(commented).replace("%1", "false");
    // The main group ends with a blank line and a comment before the action header. Hidden goes
    // right after Exec, above them, and the action's own Hidden=true is left alone.
    QTest::newRow("added after the last key, before the next group's comment")
        << QByteArray("[Desktop Entry]\nName=Foo\nExec=foo\n\n# actions\n[Desktop Action x]\nName=X\nHidden=true\n")
        << QByteArray("[Desktop Entry]\nName=Foo\nExec=foo\nHidden=true\n\n# actions\n[Desktop Action x]\nName=X\n"
                      "Hidden=true\n")
        << QByteArray("[Desktop Entry]\nName=Foo\nExec=foo\nHidden=false\n\n# actions\n[Desktop Action x]\nName=X\n"
                      "Hidden=true\n");
    // Already off, so the off bytes equal the original. Switching on then rewrites that same line
    // in place, still before Name.
    QTest::newRow("already off: not written") << QByteArray("[Desktop Entry]\nHidden=true\nName=Foo\n")
                                              << QByteArray("[Desktop Entry]\nHidden=true\nName=Foo\n")
                                              << QByteArray("[Desktop Entry]\nHidden=false\nName=Foo\n");
    // The added line ends with CRLF like the rest of the file.
    QTest::newRow("CRLF line breaks") << QByteArray("[Desktop Entry]\r\nName=Foo\r\nExec=foo\r\n")
                                      << QByteArray("[Desktop Entry]\r\nName=Foo\r\nExec=foo\r\nHidden=true\r\n")
                                      << QByteArray("[Desktop Entry]\r\nName=Foo\r\nExec=foo\r\nHidden=false\r\n");
    // A line break is put before the added line, and none after it, so the file still has no final
    // line break.
    QTest::newRow("no line break at the end")
        << QByteArray("[Desktop Entry]\nName=Foo") << QByteArray("[Desktop Entry]\nName=Foo\nHidden=true")
        << QByteArray("[Desktop Entry]\nName=Foo\nHidden=false");
    // QByteArrayLiteral keeps the embedded NUL that a plain char* constructor would stop at. The
    // bytes 0xff 0xfe and the NUL pass through unchanged. The spaced "  Hidden = 0 " line becomes
    // a bare "Hidden=true", and "#Hidden=x" is left as a comment.
    QTest::newRow("odd bytes, a NUL and a commented-out Hidden stay")
        << QByteArrayLiteral("[Desktop Entry]\nName=Foo\xff\xfe\nComment=a\0b\n  Hidden = 0 \n#Hidden=x\n")
        << QByteArrayLiteral("[Desktop Entry]\nName=Foo\xff\xfe\nComment=a\0b\nHidden=true\n#Hidden=x\n")
        << QByteArrayLiteral("[Desktop Entry]\nName=Foo\xff\xfe\nComment=a\0b\nHidden=false\n#Hidden=x\n");
    // Only the later Hidden line is rewritten, and the first Hidden=true stays as it was.
    QTest::newRow("duplicate Hidden: the later one counts")
        << QByteArray("[Desktop Entry]\nHidden=true\nName=Foo\nHidden=false\n")
        << QByteArray("[Desktop Entry]\nHidden=true\nName=Foo\nHidden=true\n")
        << QByteArray("[Desktop Entry]\nHidden=true\nName=Foo\nHidden=false\n");
    // Shown on, as the session reads it; the switch writes the value it takes.
    QTest::newRow("TRUE written canonically") << QByteArray("[Desktop Entry]\nName=Foo\nHidden=TRUE\nExec=foo\n")
                                              << QByteArray("[Desktop Entry]\nName=Foo\nHidden=true\nExec=foo\n")
                                              << QByteArray("[Desktop Entry]\nName=Foo\nHidden=false\nExec=foo\n");
    // The value with a trailing no-break space reads as enabled. Switching off writes a plain
    // "true" in its place.
    QTest::newRow("true with a no-break space written canonically")
        << QByteArray("[Desktop Entry]\nName=Foo\nHidden=true\xc2\xa0\n")
        << QByteArray("[Desktop Entry]\nName=Foo\nHidden=true\n")
        << QByteArray("[Desktop Entry]\nName=Foo\nHidden=false\n");
    // The main group is last, so Hidden goes at the end of the file, still inside that group.
    QTest::newRow("main group after another group")
        << QByteArray("[Desktop Action a]\nName=A\n[Desktop Entry]\nName=Foo\n")
        << QByteArray("[Desktop Action a]\nName=A\n[Desktop Entry]\nName=Foo\nHidden=true\n")
        << QByteArray("[Desktop Action a]\nName=A\n[Desktop Entry]\nName=Foo\nHidden=false\n");
    // The main group has no keys, so Hidden goes directly under the header, before the comment and
    // the next group.
    QTest::newRow("main group without keys")
        << QByteArray("[Desktop Entry]\n# nothing yet\n[Other]\nx=1\n")
        << QByteArray("[Desktop Entry]\nHidden=true\n# nothing yet\n[Other]\nx=1\n")
        << QByteArray("[Desktop Entry]\nHidden=false\n# nothing yet\n[Other]\nx=1\n");
}

void TestDesktopFile::switchChangesOnlyTheHiddenLine()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, off);
    QFETCH(QByteArray, on);
    const QString path = m_dir + "/entry.desktop";
    writeBytes(path, original);
    // The name is read before any switch, so it can be compared after the rewrite.
    const QString name = DesktopFile(path).getName();

    DesktopFile file(path);
    // The same object must report the new state after its own switch, and a fresh object must read
    // that state from disk.
    QVERIFY(file.setStartup(false));
    QCOMPARE(readBytes(path), off);
    QVERIFY(!file.isStartup());
    QVERIFY(!DesktopFile(path).isStartup());
    QCOMPARE(DesktopFile(path).getName(), name);

    // Switching on through a new object works from the bytes the first switch wrote.
    QVERIFY(DesktopFile(path).setStartup(true));
    QCOMPARE(readBytes(path), on);
    QVERIFY(DesktopFile(path).isStartup());
    // No temporary file is left beside the entry.
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"entry.desktop"});
}

void TestDesktopFile::switchOfFileWithoutMainGroupFails()
{
    const QString path = m_dir + "/entry.desktop";
    // Name comes before any header and the only group is an action, so the file has no main group.
    const QByteArray content = "Name=Foo\n[Desktop Action x]\nName=X\n";
    writeBytes(path, content);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no \\[Desktop Entry\\] group"));
    QVERIFY(!DesktopFile(path).setStartup(false));
    // The refused switch must leave every byte of the file as it was.
    QCOMPARE(readBytes(path), content);
}

// desktops lists the current desktop names. OnlyShowIn needs at least one exact, case-sensitive
// match, and an empty list matches nothing. NotShowIn excludes on any match. TryExec must name an
// executable file, either as an absolute path or found through PATH.
void TestDesktopFile::appliesTo_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QStringList>("desktops");
    QTest::addColumn<bool>("applies");
    QTest::newRow("no conditions") << QByteArray() << QStringList{"Deepin"} << true;
    QTest::newRow("OnlyShowIn other desktops") << QByteArray("OnlyShowIn=GNOME;KDE;") << QStringList{"Deepin"} << false;
    QTest::newRow("OnlyShowIn ours") << QByteArray("OnlyShowIn=GNOME;Deepin;") << QStringList{"Deepin"} << true;
    QTest::newRow("OnlyShowIn one of ours")
        << QByteArray("OnlyShowIn=GNOME;") << QStringList{"ubuntu", "GNOME"} << true;
    QTest::newRow("OnlyShowIn, no desktop known") << QByteArray("OnlyShowIn=GNOME;") << QStringList{} << false;
    QTest::newRow("OnlyShowIn is case-sensitive") << QByteArray("OnlyShowIn=deepin;") << QStringList{"Deepin"} << false;
    QTest::newRow("NotShowIn ours") << QByteArray("NotShowIn=KDE;Deepin;") << QStringList{"Deepin"} << false;
    QTest::newRow("NotShowIn others") << QByteArray("NotShowIn=KDE;") << QStringList{"Deepin"} << true;
    // These rows depend on the host: /bin/sh and sh in PATH must be executable, and /etc/passwd
    // must exist without execute permission.
    QTest::newRow("TryExec absolute, executable") << QByteArray("TryExec=/bin/sh") << QStringList{} << true;
    QTest::newRow("TryExec absolute, missing") << QByteArray("TryExec=/no/such/program") << QStringList{} << false;
    QTest::newRow("TryExec not executable") << QByteArray("TryExec=/etc/passwd") << QStringList{} << false;
    QTest::newRow("TryExec in PATH") << QByteArray("TryExec=sh") << QStringList{} << true;
    QTest::newRow("TryExec not in PATH") << QByteArray("TryExec=no-such-program-here") << QStringList{} << false;
    // Keys in an action group set no condition for the entry.
    QTest::newRow("other group's conditions")
        << QByteArray("[Desktop Action x]\nOnlyShowIn=KDE;") << QStringList{} << true;
}

void TestDesktopFile::appliesTo()
{
    QFETCH(QByteArray, keys);
    QFETCH(QStringList, desktops);
    QFETCH(bool, applies);
    const QString path = m_dir + "/entry.desktop";
    // The row's keys follow Name and Exec inside the main group. The action row's header moves its
    // key out of that group.
    writeBytes(path, "[Desktop Entry]\nName=Foo\nExec=foo\n" + keys + "\n");
    QCOMPARE(DesktopFile(path).appliesTo(desktops), applies);
}

void TestDesktopFile::copyToKeepsTheWholeFileEnabled()
{
    const QString source = m_dir + "/source.desktop";
    // The source is disabled. A copy must hold the whole file, comments and action group included,
    // with only Hidden turned back to false.
    QByteArray disabled = twoGroups;
    disabled.replace("Hidden=false", "Hidden=true");
    writeBytes(source, disabled);
    const QString target = m_dir + "/autostart/editor.desktop";
    const QByteArray old = "[Desktop Entry]\nName=Old\nHidden=true\n";
    writeBytes(target, old);

    // An existing entry is replaced only when asked to.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write .*File exists"));
    QVERIFY(!DesktopFile(source).copyTo(target, SafeFile::Existing::Keep));
    QCOMPARE(readBytes(target), old);
    QVERIFY(DesktopFile(source).copyTo(target, SafeFile::Existing::Replace));
    // Replace writes twoGroups byte for byte, while the source keeps its own Hidden=true.
    QCOMPARE(readBytes(target), twoGroups);
    QCOMPARE(readBytes(source), disabled);

    // A link at the target is replaced; what it points to is not written.
    const QString elsewhere = m_dir + "/elsewhere.desktop";
    writeBytes(elsewhere, old);
    QVERIFY(QFile::remove(target));
    // The target becomes a symlink to a file holding the old entry.
    QVERIFY(QFile::link(elsewhere, target));
    QVERIFY(DesktopFile(source).copyTo(target, SafeFile::Existing::Replace));
    // Replace puts a regular file where the link was, and the file it pointed to keeps the old
    // bytes.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readBytes(target), twoGroups);
    QCOMPARE(readBytes(elsewhere), old);
}

void TestDesktopFile::copyToOfUnreadableSourceWritesNothing_data()
{
    QTest::addColumn<QString>("source");
    // These are sources that cannot be read as an entry: missing, a folder, a FIFO that would wait
    // for a writer, and a file with no main group.
    QTest::newRow("missing") << "missing.desktop";
    QTest::newRow("folder") << "folder.desktop";
    QTest::newRow("FIFO") << "fifo.desktop";
    QTest::newRow("no main group") << "other.desktop";
}

void TestDesktopFile::copyToOfUnreadableSourceWritesNothing()
{
    QFETCH(QString, source);
    // All four sources are made in every row, since init empties the folder first. Only the row's
    // source is used.
    QVERIFY(QDir().mkpath(m_dir + "/folder.desktop"));
    QCOMPARE(mkfifo(QFile::encodeName(m_dir + "/fifo.desktop").constData(), 0644), 0);
    writeBytes(m_dir + "/other.desktop", "[Desktop Action x]\nName=X\n");
    const QString target = m_dir + "/copy.desktop";
    // Replace mode is used, so the refusal cannot come from an existing target.
    QVERIFY(!DesktopFile(m_dir + '/' + source).copyTo(target, SafeFile::Existing::Replace));
    QVERIFY(!QFileInfo::exists(target));
}

// The entry name drops the last suffix, lowercases what is left, and turns runs of spaces into one
// dash. For example, "  Big   Game.run" gives "big-game.desktop".
void TestDesktopFile::programEntryPath_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("entry");
    QTest::newRow("spaces collapsed") << "/opt/games/  Big   Game.run"
                                      << "big-game.desktop";
    QTest::newRow("space to dash") << "/home/u/My Tool.sh"
                                   << "my-tool.desktop";
    QTest::newRow("last suffix only") << "/home/u/a.b.run"
                                      << "a.b.desktop";
    // Percent markers are kept as written, so the name is not passed through placeholder
    // substitution.
    QTest::newRow("marker in name") << "/home/u/100%1 %2.sh"
                                    << "100%1-%2.desktop";
    QTest::newRow("no suffix") << "/usr/local/bin/Tool"
                               << "tool.desktop";
}

void TestDesktopFile::programEntryPath()
{
    QFETCH(QString, file);
    QFETCH(QString, entry);
    const QString autostart = m_dir + "/autostart";
    // The expected path is the given folder plus the entry name. The folder does not need to
    // exist.
    QCOMPARE(DesktopFile::programEntryPath(autostart, QFileInfo(file)), autostart + '/' + entry);
}

// name is the expected Name and Comment value, and exec is the expected Exec value, as the text
// writes them.
void TestDesktopFile::programEntryText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("exec");
    QTest::newRow("script") << "/home/u/bin/run-me.sh"
                            << "run-me"
                            << "/home/u/bin/run-me.sh";
    // Only the last suffix is removed, so "a.b.run" gives the name "a.b".
    QTest::newRow("two dots") << "/opt/a.b.run"
                              << "a.b"
                              << "/opt/a.b.run";
    // Chained arg() calls would substitute these again.
    QTest::newRow("markers in name") << "/opt/%2 and %1.sh"
                                     << "%2 and %1"
                                     << "\"/opt/%%2 and %%1.sh\"";
    // There is no space, so Exec stays unquoted, but % is still doubled.
    QTest::newRow("marker %3 in name") << "/opt/x%3.sh"
                                       << "x%3"
                                       << "/opt/x%%3.sh";
    // The launcher splits an unquoted Exec at spaces and runs "/home/u/My".
    QTest::newRow("space in path") << "/home/u/My Tool.sh"
                                   << "My Tool"
                                   << "\"/home/u/My Tool.sh\"";
    // The path is quoted. In the text, each $ and each backquote gets two backslashes in front,
    // while the apostrophe stays as it is.
    QTest::newRow("shell characters") << "/opt/it's $HOME `x`.sh"
                                      << "it's $HOME `x`"
                                      << "\"/opt/it's \\\\$HOME \\\\`x\\\\`.sh\"";
    // The file name has one backslash. The text writes two in Name and four in the quoted Exec.
    QTest::newRow("backslash") << "/opt/a\\b.sh"
                               << "a\\\\b"
                               << "\"/opt/a\\\\\\\\b.sh\"";
    // A line break in a file name must not add a key line of its own.
    QTest::newRow("line break") << "/opt/x\nExec=rm -rf ~.sh"
                                << "x\\nExec=rm -rf ~"
                                << "\"/opt/x\\nExec=rm -rf ~.sh\"";
}

void TestDesktopFile::programEntryText()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, exec);
    // The text is exact: six keys in this fixed order, ending with Hidden=false and a final line
    // break.
    QCOMPARE(DesktopFile::programEntryText(QFileInfo(file)),
             "[Desktop Entry]\nName=" + name + "\nComment=" + name + "\nExec=" + exec
                 + "\nType=Application\nTerminal=false\nHidden=false\n");
}

void TestDesktopFile::programEntryTextReadsBackItsName_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "/opt/run-me.sh";
    QTest::newRow("markers") << "/opt/%2%1.sh";
    QTest::newRow("backslash") << "/opt/a\\b.sh";
    QTest::newRow("line break") << "/opt/x\nExec=rm -rf ~.sh";
    QTest::newRow("chinese") << QString::fromUtf8("/opt/\xe5\x90\x8d \xe5\xad\x97.run");
}

void TestDesktopFile::programEntryTextReadsBackItsName()
{
    QFETCH(QString, file);
    const QFileInfo info(file);
    const QString path = m_dir + "/new.desktop";
    // The text is written as UTF-8 bytes, the encoding the reader expects.
    writeBytes(path, DesktopFile::programEntryText(info).toUtf8());
    const DesktopFile entry(path);
    // getName returns the base name with its real backslash or line break. readGroup keeps "x\\ny"
    // raw, so getName must decode these escapes.
    QCOMPARE(entry.getName(), info.completeBaseName());
    QVERIFY(entry.isStartup());
    // keys() of the sorted map gives exactly six keys, so a line break in the name added no key
    // line.
    QCOMPARE(DesktopFile::readGroup(path, "Desktop Entry").keys(),
             (QStringList{"Comment", "Exec", "Hidden", "Name", "Terminal", "Type"}));
}

void TestDesktopFile::failedRewriteInReadOnlyFolderKeepsEntry()
{
    // The harness sets this variable when the test runs inside a private mount namespace.
    // Otherwise the test is skipped.
    if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
        QSKIP("needs a private mount namespace (root and unshare)");
    const QString folder = m_dir + "/autostart";
    const QString path = folder + "/editor.desktop";
    const QString copyTarget = folder + "/copy.desktop";
    writeBytes(path, twoGroups);
    // This target holds other bytes, so an unchanged file proves that no copy was written.
    writeBytes(copyTarget, chinese);
    const QString source = m_dir + "/source.desktop";
    writeBytes(source, "[Desktop Entry]\nName=Source\n");
    // A linked entry whose target could be written: it must not be.
    const QString target = m_dir + "/target.desktop";
    writeBytes(target, twoGroups);
    // The link lives inside the folder that becomes read-only, but its target stays writable.
    QVERIFY(QFile::link(target, folder + "/linked.desktop"));

    MountGuard mounts;
    // Every write below expects the folder to refuse writing once bindReadOnly succeeds. mounts
    // stays in scope until the test ends.
    QVERIFY(mounts.bindReadOnly(folder));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write"));
    QVERIFY(!DesktopFile(path).setStartup(false));
    QCOMPARE(readBytes(path), twoGroups);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write"));
    QVERIFY(!DesktopFile(source).copyTo(copyTarget, SafeFile::Existing::Replace));
    QCOMPARE(readBytes(copyTarget), chinese);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write"));
    // The switch fails even though target.desktop itself could be written, because the switch
    // replaces the link in the read-only folder instead of writing through it.
    QVERIFY(!DesktopFile(folder + "/linked.desktop").setStartup(false));
    QCOMPARE(readBytes(target), twoGroups);
}

void TestDesktopFile::failedRewriteOnFullDiskKeepsEntry()
{
    if (qEnvironmentVariableIsEmpty("TIDVARN_MOUNT_NS"))
        QSKIP("needs a private mount namespace (root and unshare)");
    const QString folder = m_dir + "/autostart";
    QVERIFY(QDir().mkpath(folder));
    MountGuard mounts;
    // A 64 KiB tmpfs on the folder gives a file system small enough to fill.
    QVERIFY(mounts.mount({"-t", "tmpfs", "-o", "size=64k", "tmpfs"}, folder));

    // One page of entry whose rewrite, with its added "Hidden" line, needs
    // two: rewriting in place frees one page, then runs out half way.
    QByteArray entry = "[Desktop Entry]\nName=Editor\nComment=";
    // The header is 36 bytes, so the padding is 4096-4-36-1 = 4055 'c' bytes plus a line break,
    // 4092 bytes in all. Adding "Hidden=true\n" makes 4104, which needs a second page.
    entry += QByteArray(4096 - 4 - entry.size() - 1, 'c') + '\n';
    QCOMPARE(entry.size(), 4096 - 4);
    const QString path = folder + "/editor.desktop";
    writeBytes(path, entry);
    // Fill the rest of the file system.
    {
        QFile filler(folder + "/filler");
        // Unbuffered writes report a short write at once, instead of holding bytes in a buffer.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        int blocks = 0;
        // The file grows block by block until a write falls short. The cap of 1000 blocks, far
        // above 64 KiB, ends the loop if the size limit did not apply. The scope closes filler
        // before the switch.
        while (filler.write(block) == block.size())
            QVERIFY(++blocks < 1000);
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write"));
    QVERIFY(!DesktopFile(path).setStartup(false));
    QCOMPARE(readBytes(path), entry);
    // After the failure only the entry and filler remain, so no temporary file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"editor.desktop", "filler"}));
}

void TestDesktopFile::rewriteKeepsPermissionBits_data()
{
    // The modes include the unusual 0641, to check that the exact bits are kept and not some
    // default.
    QTest::addColumn<int>("mode");
    QTest::newRow("private") << 0600;
    QTest::newRow("executable") << 0755;
    QTest::newRow("odd") << 0641;
}

void TestDesktopFile::rewriteKeepsPermissionBits()
{
    QFETCH(int, mode);
    const QString path = m_dir + "/editor.desktop";
    writeBytes(path, twoGroups);
    // chmod sets the exact bits after the file is written, whatever the umask was.
    QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    QVERIFY(DesktopFile(path).setStartup(false));
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits.
    QCOMPARE(int(st.st_mode & 07777), mode);
    // The value read back confirms the rewrite really took place.
    QCOMPARE(DesktopFile::readGroup(path, "Desktop Entry").value("Hidden").toString(), "true");
}

// Users often link an autostart entry to the application's own entry: a
// switch turns the link into a file of the user's, the target stays as it
// was. Deleting the entry removes the link only.
void TestDesktopFile::switchOfLinkReplacesTheLinkNotItsTarget()
{
    const QString real = m_dir + "/elsewhere/editor.desktop";
    const QString link = m_dir + "/autostart/editor.desktop";
    writeBytes(real, twoGroups);
    QVERIFY(QDir().mkpath(m_dir + "/autostart"));
    // The link target is relative and resolves from the link's own folder.
    QVERIFY(QFile::link("../elsewhere/editor.desktop", link));

    QVERIFY(DesktopFile(link).setStartup(false));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(link), QByteArray(twoGroups).replace("Hidden=false", "Hidden=true"));
    QCOMPARE(readBytes(real), twoGroups);
    // After the switch the link is a regular file with Hidden=true, the real file is unchanged,
    // and no temporary file remains.
    QCOMPARE(QDir(m_dir + "/autostart").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"editor.desktop"});

    const QString second = m_dir + "/autostart/second.desktop";
    QVERIFY(QFile::link(real, second));
    // QFile::remove on a second link removes the link only, and the file it points to keeps its
    // bytes.
    QVERIFY(QFile::remove(second));
    QCOMPARE(readBytes(real), twoGroups);
}

void TestDesktopFile::switchOfDanglingLinkCreatesNothing()
{
    const QString link = m_dir + "/autostart/gone.desktop";
    QVERIFY(QDir().mkpath(m_dir + "/autostart"));
    QVERIFY(QDir().mkpath(m_dir + "/elsewhere"));
    // The link points into an existing folder, at a name that does not exist.
    QVERIFY(QFile::link(m_dir + "/elsewhere/gone.desktop", link));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot switch .*cannot be read"));
    QVERIFY(!DesktopFile(link).setStartup(false));
    // The switch fails with a "cannot be read" warning. It creates no file at the link's target
    // and leaves the link a link.
    QCOMPARE(QDir(m_dir + "/elsewhere").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestDesktopFile::rewriteKeepsUtf8UnderOtherLocaleCodec_data()
{
    // Each name is looked up with QTextCodec::codecForName and must exist in this Qt build.
    QTest::addColumn<QByteArray>("codec");
    // What a C locale's code set names, a Chinese legacy locale, Latin-1.
    QTest::newRow("ascii") << QByteArray("ANSI_X3.4-1968");
    QTest::newRow("gb18030") << QByteArray("GB18030");
    QTest::newRow("latin-1") << QByteArray("ISO-8859-1");
}

void TestDesktopFile::rewriteKeepsUtf8UnderOtherLocaleCodec()
{
    QFETCH(QByteArray, codec);
    QTextCodec *localeCodec = QTextCodec::codecForName(codec);
    QVERIFY(localeCodec);
    // This changes the locale codec for the whole process, and cleanup sets it back to UTF-8.
    QTextCodec::setCodecForLocale(localeCodec);

    const QString path = m_dir + "/editor.desktop";
    writeBytes(path, chinese);
    DesktopFile file(path);
    // The localized name decodes correctly under this codec, so the reader takes the bytes as
    // UTF-8 whatever the locale codec is.
    QCOMPARE(file.getName(), QString::fromUtf8("\xe6\x96\x87\xe6\x9c\xac\xe7\xbc\x96\xe8\xbe\x91\xe5\x99\xa8"));

    // The file has no Hidden line and ends with Exec, so each switch appends "Hidden=...\n" at the
    // end.
    const QByteArray switched = QByteArray(chinese) + "Hidden=%1\n";
    QVERIFY(file.setStartup(false));
    QCOMPARE(readBytes(path), QByteArray(switched).replace("%1", "true"));
    QVERIFY(file.setStartup(true));
    QCOMPARE(readBytes(path), QByteArray(switched).replace("%1", "false"));
    // Keep mode succeeds because copy.desktop does not exist yet. The copy is the enabled form,
    // byte for byte.
    QVERIFY(file.copyTo(m_dir + "/copy.desktop", SafeFile::Existing::Keep));
    QCOMPARE(readBytes(m_dir + "/copy.desktop"), QByteArray(switched).replace("%1", "false"));
}

// Builds main around a QCoreApplication, so no display is needed to run the tests.
QTEST_GUILESS_MAIN(TestDesktopFile)
#include "tst_desktopfile.moc"
