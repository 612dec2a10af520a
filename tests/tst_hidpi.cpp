// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a screen scaled by 2: every picture it shows must come from
// an image with twice the pixels, or Qt scales the 1x one up and it blurs.
#include "app/shell/application.h"
#include "app/shell/mainwindow.h"
#include "app/services/stylemanager.h"
#include "pages/home/speedball.h"
#include "widgets/hidpipixmap.h"

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <DGuiApplicationHelper>

DGUI_USE_NAMESPACE

#include <QAbstractButton>
#include <QDirIterator>
#include <QLabel>
#include <QtTest>

class TestHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void everyImageHasADoubleSizeVersion_data();
    void everyImageHasADoubleSizeVersion();
    void doubleSizePath_data();
    void doubleSizePath();
    void loadTakesTheDoubleSizeImage();
    void loadFallsBackToTheOnlyImage();
    void windowAndSpeedBallShowNoScaledUpPicture_data();
    void windowAndSpeedBallShowNoScaledUpPicture();
};

void TestHiDpi::everyImageHasADoubleSizeVersion_data()
{
    QTest::addColumn<QString>("path");
    for (const char *folder : {":/imgs", ":/ball", ":/resources", ":/anim/c", ":/anim/u"}) {
        QDirIterator it(QString::fromLatin1(folder), {QStringLiteral("*.png")}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QLatin1String("@2x.png")))
                QTest::newRow(qPrintable(path)) << path;
        }
    }
}

void TestHiDpi::everyImageHasADoubleSizeVersion()
{
    QFETCH(QString, path);
    const QImage normal(path);
    const QImage large(HiDpiPixmap::doubleSizePath(path));
    QVERIFY2(!large.isNull(), qPrintable(HiDpiPixmap::doubleSizePath(path) + " is missing"));
    QCOMPARE(large.size(), normal.size() * 2);
}

void TestHiDpi::doubleSizePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("resource") << ":/imgs/btn-scan.png"
                              << ":/imgs/btn-scan@2x.png";
    QTest::newRow("dot in the folder") << "/tmp/a.b/frame"
                                       << "/tmp/a.b/frame@2x";
    QTest::newRow("two dots in the name") << "/tmp/clean.0.png"
                                          << "/tmp/clean.0@2x.png";
    QTest::newRow("pattern") << ":/anim/c/7.png"
                             << ":/anim/c/7@2x.png";
}

void TestHiDpi::doubleSizePath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(HiDpiPixmap::doubleSizePath(path), expected);
}

void TestHiDpi::loadTakesTheDoubleSizeImage()
{
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    const QPixmap pixmap = HiDpiPixmap::load(QStringLiteral(":/imgs/btn-scan.png"));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    QCOMPARE(pixmap.size(), QImage(QStringLiteral(":/imgs/btn-scan.png")).size() * 2);
}

void TestHiDpi::loadFallsBackToTheOnlyImage()
{
    QTemporaryDir dir;
    QImage image(10, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(dir.filePath(QStringLiteral("only.png"))));
    const QPixmap pixmap = HiDpiPixmap::load(dir.filePath(QStringLiteral("only.png")));
    QCOMPARE(pixmap.size(), QSize(10, 6));
    QCOMPARE(pixmap.devicePixelRatio(), 1.0);
    QVERIFY(HiDpiPixmap::load(dir.filePath(QStringLiteral("none.png"))).isNull());
}

// Labels with a picture set by code and buttons with an icon, on every page
// and on the speed ball. Pictures of the style sheet pick their @2x file by
// themselves (the first test makes sure there is one).
void TestHiDpi::windowAndSpeedBallShowNoScaledUpPicture_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("light") << int(DGuiApplicationHelper::LightType);
    QTest::newRow("dark") << int(DGuiApplicationHelper::DarkType);
}

// The dark theme has pictures of its own (the speed ball's among them).
void TestHiDpi::windowAndSpeedBallShowNoScaledUpPicture()
{
    QFETCH(int, theme);
    DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::ColorType(theme));
    QCOMPARE(StyleManager::instance()->theme(),
             theme == DGuiApplicationHelper::DarkType ? StyleManager::Dark : StyleManager::Light);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.cleanPage();
    window.uninstallerPage();
    window.startupPage();
    SpeedBall ball;
    ball.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ball));

    int checked = 0;
    for (QWidget *top : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&ball)}) {
        for (QLabel *label : top->findChildren<QLabel *>()) {
            const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
            if (pixmap.isNull())
                continue;
            ++checked;
            QVERIFY2(pixmap.devicePixelRatio() >= 2.0,
                     qPrintable(QStringLiteral("label %1 shows a 1x picture").arg(label->objectName())));
        }
        for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
            if (button->icon().isNull())
                continue;
            ++checked;
            const QPixmap pixmap = button->icon().pixmap(button->iconSize());
            QVERIFY2(pixmap.devicePixelRatio() >= 2.0,
                     qPrintable(QStringLiteral("button %1 shows a 1x icon").arg(button->objectName())));
        }
    }
    // The title bar icon, the menu icons and highlight, the page images.
    QVERIFY2(checked >= 6, qPrintable(QString::number(checked)));
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    Application app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
