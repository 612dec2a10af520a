// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/stylemanager.h"
#include "widgets/resourceloader.h"

#include <DApplication>
#include <DGuiApplicationHelper>
#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DGUI_USE_NAMESPACE
DWIDGET_USE_NAMESPACE

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>
#include <QtTest>

Q_DECLARE_METATYPE(StyleManager::Theme)

class TestStyleManager : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs these slots in the order declared; none before ownSheetsFollowTheTheme calls
    // setTheme, which keeps the manager Light as that slot's first check demands.
    void builtOnceAndCached();
    void bothThemesDefineTheSameVariables();
    void everyVariableIsSubstituted_data();
    void everyVariableIsSubstituted();
    void everyImageResolves_data();
    void everyImageResolves();
    void qtParsesTheWholeSheet_data();
    void qtParsesTheWholeSheet();
    void ownSheetsFollowTheTheme_data();
    void ownSheetsFollowTheTheme();
    void switchingTheThemeRestylesWidgets();
};

namespace {

const char *valuesFile(StyleManager::Theme theme)
{
    return theme == StyleManager::Dark ? ":/qss/values-dark.ini" : ":/qss/values.ini";
}

// Gives each data-driven check one row per theme.
void addThemeRows()
{
    QTest::addColumn<StyleManager::Theme>("theme");
    QTest::newRow("light") << StyleManager::Light;
    QTest::newRow("dark") << StyleManager::Dark;
}

// grab() renders the widget off screen, so the pixel read is what the style sheet actually
// painted.
QColor colourAt(QWidget *widget, const QPoint &point)
{
    return widget->grab().toImage().pixelColor(point);
}

} // namespace

// Comparing addresses, not text, shows that both calls hand back one stored string rather than a
// fresh build.
void TestStyleManager::builtOnceAndCached()
{
    const QString &first = StyleManager::instance()->styleSheet();
    const QString &second = StyleManager::instance()->styleSheet();
    QVERIFY(!first.isEmpty());
    QCOMPARE(&first, &second);
}

// The sheet is substituted key by key as plain text, which is only sound
// while no key begins another one; both files must give every variable.
void TestStyleManager::bothThemesDefineTheSameVariables()
{
    const QStringList light = QSettings(QString::fromLatin1(valuesFile(StyleManager::Light)), QSettings::IniFormat)
                                  .allKeys();
    const QStringList dark = QSettings(QString::fromLatin1(valuesFile(StyleManager::Dark)), QSettings::IniFormat)
                                 .allKeys();
    QCOMPARE(dark, light);
    // Every ordered pair is checked: with keys @fg and @fgMuted, replacing @fg first would turn
    // every @fgMuted into a colour followed by the text Muted.
    for (const QString &key : light) {
        for (const QString &other : light)
            QVERIFY2(key == other || !other.startsWith(key), qPrintable(key + " begins " + other));
    }
}

void TestStyleManager::everyVariableIsSubstituted_data()
{
    addThemeRows();
}

void TestStyleManager::everyVariableIsSubstituted()
{
    QFETCH(StyleManager::Theme, theme);
    const QString sheet = StyleManager::instance()->styleSheet(theme);
    QSettings values(QString::fromLatin1(valuesFile(theme)), QSettings::IniFormat);
    for (const QString &key : values.allKeys())
        QVERIFY2(!sheet.contains(key), qPrintable(key));
    // An @ followed by a letter fails even for names neither file defines, which the key loop
    // cannot catch.
    QVERIFY(!sheet.contains(QRegularExpression(QStringLiteral("@[A-Za-z]"))));

    // The add dialog's list items take their background from @color01.
    const QString itemBackground = values.value(QStringLiteral("@color01")).toString();
    if (theme == StyleManager::Light)
        QCOMPARE(itemBackground, QStringLiteral("#fdfdfd"));
    // Matches an ::item rule under #appListWidget and stays inside its braces through [^}]*;
    // escape() makes characters such as the brackets of an rgb() value match literally.
    const QRegularExpression itemRule(QStringLiteral("#appListWidget[^{]*::item\\s*\\{[^}]*background(-color)?:\\s*")
                                      + QRegularExpression::escape(itemBackground));
    QVERIFY(itemRule.match(sheet).hasMatch());
}

void TestStyleManager::everyImageResolves_data()
{
    addThemeRows();
}

void TestStyleManager::everyImageResolves()
{
    QFETCH(StyleManager::Theme, theme);
    const QString sheet = StyleManager::instance()->styleSheet(theme);
    // Takes the path inside url(...), with or without quotes and surrounding spaces.
    const QRegularExpression url(QStringLiteral("url\\(\\s*[\"']?([^)\"']+)[\"']?\\s*\\)"));
    int found = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext(); ++found) {
        const QString path = it.next().captured(1);
        // Each image path must name a Qt resource that exists.
        QVERIFY2(path.startsWith(QLatin1String(":/")), qPrintable(path));
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
    // Without this, a pattern that matched nothing would let the test pass having checked no
    // image.
    QVERIFY(found > 0);
}

namespace {
QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Everything above debug level is kept, and nothing is passed on to the previous handler, so
    // these messages do not reach the test log.
    if (type != QtDebugMsg)
        warnings << message;
}
} // namespace

void TestStyleManager::qtParsesTheWholeSheet_data()
{
    addThemeRows();
}

void TestStyleManager::qtParsesTheWholeSheet()
{
    QFETCH(StyleManager::Theme, theme);
    warnings.clear();
    // The handler is in place only while the sheet is set and a widget polished, where Qt parses
    // the rules and reports errors; it is restored before any QVERIFY can end the slot early and
    // leave collect() installed.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    qApp->setStyleSheet(StyleManager::instance()->styleSheet(theme));
    QWidget widget;
    // Polishing applies the application sheet to this widget, making Qt parse the whole sheet now.
    widget.ensurePolished();
    qInstallMessageHandler(previous);
    qApp->setStyleSheet(QString());
    // Only messages that mention stylesheet, in any case, fail the test; on failure all collected
    // messages are shown.
    QVERIFY2(warnings.filter(QStringLiteral("stylesheet"), Qt::CaseInsensitive).isEmpty(),
             qPrintable(warnings.join('\n')));
}

// Sheets that forms give single widgets: the light theme must leave them as
// the forms wrote them, the dark one must recolour their text or line.
void TestStyleManager::ownSheetsFollowTheTheme_data()
{
    // formSheet is the text a form gives one widget; darkColour names the variable whose dark
    // value its color: line must take.
    QTest::addColumn<QString>("formSheet");
    QTest::addColumn<QString>("darkColour");
    QTest::newRow("startup entry name") << "font-size: 15px;\nfont-family: PingFangSC-Medium, PingFang "
                                           "SC;\nfont-weight: 500;\ncolor: #4D506A;\nline-height: 21px;\n"
                                        << "@fgPrimary";
    QTest::newRow("row line") << "color: rgb(229, 229, 229);"
                              << "@line";
    QTest::newRow("speed ball figure")
        << "font-size: 16px;\nfont-family: Helvetica;\ncolor: #323232;\nline-height: 19px;\n"
        << "@ballText";
}

void TestStyleManager::ownSheetsFollowTheTheme()
{
    QFETCH(QString, formSheet);
    QFETCH(QString, darkColour);
    StyleManager *style = StyleManager::instance();
    QCOMPARE(style->theme(), StyleManager::Light);

    QLabel label;
    label.setStyleSheet(formSheet);
    style->followTheme(&label);
    QCOMPARE(label.styleSheet(), formSheet);

    // The label is not touched again: setTheme alone must rewrite the sheet of the label given to
    // followTheme.
    style->setTheme(StyleManager::Dark);
    const QString dark = QSettings(QString::fromLatin1(valuesFile(StyleManager::Dark)), QSettings::IniFormat)
                             .value(darkColour)
                             .toString();
    // An empty value would pass the next check against a sheet with no color: line at all, since a
    // failed match also captures an empty string.
    QVERIFY(!dark.isEmpty());
    // Only the colour changes.
    const QRegularExpression colour(QStringLiteral("color: ([^;]+);"));
    QCOMPARE(colour.match(label.styleSheet()).captured(1), dark);
    // With every color declaration removed, both texts must be equal, so fonts, sizes and line
    // heights stay as the form wrote them.
    QCOMPARE(QString(label.styleSheet()).remove(colour), QString(formSheet).remove(colour));

    // Back on Light the form's own text returns exactly, not a copy recoloured with the light
    // value.
    style->setTheme(StyleManager::Light);
    QCOMPARE(label.styleSheet(), formSheet);
}

// What DTK's theme switch does to a running program: the application, a
// dialog that carries the sheet itself and a label with a sheet of its own
// take the dark values, and the light look comes back unchanged.
void TestStyleManager::switchingTheThemeRestylesWidgets()
{
    StyleManager *style = StyleManager::instance();
    const QString light = style->styleSheet(StyleManager::Light);
    const QString dark = style->styleSheet(StyleManager::Dark);
    // Identical sheets would let every light-versus-dark comparison below pass without any switch.
    QVERIFY(light != dark);
    qApp->setStyleSheet(light);
    const QPalette lightPalette = qApp->palette();

    QWidget window;
    window.setObjectName(QStringLiteral("CleanWindow"));
    auto *panel = new QFrame(&window);
    panel->setObjectName(QStringLiteral("contentFrame"));
    // The frame covers 10 to 110 inside a 120 by 120 window, so point (5, 5) samples the window's
    // own background and (50, 50) the frame's.
    panel->setGeometry(10, 10, 100, 100);
    window.resize(120, 120);

    QDialog dialog;
    // The dialog carries a full copy of the sheet itself, so the switch must replace widget sheets
    // as well as the application's.
    dialog.setStyleSheet(light);
    auto *empty = new QLabel(&dialog);
    empty->setAccessibleName(QStringLiteral("empty-text"));
    empty->setText(QStringLiteral("暂无数据"));

    QLabel title(QStringLiteral("Tidvarn"));
    const QString titleSheet = QStringLiteral("font-size: 14px;\ncolor: #4D506A;\nline-height: 22px;");
    title.setStyleSheet(titleSheet);
    style->followTheme(&title);
    dialog.ensurePolished();

    QCOMPARE(colourAt(&window, {5, 5}), QColor(QStringLiteral("#F6F7FB")));
    QCOMPARE(colourAt(&window, {50, 50}), QColor(QStringLiteral("#FFFFFF")));
    QCOMPARE(empty->palette().color(QPalette::WindowText), QColor(QStringLiteral("#BABABA")));

    QSignalSpy changed(style, &StyleManager::themeChanged);
    // Only DGuiApplicationHelper is told to switch; the manager must follow by itself and at once,
    // since nothing waits before the checks.
    DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::DarkType);
    QCOMPARE(style->theme(), StyleManager::Dark);
    // One themeChanged per switch; the spy's count keeps growing, so it reads 2 after switching
    // back.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(qApp->styleSheet(), dark);
    QCOMPARE(dialog.styleSheet(), dark);
    QCOMPARE(colourAt(&window, {5, 5}), QColor(style->value(QStringLiteral("@bgWindow"))));
    QCOMPARE(colourAt(&window, {50, 50}), QColor(style->value(QStringLiteral("@bgPanel"))));
    QCOMPARE(empty->palette().color(QPalette::WindowText), QColor(style->value(QStringLiteral("@fgMuted"))));
    QVERIFY(title.styleSheet().contains(style->value(QStringLiteral("@fgPrimary"))));
    // What no rule colours follows through the palette.
    QVERIFY(qApp->palette().color(QPalette::Window).lightness() < 100);
    QVERIFY(qApp->palette().color(QPalette::Text).lightness() > 150);

    DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::LightType);
    QCOMPARE(style->theme(), StyleManager::Light);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(qApp->styleSheet(), light);
    QCOMPARE(dialog.styleSheet(), light);
    QCOMPARE(title.styleSheet(), titleSheet);
    QCOMPARE(qApp->palette(), lightPalette);
    QCOMPARE(colourAt(&window, {5, 5}), QColor(QStringLiteral("#F6F7FB")));
    QCOMPARE(colourAt(&window, {50, 50}), QColor(QStringLiteral("#FFFFFF")));
    QCOMPARE(empty->palette().color(QPalette::WindowText), QColor(QStringLiteral("#BABABA")));
}

int main(int argc, char **argv)
{
    // The DApplication exists before any slot, since qApp and DGuiApplicationHelper are used
    // throughout, and ResourceLoader::load() runs before qExec because the slots read :/ files.
    DApplication app(argc, argv);
    ResourceLoader::load();
    TestStyleManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stylemanager.moc"
