// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/signalmapper.h"
#include "app/services/stylemanager.h"
#include "widgets/iconpushbutton.h"
#include "widgets/imageview.h"
#include "widgets/menuitemview.h"
#include "widgets/resourceloader.h"

#include <DApplication>
#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QGraphicsColorizeEffect>
#include <QGraphicsDropShadowEffect>
#include <QtConcurrent>
#include <QtTest>

class TestSharedWidgets : public QObject
{
    Q_OBJECT
private slots:
    void imageViewIsTintedRedWithoutStyle();
    void imageViewTintFollowsSetter();
    void menuItemCheckedStateReachesStyleSheet_data();
    void menuItemCheckedStateReachesStyleSheet();
    void iconPushButtonShadow_data();
    void iconPushButtonShadow();
    void iconPushButtonLeftIcon();
    void signalMapperDeliversWorkerSignalsOnGuiThread();
};

namespace {

// Colourising keeps luminance, so a black picture comes out in the tint itself.
QPixmap blackPixmap()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    return pixmap;
}

// Graphics effects apply when a widget is painted as a child, so render the
// view inside a container and sample the container.
QColor renderedCentre(ImageView *view)
{
    // The container is sized to the view so the grab covers the view exactly.
    QWidget container;
    container.resize(view->size());
    view->setParent(&container);
    const QImage image = container.grab().toImage();
    // The view is detached again because it lives on the caller's stack; otherwise the container's
    // destructor would delete it a second time.
    view->setParent(nullptr);
    // On the 16 × 16 view the centre pixel is (8, 8), well away from any edge effects.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

void TestSharedWidgets::imageViewIsTintedRedWithoutStyle()
{
    ImageView view;
    view.setPixmap(blackPixmap());
    view.resize(16, 16);
    // With no style sheet applied, the tint defaults to red.
    QCOMPARE(view.tintColor(), QColor(Qt::red));
    auto *effect = qobject_cast<QGraphicsColorizeEffect *>(view.graphicsEffect());
    QVERIFY(effect);
    QCOMPARE(effect->color(), QColor(Qt::red));

    const QColor pixel = renderedCentre(&view);
    QCOMPARE(pixel, QColor(Qt::red));
}

void TestSharedWidgets::imageViewTintFollowsSetter()
{
    ImageView view;
    view.setPixmap(blackPixmap());
    view.resize(16, 16);
    // Setting the colour through setProperty passes only if tintColor is a declared property with
    // a setter; a dynamic property would leave tintColor() unchanged.
    view.setProperty("tintColor", QColor(0x27, 0xD0, 0x86));
    QCOMPARE(view.tintColor(), QColor(0x27, 0xD0, 0x86));
    const QColor pixel = renderedCentre(&view);
    QCOMPARE(pixel, QColor(0x27, 0xD0, 0x86));
}

void TestSharedWidgets::menuItemCheckedStateReachesStyleSheet_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("checked") << true << QColor(0x27, 0xD0, 0x86);
    QTest::newRow("unchecked") << false << QColor(0x4D, 0x50, 0x6A);
}

void TestSharedWidgets::menuItemCheckedStateReachesStyleSheet()
{
    QFETCH(bool, checked);
    QFETCH(QColor, expected);

    QWidget window;
    // The application's style sheet is applied to the window, so the item's children pick up its
    // rules for the checked property.
    window.setStyleSheet(StyleManager::instance()->styleSheet());
    auto *item = new MenuItemView(&window);
    item->setIconAndText(blackPixmap(), QStringLiteral("首页"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Start from the opposite state so that the re-polish must really happen.
    item->setChecked(!checked);
    item->setChecked(checked);

    QCOMPARE(item->textLabel()->property("checked").toBool(), checked);
    QCOMPARE(item->iconView()->property("checked").toBool(), checked);
    QVERIFY(!item->isChecked());
    QCOMPARE(item->textLabel()->palette().color(QPalette::WindowText), expected);
    // The icon's tint follows the same style rule as the label's text colour, giving green when
    // checked and grey otherwise.
    QCOMPARE(item->iconView()->tintColor(), expected);
}

void TestSharedWidgets::iconPushButtonShadow_data()
{
    QTest::addColumn<QList<int>>("radii");
    QTest::addColumn<bool>("hasShadow");
    QTest::addColumn<int>("alpha");
    // A radius of 0 removes the shadow effect. Any other radius becomes the alpha of the shadow
    // colour while the blur stays at 15, so 80 gives black with alpha 80.
    QTest::newRow("never set") << QList<int>{} << false << 0;
    QTest::newRow("80") << QList<int>{80} << true << 80;
    QTest::newRow("80 then 0") << QList<int>{80, 0} << false << 0;
    QTest::newRow("0 then 255") << QList<int>{0, 255} << true << 255;
}

void TestSharedWidgets::iconPushButtonShadow()
{
    QFETCH(QList<int>, radii);
    QFETCH(bool, hasShadow);
    QFETCH(int, alpha);

    IconPushButton button;
    for (int radius : radii)
        button.setShadowRadius(radius);
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(button.graphicsEffect());
    QCOMPARE(shadow != nullptr, hasShadow);
    // shadowRadius reports the last value set, and 0 when it was never set.
    QCOMPARE(button.shadowRadius(), radii.isEmpty() ? 0 : radii.last());
    if (!shadow)
        return;
    QCOMPARE(shadow->blurRadius(), 15.0);
    QCOMPARE(shadow->color(), QColor(0, 0, 0, alpha));
    QCOMPARE(shadow->offset(), QPointF(0, 0));
}

void TestSharedWidgets::iconPushButtonLeftIcon()
{
    IconPushButton button;
    QCOMPARE(button.iconSize(), QSize(20, 20));
    const QIcon icon(blackPixmap());
    button.setProperty("leftIcon", icon);
    // Setting leftIcon also makes it the button's icon, as the matching cache keys show.
    QCOMPARE(button.leftIcon().cacheKey(), icon.cacheKey());
    QCOMPARE(button.icon().cacheKey(), icon.cacheKey());
}

void TestSharedWidgets::signalMapperDeliversWorkerSignalsOnGuiThread()
{
    SignalMapper *mapper = SignalMapper::instance();
    QCOMPARE(SignalMapper::instance(), mapper);

    QList<QThread *> threads;
    QList<bool> results;
    QObject receiver;
    // The receiver lives on the test thread, so signals emitted from a worker arrive as queued
    // calls on that thread.
    connect(mapper, &SignalMapper::sigUninstallStarted, &receiver, [&] { threads << QThread::currentThread(); });
    connect(mapper, &SignalMapper::sigUninstallFinished, &receiver, [&](bool ok) {
        threads << QThread::currentThread();
        results << ok;
    });
    QtConcurrent::run([mapper] {
        emit mapper->sigUninstallStarted();
        emit mapper->sigUninstallFinished(true);
    });
    // QTRY_COMPARE keeps spinning the event loop, which is what lets the queued calls be
    // delivered.
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(results.first(), true);
    QCOMPARE(threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
}

int main(int argc, char **argv)
{
    // The tests need a DApplication and loaded resources before any widget is made, which is why
    // main is written out here instead of using a QTest macro.
    DApplication app(argc, argv);
    ResourceLoader::load();
    TestSharedWidgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedwidgets.moc"
