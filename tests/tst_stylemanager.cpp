#include "app/application.h"
#include "app/stylemanager.h"

#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QSettings>
#include <QtTest>

class TestStyleManager : public QObject
{
    Q_OBJECT
private slots:
    void builtOnceAndCached();
    void everyVariableIsSubstituted();
    void everyImageResolves();
    void qtParsesTheWholeSheet();
};

void TestStyleManager::builtOnceAndCached()
{
    const QString &first = StyleManager::instance()->styleSheet();
    const QString &second = StyleManager::instance()->styleSheet();
    QVERIFY(!first.isEmpty());
    QCOMPARE(&first, &second);
}

void TestStyleManager::everyVariableIsSubstituted()
{
    const QString sheet = StyleManager::instance()->styleSheet();
    QSettings values(QStringLiteral(":/qss/values.ini"), QSettings::IniFormat);
    QCOMPARE(values.allKeys().size(), 17);
    QCOMPARE(values.value(QStringLiteral("@color01")).toString(), QStringLiteral("#fdfdfd"));
    for (const QString &key : values.allKeys())
        QVERIFY2(!sheet.contains(key), qPrintable(key));
    QVERIFY(!sheet.contains(QRegularExpression(QStringLiteral("@[A-Za-z]"))));

    // The add dialog's list items take their background from @color01.
    const QRegularExpression itemRule(QStringLiteral("#appListWidget[^{]*::item\\s*\\{[^}]*background(-color)?:\\s*#fdfdfd"));
    QVERIFY(itemRule.match(sheet).hasMatch());
}

void TestStyleManager::everyImageResolves()
{
    const QString sheet = StyleManager::instance()->styleSheet();
    const QRegularExpression url(QStringLiteral("url\\(\\s*[\"']?([^)\"']+)[\"']?\\s*\\)"));
    int found = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext(); ++found) {
        const QString path = it.next().captured(1);
        QVERIFY2(path.startsWith(QLatin1String(":/")), qPrintable(path));
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
    QVERIFY(found > 0);
}

namespace {
QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        warnings << message;
}
} // namespace

void TestStyleManager::qtParsesTheWholeSheet()
{
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    qApp->setStyleSheet(StyleManager::instance()->styleSheet());
    QWidget widget;
    widget.ensurePolished();
    qInstallMessageHandler(previous);
    QVERIFY2(warnings.filter(QStringLiteral("stylesheet"), Qt::CaseInsensitive).isEmpty(),
             qPrintable(warnings.join('\n')));
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestStyleManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stylemanager.moc"
