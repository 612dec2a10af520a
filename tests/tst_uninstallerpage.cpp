// SPDX-License-Identifier: GPL-3.0-or-later
// The Uninstaller page against our app store stand-in, with real clicks.
#include "app/stylemanager.h"
#include "pages/uninstaller/uninstallerpage.h"
#include "standinprocess.h"
#include "widgets/resourceloader.h"

#include <DApplication>
#include <DDialog>
#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

namespace {

const QString serviceName = QStringLiteral("com.deepin.AppStore.Daemon");

QString fixture(const char *name)
{
    return QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures/appstore/%1").arg(QLatin1String(name));
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What the confirmation dialog showed.
struct Confirmation {
    bool shown = false;
    bool answered = false;
    QString title;
    QString names;
    bool namesArePlainText = false;
};

// Waits for the confirmation dialog, notes what it shows and presses the
// button with the given text (or closes it when there is none). Starts before
// the click that opens it, since the dialog runs its own event loop.
void answerConfirmation(const QString &answer, Confirmation *seen)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, answer, seen] {
        Dtk::Widget::DDialog *dialog = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->objectName() == QLatin1String("confirmUninstall"))
                dialog = qobject_cast<Dtk::Widget::DDialog *>(widget);
        }
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        seen->shown = true;
        seen->title = dialog->title();
        if (auto *names = dialog->findChild<QLabel *>(QStringLiteral("confirmUninstallNames"))) {
            seen->names = names->text();
            seen->namesArePlainText = names->textFormat() == Qt::PlainText;
        }
        for (QAbstractButton *button : dialog->getButtons()) {
            // DTK spaces out a two-character Chinese caption with a no-break space.
            if (!seen->answered && button->text().remove(QChar::Nbsp) == answer) {
                seen->answered = true;
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        if (!seen->answered)
            dialog->reject();
    });
    poll->start();
    // A dialog that never comes must not leave the timer running.
    QTimer::singleShot(10000, poll, &QTimer::stop);
}

} // namespace

class TestUninstallerPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsTheDaemonsApplications();
    void buttonFollowsTheTicks();
    void rowTextAndCheckBoxToggleOnce();
    void filterHidesRowsButKeepsTheirTicks();
    void runRemovesTickedApplicationsAndReloads();
    void cancellingTheConfirmationRemovesNothing();
    void confirmationShowsNamesAsPlainText();
    void pressingWithNothingTickedDoesNothing();
    void absentDaemonShowsTheEmptyView();
    void namesLineUpAndLongOnesTellTheWholeName();
    void keysMoveThroughTheListAndSpaceTicks();

private:
    void createPage();
    QListWidget *apps() const { return m_page->findChild<QListWidget *>("listWidgetSnapPackages"); }
    QPushButton *button(const char *name) const { return m_page->findChild<QPushButton *>(name); }
    QListWidgetItem *row(const QString &name) const;
    void clickText(QListWidgetItem *item);
    void clickCheckBox(QListWidgetItem *item);

    std::unique_ptr<StandInProcess> m_daemon;
    UninstallerPage *m_page = nullptr;
};

void TestUninstallerPage::init()
{
    m_daemon = std::make_unique<StandInProcess>();
    const QByteArray test = QTest::currentTestFunction();
    const char *applications = test == "confirmationShowsNamesAsPlainText"        ? "markup.json"
                               : test == "namesLineUpAndLongOnesTellTheWholeName" ? "icons.json"
                                                                                  : "five.json";
    if (test != "absentDaemonShowsTheEmptyView")
        QVERIFY(m_daemon->start({"--appstore", fixture(applications), "--job-ms", "1500"}, serviceName));
    createPage();
}

void TestUninstallerPage::createPage()
{
    m_page = new UninstallerPage;
    m_page->resize(780, 660);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    // The first lists arrive from the background.
    QTRY_VERIFY(m_page->findChild<QWidget *>("stackedWidget")->isVisible());
}

void TestUninstallerPage::cleanup()
{
    delete m_page;
    m_page = nullptr;
    m_daemon.reset();
}

QListWidgetItem *TestUninstallerPage::row(const QString &name) const
{
    const auto found = apps()->findItems(name, Qt::MatchContains);
    return found.isEmpty() ? nullptr : found.first();
}

void TestUninstallerPage::clickText(QListWidgetItem *item)
{
    const QRect rect = apps()->visualItemRect(item);
    QTest::mouseClick(apps()->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 20, rect.center().y()));
}

void TestUninstallerPage::clickCheckBox(QListWidgetItem *item)
{
    QStyleOptionViewItem option;
    option.initFrom(apps());
    option.rect = apps()->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay
                      | QStyleOptionViewItem::HasDecoration;
    option.text = item->text();
    option.icon = item->icon();
    option.decorationSize = apps()->iconSize();
    option.widget = apps();
    const QRect box = apps()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, apps());
    QVERIFY(box.isValid());
    QTest::mouseClick(apps()->viewport(), Qt::LeftButton, {}, box.center());
}

void TestUninstallerPage::listsTheDaemonsApplications()
{
    QCOMPARE(apps()->count(), 5);
    QCOMPARE(button("btnSnapPackages")->text(), QStringLiteral("本机应用 (5)"));
    QVERIFY(!button("btnSystemPackages")->isVisible());
    QCOMPARE(apps()->item(0)->text(), QStringLiteral("  文本编辑器"));
    const InstalledAppInfo record = apps()->item(4)->data(UninstallerPage::AppInfoRole).value<InstalledAppInfo>();
    QCOMPARE(record.id, QStringLiteral("calc"));
    QCOMPARE(record.displayName, QStringLiteral("计算器"));
    QVERIFY(!m_page->findChild<QWidget *>("emptySnap")->isVisible());
}

void TestUninstallerPage::buttonFollowsTheTicks()
{
    QPushButton *uninstall = button("btnUninstall");
    QCOMPARE(uninstall->text(), QStringLiteral("立即卸载"));
    QVERIFY(!uninstall->isEnabled());
    clickText(row("终端"));
    QCOMPARE(uninstall->text(), QStringLiteral("立即卸载 (1)"));
    QVERIFY(uninstall->isEnabled());
    clickText(row("看图"));
    QCOMPARE(uninstall->text(), QStringLiteral("立即卸载 (2)"));
    clickText(row("终端"));
    clickText(row("看图"));
    QCOMPARE(uninstall->text(), QStringLiteral("立即卸载"));
    QVERIFY(!uninstall->isEnabled());
}

void TestUninstallerPage::rowTextAndCheckBoxToggleOnce()
{
    QListWidgetItem *item = row("计算器");
    clickCheckBox(item);
    QCOMPARE(item->checkState(), Qt::Checked);
    clickCheckBox(item);
    QCOMPARE(item->checkState(), Qt::Unchecked);
    clickText(item);
    QCOMPARE(item->checkState(), Qt::Checked);
    clickCheckBox(item);
    QCOMPARE(item->checkState(), Qt::Unchecked);
}

// The tab counts what the search leaves; a search without a match shows the
// empty view instead of a blank list.
void TestUninstallerPage::filterHidesRowsButKeepsTheirTicks()
{
    const QString allApps = button("btnSnapPackages")->text();
    QCOMPARE(allApps, QStringLiteral("本机应用 (%1)").arg(apps()->count()));
    clickText(row("终端"));
    auto *search = m_page->findChild<QLineEdit *>("txtPackageSearch");
    search->setText(QStringLiteral("音乐"));
    int visible = 0;
    for (int i = 0; i < apps()->count(); ++i)
        visible += apps()->item(i)->isHidden() ? 0 : 1;
    QCOMPARE(visible, 1);
    QCOMPARE(button("btnSnapPackages")->text(), QStringLiteral("本机应用 (1)"));
    QCOMPARE(button("btnUninstall")->text(), QStringLiteral("立即卸载 (1)"));

    search->setText(QStringLiteral("nothing like this"));
    for (int i = 0; i < apps()->count(); ++i)
        QVERIFY(apps()->item(i)->isHidden());
    QCOMPARE(button("btnSnapPackages")->text(), QStringLiteral("本机应用 (0)"));
    QVERIFY(!apps()->isVisible());
    QVERIFY(m_page->findChild<QWidget *>("emptySnap")->isVisible());
    QCOMPARE(button("btnUninstall")->text(), QStringLiteral("立即卸载 (1)"));

    search->clear();
    for (int i = 0; i < apps()->count(); ++i)
        QVERIFY(!apps()->item(i)->isHidden());
    QCOMPARE(button("btnSnapPackages")->text(), allApps);
    QVERIFY(apps()->isVisible());
    QVERIFY(!m_page->findChild<QWidget *>("emptySnap")->isVisible());
    QCOMPARE(row("终端")->checkState(), Qt::Checked);
}

void TestUninstallerPage::runRemovesTickedApplicationsAndReloads()
{
    clickText(row("终端"));
    // A ticked row hidden by the filter is removed too.
    clickText(row("看图"));
    m_page->findChild<QLineEdit *>("txtPackageSearch")->setText(QStringLiteral("终端"));
    QCOMPARE(button("btnUninstall")->text(), QStringLiteral("立即卸载 (2)"));

    Confirmation confirmation;
    answerConfirmation(QStringLiteral("卸载"), &confirmation);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::mouseClick(button("btnUninstall"), Qt::LeftButton);
    QVERIFY(confirmation.answered);
    QCOMPARE(confirmation.title, QStringLiteral("确定要卸载以下应用吗？"));
    QCOMPARE(confirmation.names.split('\n'), (QStringList{"看图", "终端"}));
    QTRY_VERIFY(m_page->findChild<QWidget *>("loadingWidget")->isVisible());
    QVERIFY(!m_page->findChild<QWidget *>("stackedWidget")->isVisible());
    QVERIFY(!button("btnUninstall")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_page->findChild<QWidget *>("stackedWidget")->isVisible(), 15000);
    const double cpu = cpuSeconds() - cpuBefore;

    // The new list comes without blocking the page.
    QTRY_COMPARE(apps()->count(), 3);
    QVERIFY(!row("终端"));
    QVERIFY(!row("看图"));
    QCOMPARE(button("btnSnapPackages")->text(), QStringLiteral("本机应用 (3)"));
    QVERIFY(m_page->findChild<QLineEdit *>("txtPackageSearch")->text().isEmpty());
    const QByteArray daemonOutput = m_daemon->stop();
    qInfo().noquote() << QStringLiteral("run took %1 ms of wall time and %2 ms of CPU time in the client; daemon: %3")
                             .arg(wall.elapsed())
                             .arg(qRound(cpu * 1000))
                             .arg(QString::fromUtf8(daemonOutput.trimmed()).replace('\n', "; "));
}

void TestUninstallerPage::cancellingTheConfirmationRemovesNothing()
{
    clickText(row("终端"));
    clickText(row("看图"));
    Confirmation confirmation;
    answerConfirmation(QStringLiteral("取消"), &confirmation);
    QTest::mouseClick(button("btnUninstall"), Qt::LeftButton);
    QVERIFY(confirmation.answered);

    QTest::qWait(500);
    QVERIFY(!m_page->findChild<QWidget *>("loadingWidget")->isVisible());
    QVERIFY(button("btnUninstall")->isEnabled());
    QCOMPARE(button("btnUninstall")->text(), QStringLiteral("立即卸载 (2)"));
    QCOMPARE(row("终端")->checkState(), Qt::Checked);
    QCOMPARE(apps()->count(), 5);
    QVERIFY(!m_daemon->stop().contains("Remove"));
}

// A name with markup must read as it is written, not be rendered as a link.
void TestUninstallerPage::confirmationShowsNamesAsPlainText()
{
    QCOMPARE(apps()->count(), 2);
    clickText(row("Bold"));
    Confirmation confirmation;
    answerConfirmation(QStringLiteral("取消"), &confirmation);
    QTest::mouseClick(button("btnUninstall"), Qt::LeftButton);
    QVERIFY(confirmation.answered);
    QCOMPARE(confirmation.names, QStringLiteral("<b>Bold</b> & <a href=\"x\">Link</a>"));
    QVERIFY(confirmation.namesArePlainText);
}

void TestUninstallerPage::pressingWithNothingTickedDoesNothing()
{
    QMetaObject::invokeMethod(m_page, "on_btnUninstall_clicked");
    QTest::qWait(300);
    QVERIFY(!m_page->findChild<QWidget *>("loadingWidget")->isVisible());
    QCOMPARE(apps()->count(), 5);
}

void TestUninstallerPage::absentDaemonShowsTheEmptyView()
{
    QCOMPARE(apps()->count(), 0);
    QCOMPARE(button("btnSnapPackages")->text(), QStringLiteral("本机应用 (0)"));
    QVERIFY(m_page->findChild<QWidget *>("emptySnap")->isVisible());
    QVERIFY(!apps()->isVisible());
    QCOMPARE(m_page->findChild<QLabel *>("emptySnapText")->text(), QStringLiteral("没有发现应用"));

    // The daemon comes up later: selecting the page loads the list.
    QVERIFY(m_daemon->start({"--appstore", fixture("five.json")}, serviceName));
    m_page->onActiveUI();
    QTRY_COMPARE(apps()->count(), 5);
}

// Where the list draws a row's name: after the icon when the row has one.
static QRect textRect(QListWidget *list, QListWidgetItem *item)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    if (!item->icon().isNull())
        option.features |= QStyleOptionViewItem::HasDecoration;
    option.text = item->text();
    option.icon = item->icon();
    option.decorationSize = list->iconSize();
    option.widget = list;
    return list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
}

static bool drawsSomething(const QIcon &icon, const QSize &size)
{
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

void TestUninstallerPage::namesLineUpAndLongOnesTellTheWholeName()
{
    QCOMPARE(apps()->count(), 4);
    QHash<QString, QListWidgetItem *> rows;
    for (int i = 0; i < apps()->count(); ++i)
        rows.insert(apps()->item(i)->data(UninstallerPage::AppInfoRole).value<InstalledAppInfo>().id, apps()->item(i));
    const QImage own = rows["iconic"]->icon().pixmap(apps()->iconSize()).toImage();
    for (QListWidgetItem *row : qAsConst(rows)) {
        QVERIFY(drawsSomething(row->icon(), apps()->iconSize()));
        QCOMPARE(textRect(apps(), row).left(), textRect(apps(), rows["iconic"]).left());
        if (row != rows["iconic"])
            QVERIFY(row->icon().pixmap(apps()->iconSize()).toImage() != own);
    }
    const QString longName = rows["longname"]->data(UninstallerPage::AppInfoRole).value<InstalledAppInfo>().displayName;
    QVERIFY(apps()->fontMetrics().horizontalAdvance(longName) > apps()->viewport()->width());
    QCOMPARE(rows["longname"]->toolTip(), longName);
}

void TestUninstallerPage::keysMoveThroughTheListAndSpaceTicks()
{
    QPushButton *uninstall = button("btnUninstall");
    QApplication::setActiveWindow(m_page);
    QVERIFY(QTest::qWaitForWindowActive(m_page));
    apps()->setFocus(Qt::TabFocusReason);
    QVERIFY(apps()->hasFocus());
    QTest::keyClick(apps(), Qt::Key_Home);
    QTest::keyClick(apps(), Qt::Key_Down);
    QCOMPARE(apps()->currentRow(), 1);
    QTest::keyClick(apps(), Qt::Key_Space);
    QCOMPARE(apps()->item(1)->checkState(), Qt::Checked);
    QCOMPARE(apps()->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(uninstall->text(), QStringLiteral("立即卸载 (1)"));
    QTest::keyClick(apps(), Qt::Key_Space);
    QCOMPARE(apps()->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(uninstall->text(), QStringLiteral("立即卸载"));
}

int main(int argc, char **argv)
{
    DApplication app(argc, argv);
    ResourceLoader::load();
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    TestUninstallerPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uninstallerpage.moc"
