// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/application.h"
#include "app/shell/mainwindow.h"
#include "app/services/stylemanager.h"
#include "app/appcore/translation.h"
#include "pages/home/speedball.h"
#include "pages/startup/applistdialog.h"
#include "pages/uninstaller/uninstallerpage.h"

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// A single character with the Unicode Han script property makes the whole text count as Chinese.
// One leftover ideograph in an otherwise English string is therefore enough to report it.
bool hasChinese(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// The %1 … %9 and %n markers of a text, sorted.
QStringList markers(const QString &text)
{
    // Matches a percent sign followed by exactly one digit or "n", so "%10" reads as "%1" followed
    // by a plain "0". Duplicates are kept: a source that uses "%1" twice needs a translation that
    // uses it twice.
    static const QRegularExpression marker(QStringLiteral("%(\\d|n)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    // Sorting makes the comparison ignore order. "%2 of %1" in a translation matches "%1 … %2" in
    // the source.
    found.sort();
    return found;
}

// What is wrong with the messages of a .ts file: texts that have no
// finished English translation, that lost or gained a marker, or that the
// sources no longer have.
QStringList faultsOf(const QString &tsPath)
{
    QFile file(tsPath);
    // An unreadable file yields one fault instead of an empty list, so the test fails with the
    // reason rather than passing.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + tsPath};
    QStringList faults;
    QXmlStreamReader xml(&file);
    // State carried across elements. The context lasts until the next <name>. Source and forms are
    // reset at each <message>. Type is taken from each <translation>.
    QString context;
    QString source;
    QString type;
    QStringList forms;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // A context's <name> sets the prefix of every message that follows, until the next
            // context starts.
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                // Decides where the translated forms come from: the <translation> text itself, or
                // its <numerusform> children.
                numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
                source.clear();
                forms.clear();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                type = xml.attributes().value(QLatin1String("type")).toString();
                // A plural translation holds child elements, so its text is not read here. Leaving
                // it unread lets the reader meet the <numerusform> start elements on later passes.
                if (!numerus)
                    forms.append(xml.readElementText());
            } else if (xml.name() == QLatin1String("numerusform")) {
                forms.append(xml.readElementText());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // Checked once the whole message has been read. Any type attribute counts as not
            // finished: lupdate writes "unfinished" for new or changed texts and "vanished" or
            // "obsolete" for dropped ones. An empty form is reported only when no type was given.
            const QString where = context + QStringLiteral(": ") + source;
            if (!type.isEmpty())
                faults.append(where + QStringLiteral(" (") + type + QLatin1Char(')'));
            else if (forms.isEmpty() || forms.contains(QString()))
                faults.append(where + QStringLiteral(" (empty)"));
            for (const QString &form : qAsConst(forms)) {
                // Empty forms are skipped here because they were already reported as empty.
                // Example: source "%n files" with form "%n file" passes, while form "files" gives
                // sorted markers [] against ["%n"] and is reported.
                if (!form.isEmpty() && markers(form) != markers(source))
                    faults.append(where + QStringLiteral(" (markers differ: ") + form + QLatin1Char(')'));
                if (hasChinese(form))
                    faults.append(where + QStringLiteral(" (Chinese left: ") + form + QLatin1Char(')'));
            }
        }
    }
    // A parse error is added after every fault already collected, so a broken file still lists the
    // messages read before the break.
    if (xml.hasError())
        faults.append(tsPath + QStringLiteral(": ") + xml.errorString());
    return faults;
}

// Every visible text of a widget: its own text, tool tip, placeholder,
// title, header and menu entries.
QStringList textsOf(QWidget *widget)
{
    // The tool tip is always included, even when empty. An empty string has no Han character and
    // so is never reported.
    QStringList texts{widget->toolTip()};
    // A window title counts only for top-level windows; child widgets carry one that is never
    // shown.
    if (widget->isWindow())
        texts.append(widget->windowTitle());
    if (auto *label = qobject_cast<QLabel *>(widget))
        texts.append(label->text());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        texts.append(button->text());
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        texts.append(edit->placeholderText());
    if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
        // Reads the header text of every column of a tree widget.
        for (int i = 0; i < tree->columnCount(); ++i)
            texts.append(tree->headerItem()->text(i));
    }
    if (auto *menu = qobject_cast<QMenu *>(widget)) {
        // A menu's entries are its actions, which are not widgets, so allWidgets would not reach
        // their texts otherwise.
        for (QAction *action : menu->actions())
            texts.append(action->text());
    }
    return texts;
}

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT
private slots:
    void wantsEnglish_data();
    void wantsEnglish();
    void everyTextHasAFinishedTranslation();
    void windowSpeaksEnglish();
    void commandLineFollowsTheLocale_data();
    void commandLineFollowsTheLocale();
};

void TestTranslation::wantsEnglish_data()
{
    // The ordered UI languages, the messages locale and whether English is expected. The rows fix
    // the rules: German or French alone gives English, a Chinese entry after German gives Chinese,
    // and a C, C.UTF-8, POSIX or empty locale gives no English whatever the languages say.
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("messagesLocale");
    QTest::addColumn<bool>("english");
    QTest::newRow("en_US") << QStringList{"en-US", "en"} << "en_US.UTF-8" << true;
    QTest::newRow("en_GB") << QStringList{"en-GB"} << "en_GB.UTF-8" << true;
    QTest::newRow("LANGUAGE=en over zh_CN") << QStringList{"en", "en-US"} << "zh_CN.UTF-8" << true;
    QTest::newRow("zh_CN") << QStringList{"zh-CN", "zh"} << "zh_CN.UTF-8" << false;
    QTest::newRow("de_DE") << QStringList{"de-DE", "de"} << "de_DE.UTF-8" << true;
    QTest::newRow("fr_FR") << QStringList{"fr-FR", "fr"} << "fr_FR.UTF-8" << true;
    QTest::newRow("zh_TW") << QStringList{"zh-TW", "zh"} << "zh_TW.UTF-8" << false;
    QTest::newRow("English after German") << QStringList{"de", "en"} << "de_DE.UTF-8" << true;
    QTest::newRow("Chinese after German") << QStringList{"de", "zh-CN"} << "de_DE.UTF-8" << false;
    QTest::newRow("C") << QStringList{"C"} << "C" << false;
    QTest::newRow("LANGUAGE=en under C.UTF-8") << QStringList{"en", "en-US"} << "C.UTF-8" << false;
    QTest::newRow("LANGUAGE=en under POSIX") << QStringList{"en"} << "POSIX" << false;
    QTest::newRow("nothing set") << QStringList{"en"} << "" << false;
    QTest::newRow("no languages, English locale") << QStringList{} << "en_US.UTF-8" << true;
    QTest::newRow("no languages, Chinese locale") << QStringList{} << "zh_CN.UTF-8" << false;
}

void TestTranslation::wantsEnglish()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, messagesLocale);
    QFETCH(bool, english);
    QCOMPARE(Translation::wantsEnglish(uiLanguages, messagesLocale), english);
}

// lupdate reads the texts of the sources and forms into a copy of the
// translation: a text added, changed or dropped since shows up there.
void TestTranslation::everyTextHasAFinishedTranslation()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // lupdate rewrites the file it is given, so it works on a copy in a temporary directory and
    // the checked-in translation stays untouched.
    const QString copy = work.filePath(QStringLiteral("tidvarn_en.ts"));
    QVERIFY(QFile::copy(QStringLiteral(TIDVARN_SOURCE_DIR "/translations/tidvarn_en.ts"), copy));
    QProcess lupdate;
    // The source root is the working directory so that the relative directories app, core, pages
    // and widgets resolve.
    lupdate.setWorkingDirectory(QStringLiteral(TIDVARN_SOURCE_DIR));
    // lupdate's errors go straight to the test output, while its standard output stays in the
    // process.
    lupdate.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // "-locations none" keeps line moves in the sources from counting as changes. "-extensions"
    // limits the scan to C++ sources, headers and forms.
    lupdate.start(QStringLiteral(TIDVARN_LUPDATE), {"-silent", "-I", ".", "-locations", "none", "-extensions",
                                                    "cpp,h,ui", "app", "core", "pages", "widgets", "-ts", copy});
    // Waits up to 120 seconds; on a timeout the failure message is the process's error string.
    QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
    QCOMPARE(lupdate.exitCode(), 0);
    const QStringList faults = faultsOf(copy);
    // Each fault goes on its own line of the failure message.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Every text of the window, its pages, the add dialog, the speed ball and
// the tray menu is English: a text that does not go through tr() stays
// Chinese.
void TestTranslation::windowSpeaksEnglish()
{
    // Installed before any widget is built, because tr() translates a text when it is set, and
    // constructors set most texts.
    QVERIFY(Translation::install());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The other pages are built after the first paint.
    QTRY_VERIFY(window.findChild<UninstallerPage *>());
    // The speed ball and the dialog are shown so that they exist among the application's widgets.
    SpeedBall speedBall;
    speedBall.show();
    AppListDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QStringList chinese;
    // Covers every widget of the application, hidden ones included, not only those inside the main
    // window.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        for (const QString &text : textsOf(widget)) {
            if (hasChinese(text))
                chinese.append(QStringLiteral("%1 (%2): %3")
                                   .arg(widget->objectName(), QLatin1String(widget->metaObject()->className()), text));
        }
    }
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(QLatin1Char('\n'))));
}

void TestTranslation::commandLineFollowsTheLocale_data()
{
    // The list becomes the child's whole environment, because setEnvironment replaces it. The
    // LC_ALL and LANGUAGE set in main therefore do not leak into the program.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("english");
    QTest::newRow("en_US") << QStringList{"LANG=en_US.UTF-8"} << true;
    QTest::newRow("LANGUAGE=en under zh_CN") << QStringList{"LANG=zh_CN.UTF-8", "LANGUAGE=en"} << true;
    QTest::newRow("zh_CN") << QStringList{"LANG=zh_CN.UTF-8"} << false;
    QTest::newRow("de_DE") << QStringList{"LANG=de_DE.UTF-8"} << true;
    QTest::newRow("fr_FR") << QStringList{"LANG=fr_FR.UTF-8"} << true;
    // LANGUAGE is read in order. With "de:zh_CN", German has no translation and Chinese comes
    // next, so the help stays Chinese.
    QTest::newRow("LANGUAGE=de:zh_CN under de_DE") << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=de:zh_CN"} << false;
    QTest::newRow("C.UTF-8") << QStringList{"LANG=C.UTF-8"} << false;
    // LC_ALL=C.UTF-8 wins over LANGUAGE=en, and the program keeps its untranslated Chinese texts.
    QTest::newRow("LANGUAGE=en under C.UTF-8") << QStringList{"LC_ALL=C.UTF-8", "LANGUAGE=en"} << false;
}

// The program's own help and a usage error, as a user's shell would run it.
void TestTranslation::commandLineFollowsTheLocale()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, english);
    QProcess program;
    program.setEnvironment(environment);
    // "--help" must exit with 0 and print on standard output, starting with the usage line in the
    // expected language.
    program.start(QStringLiteral(TIDVARN_PROGRAM), {"--help"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(help.startsWith(english ? QStringLiteral("Usage:") : QStringLiteral("用法：")), qPrintable(help));
    // English help must hold no Han character at all, and Chinese help must hold at least one.
    QCOMPARE(hasChinese(help), !english);

    // The same QProcess is reused once the first run has finished. An unknown category must exit
    // with 2 and explain itself on standard error.
    program.start(QStringLiteral(TIDVARN_PROGRAM), {"clean", "--run", "no-such-category"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
    const QString error = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(error.contains(english ? QStringLiteral("unknown category") : QStringLiteral("未知的类别")),
             qPrintable(error));
}

int main(int argc, char **argv)
{
    // The user prefers English; read by the application's locale at start.
    qputenv("LC_ALL", "en_US.UTF-8");
    // LANGUAGE is set along with LC_ALL so that both the locale and the language list point to
    // English.
    qputenv("LANGUAGE", "en_US");
    // Built only after the environment is set, since the locale is read when the application
    // starts.
    Application app(argc, argv);
    app.setApplicationVersion(QStringLiteral("1.0.0"));
    // The program's own style sheet is applied so the widgets are built as they are in the
    // program.
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    TestTranslation test;
    // argc and argv are passed on so QtTest's command-line options, such as a single test
    // function, still work.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation.moc"
