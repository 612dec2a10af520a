// SPDX-License-Identifier: GPL-3.0-or-later
// The Uninstaller page with real clicks: against our app store stand-in
// through the backend the page chooses itself, and against a scripted
// backend for the confirmation, the progress and the errors.
#include "app/services/stylemanager.h"
#include "core/packages/unavailablebackend.h"
#include "core/system/sizeformat.h"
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
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

namespace {

const QString serviceName = QStringLiteral("com.deepin.AppStore.Daemon");

QString fixture(const char *name)
{
    // Built from the source directory known at compile time. For example, "five.json" becomes
    // ".../tests/fixtures/appstore/five.json".
    return QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures/appstore/%1").arg(QLatin1String(name));
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Adds user and system time of this process, seconds and microseconds separately. For example,
    // 1 s 500000 µs user plus 0 s 250000 µs system gives 1.75. On a getrusage failure the zeroed
    // struct gives 0.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What the confirmation dialog showed.
struct Confirmation {
    // Set once the dialog was found, whether or not a button was pressed.
    bool shown = false;
    // Set only when a button whose caption equals the answer was clicked.
    bool answered = false;
    QString title;
    // The whole text of the names label, one package or application per line.
    QString names;
    bool namesArePlainText = false;
    QString size;
    // The caption of the dialog's default push button, with no-break spaces removed so it compares
    // to plain text.
    QString defaultButton;
};

// Waits for the confirmation dialog, notes what it shows and presses the
// button with the given text (or closes it when there is none). Starts before
// the click that opens it, since the dialog runs its own event loop.
void answerConfirmation(const QString &answer, Confirmation *seen)
{
    // Has no parent. It deletes itself once a dialog is found; otherwise it is only stopped after
    // ten seconds.
    auto *poll = new QTimer;
    poll->setInterval(20);
    // Captures the Confirmation by pointer, so that object must outlive the polling.
    QObject::connect(poll, &QTimer::timeout, [poll, answer, seen] {
        Dtk::Widget::DDialog *dialog = nullptr;
        // Every 20 ms it scans all top-level widgets; the last visible one named
        // "confirmUninstall" is taken.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->objectName() == QLatin1String("confirmUninstall"))
                dialog = qobject_cast<Dtk::Widget::DDialog *>(widget);
        }
        if (!dialog)
            return;
        // Stops before anything is pressed, so each call handles exactly one dialog even while it
        // is still on screen.
        poll->stop();
        poll->deleteLater();
        seen->shown = true;
        seen->title = dialog->title();
        // A label that is missing leaves its field empty, and the comparisons in the tests then
        // fail on the empty text.
        if (auto *names = dialog->findChild<QLabel *>(QStringLiteral("confirmUninstallNames"))) {
            seen->names = names->text();
            seen->namesArePlainText = names->textFormat() == Qt::PlainText;
        }
        if (auto *size = dialog->findChild<QLabel *>(QStringLiteral("confirmUninstallSize")))
            seen->size = size->text();
        for (QAbstractButton *button : dialog->getButtons()) {
            auto *push = qobject_cast<QPushButton *>(button);
            // When several push buttons are defaults, the last one wins.
            if (push && push->isDefault())
                seen->defaultButton = button->text().remove(QChar::Nbsp);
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

// The names in the confirmation, one per line, without their sizes.
QStringList confirmedNames(const Confirmation &confirmation)
{
    QStringList names;
    // Cuts each line at the first run of four spaces. For example, "notes    64.0 KiB" gives
    // "notes"; a line without four spaces is kept whole. An empty names text gives one empty name.
    for (const QString &line : confirmation.names.split('\n'))
        names.append(line.section(QStringLiteral("    "), 0, 0));
    return names;
}

// Counts how often the event loop comes round while it is alive (with
// TIDVARN_GAPS set, each gap over 50 ms is named): a page that
// waits on a service inside the GUI thread stops the count.
class LoopTicks : public QObject
{
public:
    LoopTicks()
    {
        // Each tick is timed against the previous one. Ticks at 0, 20 and 40 ms followed by a
        // block until 340 ms give a gap of 300 ms.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_clock.isValid()) {
                const qint64 gap = m_clock.restart();
                if (qEnvironmentVariableIsSet("TIDVARN_GAPS") && gap > 50)
                    qInfo() << "gap" << gap << "ms at" << m_since.elapsed();
                m_longestGapMs = qMax(m_longestGapMs, gap);
            } else
                m_clock.start();
            ++m_ticks;
        });
        m_timer.start();
        // Time since construction, used only for the offset printed next to each long gap.
        m_since.start();
    }
    int ticks() const { return m_ticks; }
    qint64 longestGapMs() const { return m_longestGapMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_since;
    int m_ticks = 0;
    qint64 m_longestGapMs = 0;
};

// A backend that answers from a script: what it lists, the plan its
// simulation gives, and how its removal ends.
class ScriptedBackend : public PackageBackend
{
public:
    // How a removal run ends. Removed drops the packages and reports success, Fails reports the
    // scripted error, and WaitsForCancel stops after the progress and waits for cancel().
    enum class Ending { Removed, Fails, WaitsForCancel };

    RemovableAppList apps;
    // Given back by every simulation whatever the selection, so the tests decide the plan and its
    // dependents.
    RemovalPlan plan;
    bool simulationFails = false;
    Ending ending = Ending::Removed;
    PackageError error = PackageError::Failed;
    QString errorMessage;
    // What the page asked for.
    QList<RemovableAppList> simulations;
    QList<RemovalPlan> removals;
    int lists = 0;
    int cancels = 0;

    // Reports itself as the PackageKit kind, so the page handles it like a package backend.
    Kind kind() const override { return Kind::PackageKit; }
    void list() override
    {
        ++lists;
        // Every answer comes 50 ms later through the event loop, so the page sees replies arrive
        // asynchronously, as with a real backend.
        later([this] {
            // Sends the whole current list, then the end of the listing. After finishRemoval the
            // list no longer holds the removed applications.
            emit applicationsFound(apps);
            emit listFinished();
        });
    }
    void simulate(const RemovableAppList &selection) override
    {
        simulations.append(selection);
        later([this] {
            // Refuses with a fixed reason, so the page's error label can be compared to this exact
            // text.
            if (simulationFails)
                emit failed(PackageError::Refused, QStringLiteral("卸载会带走比所选更多的软件包，已拒绝。"));
            else
                emit simulated(plan);
        });
    }
    void remove(const RemovalPlan &confirmed) override
    {
        removals.append(confirmed);
        later([this] {
            // Progress -1 with a status comes first, then 40 percent, then cancelling is allowed.
            // A test waiting for 40 therefore sees both steps pass.
            emit progressChanged(-1, QStringLiteral("等待认证"));
            emit progressChanged(40, QStringLiteral("正在卸载 Notes"));
            emit cancellableChanged(true);
            if (ending == Ending::WaitsForCancel)
                return;
            // Cancelling is switched off again before the run ends, the same for success and
            // failure.
            m_cancellable = false;
            emit cancellableChanged(false);
            if (ending == Ending::Removed)
                finishRemoval();
            else
                emit failed(error, errorMessage);
        });
    }
    bool canCancel() const override { return m_cancellable; }
    void cancel() override
    {
        // Counted at once, while the failure arrives 50 ms later. It does not check whether a
        // removal is running.
        ++cancels;
        later([this] { emit failed(PackageError::Cancelled, QStringLiteral("卸载已取消")); });
    }

private:
    void finishRemoval()
    {
        // Drops every listed application that owns a package of the last removal plan. With the
        // plan notes and notes-addon, Notes goes and Calculator stays. The loop runs backwards so
        // removeAt shifts no unvisited entry.
        for (const RemovalPlan::Package &package : qAsConst(removals.last().packages)) {
            for (int i = apps.size() - 1; i >= 0; --i) {
                if (apps.at(i).packages.contains(package.id))
                    apps.removeAt(i);
            }
        }
        emit removed();
    }
    // The backend is the context, so a reply still pending when the page deletes the backend is
    // dropped.
    template <typename Function> void later(Function function) { QTimer::singleShot(50, this, function); }
    bool m_cancellable = false;
};

// dpkg's word on a package: "install ok installed" while it is there.
QString dpkgStatus(const QString &package)
{
    QProcess dpkg;
    // Any package that dpkg does not know gives empty output, as does a query that fails or times
    // out.
    dpkg.start(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), package});
    dpkg.waitForFinished(30000);
    return QString::fromUtf8(dpkg.readAllStandardOutput());
}

quint64 dpkgInstalledBytes(const QString &package)
{
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Installed-Size}"), package});
    dpkg.waitForFinished(30000);
    // dpkg gives Installed-Size in KiB; for example, 64 becomes 65536 bytes. Output that is not a
    // number gives 0.
    return dpkg.readAllStandardOutput().trimmed().toULongLong() * 1024;
}

RemovableApp removableApp(const QString &name, const QString &package, quint64 bytes)
{
    RemovableApp app;
    // The id is the package name plus ".desktop", and each application owns exactly its one
    // package.
    app.id = package + QStringLiteral(".desktop");
    app.name = name;
    app.packages = QStringList{package};
    app.bytes = bytes;
    return app;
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
    void noServiceSaysWhatToInstall();
    void namesLineUpAndLongOnesTellTheWholeName();
    void keysMoveThroughTheListAndSpaceTicks();
    void slowListStillShowsTheApplications();
    void slowRemovalEndsWithTheApplicationRemoved();
    void hungDaemonLeavesThePageResponsiveAndSaysSo();

    void confirmationNamesDependentsAndTheSpaceFreed();
    void removalFollowsProgressAndCancels();
    void removalErrorsShowAsPlainText_data();
    void removalErrorsShowAsPlainText();
    void failedSimulationRemovesNothing();
    void hiddenPackagesTabSimulatesAndConfirmsToo();

    void removesRealPackagesThroughPackageKit();

private:
    void createPage();
    void createScriptedPage();
    void tick(const QString &name);
    void pressUninstall(const QString &answer, Confirmation *confirmation);
    QWidget *widget(const char *name) const { return m_page->findChild<QWidget *>(name); }
    QString labelText(const char *name) const { return m_page->findChild<QLabel *>(name)->text(); }
    QListWidget *apps() const { return m_page->findChild<QListWidget *>("listWidgetSnapPackages"); }
    QPushButton *button(const char *name) const { return m_page->findChild<QPushButton *>(name); }
    QListWidgetItem *row(const QString &name) const;
    void clickText(QListWidgetItem *item);
    void clickCheckBox(QListWidgetItem *item);

    // Made fresh for each test function and stopped in cleanup, whether it was started or not.
    std::unique_ptr<StandInProcess> m_daemon;
    UninstallerPage *m_page = nullptr;
    // Owned by the page once it is built.
    ScriptedBackend *m_applications = nullptr;
    ScriptedBackend *m_packages = nullptr;
};

void TestUninstallerPage::init()
{
    m_daemon = std::make_unique<StandInProcess>();
    const QByteArray test = QTest::currentTestFunction();
    // The tests that build their page themselves.
    static const QList<QByteArray> ownPage{"noServiceSaysWhatToInstall",
                                           "slowListStillShowsTheApplications",
                                           "slowRemovalEndsWithTheApplicationRemoved",
                                           "hungDaemonLeavesThePageResponsiveAndSaysSo",
                                           "confirmationNamesDependentsAndTheSpaceFreed",
                                           "removalFollowsProgressAndCancels",
                                           "removalErrorsShowAsPlainText",
                                           "failedSimulationRemovesNothing",
                                           "hiddenPackagesTabSimulatesAndConfirmsToo",
                                           "removesRealPackagesThroughPackageKit"};
    if (ownPage.contains(test))
        return;
    // The markup test needs names with HTML, and the alignment test needs icons; every other test
    // lists the five applications of five.json.
    const char *applications = test == "confirmationShowsNamesAsPlainText"        ? "markup.json"
                               : test == "namesLineUpAndLongOnesTellTheWholeName" ? "icons.json"
                                                                                  : "five.json";
    // A failed start fails the test function before its body runs.
    QVERIFY(m_daemon->start({"--appstore", fixture(applications), "--job-ms", "1500"}, serviceName));
    createPage();
}

// The page as the program builds it: the backends it chooses itself, here
// the app store stand-in on the test's session bus.
void TestUninstallerPage::createPage()
{
    // Built without arguments, so the page chooses its backends itself.
    m_page = new UninstallerPage;
    m_page->resize(780, 660);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    // The lists arrive from the background, and their rows in slices: the
    // empty view's text (kept up to date while hidden) says when all are in.
    QTRY_VERIFY_WITH_TIMEOUT(!labelText("emptySnapText").startsWith(QStringLiteral("正在")), 15000);
}

// A page on two scripted backends: Notes with an add-on that depends on it,
// and a calculator; the hidden tab lists two packages.
void TestUninstallerPage::createScriptedPage()
{
    auto applications = std::make_unique<ScriptedBackend>();
    m_applications = applications.get();
    // Notes is 64 KiB and Calculator 1 MiB. The plan adds notes-addon at 32 KiB, so it totals
    // 98304 bytes, which the confirmation must state.
    m_applications->apps = {removableApp(QStringLiteral("Notes"), QStringLiteral("notes"), 65536),
                            removableApp(QStringLiteral("Calculator"), QStringLiteral("calc"), 1 << 20)};
    m_applications->plan.packages = {{QStringLiteral("notes"), QStringLiteral("notes"), 65536, true},
                                     {QStringLiteral("notes-addon"), QStringLiteral("notes-addon"), 32768, false}};
    m_applications->plan.totalBytes = 65536 + 32768;
    auto packages = std::make_unique<ScriptedBackend>();
    m_packages = packages.get();
    m_packages->apps = {removableApp(QStringLiteral("libfoo1"), QStringLiteral("libfoo1"), 2048),
                        removableApp(QStringLiteral("foo-utils"), QStringLiteral("foo-utils"), 4096)};
    m_packages->plan.packages = {{QStringLiteral("libfoo1"), QStringLiteral("libfoo1"), 2048, true},
                                 {QStringLiteral("foo-utils"), QStringLiteral("foo-utils"), 4096, false}};
    // 2048 + 4096: both hidden packages go in one plan.
    m_packages->plan.totalBytes = 6144;
    auto handOver = [](std::unique_ptr<ScriptedBackend> &backend) {
        // The factory moves the backend out of a local variable it holds by reference. The page
        // must call it before this function returns; a second call yields null.
        return [&backend]() -> std::unique_ptr<PackageBackend> { return std::move(backend); };
    };
    m_page = new UninstallerPage(handOver(applications), handOver(packages));
    m_page->resize(780, 660);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    // The scripted list arrives 50 ms after the page asks for it, so the count is polled.
    QTRY_COMPARE(apps()->count(), 2);
}

void TestUninstallerPage::tick(const QString &name)
{
    QListWidgetItem *item = row(name);
    // Names the missing row in the failure message, so a failure shows which one was not found.
    QVERIFY2(item, qPrintable(name));
    clickText(item);
}

void TestUninstallerPage::pressUninstall(const QString &answer, Confirmation *confirmation)
{
    answerConfirmation(answer, confirmation);
    // Does not return until the dialog is closed, because the dialog runs its own event loop.
    QTest::mouseClick(button("btnUninstall"), Qt::LeftButton);
    // Fails when no button had the wanted caption.
    QTRY_VERIFY(confirmation->answered);
}

void TestUninstallerPage::cleanup()
{
    // The page goes first, taking the scripted backends with it, and only then does the daemon
    // stop.
    delete m_page;
    m_page = nullptr;
    m_applications = m_packages = nullptr;
    m_daemon.reset();
}

QListWidgetItem *TestUninstallerPage::row(const QString &name) const
{
    // Row texts carry leading spaces, such as "  文本编辑器", so an exact match would miss them. The
    // first row containing the name is taken.
    const auto found = apps()->findItems(name, Qt::MatchContains);
    return found.isEmpty() ? nullptr : found.first();
}

void TestUninstallerPage::clickText(QListWidgetItem *item)
{
    const QRect rect = apps()->visualItemRect(item);
    // Clicks 20 px in from the right edge, on the row's text and away from its check box and icon.
    QTest::mouseClick(apps()->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 20, rect.center().y()));
}

void TestUninstallerPage::clickCheckBox(QListWidgetItem *item)
{
    QStyleOptionViewItem option;
    option.initFrom(apps());
    option.rect = apps()->visualItemRect(item);
    // Fills the style option as the view would for a checked, iconed row, so the style returns the
    // check box where the view draws it.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay
                      | QStyleOptionViewItem::HasDecoration;
    option.text = item->text();
    option.icon = item->icon();
    option.decorationSize = apps()->iconSize();
    option.widget = apps();
    const QRect box = apps()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, apps());
    // An invalid rectangle would mean the style draws no check box for this row.
    QVERIFY(box.isValid());
    QTest::mouseClick(apps()->viewport(), Qt::LeftButton, {}, box.center());
}

void TestUninstallerPage::listsTheDaemonsApplications()
{
    QCOMPARE(apps()->count(), 5);
    // The tab counts the five applications, and the tab for plain packages stays hidden.
    QCOMPARE(button("btnSnapPackages")->text(), QStringLiteral("本机应用 (5)"));
    QVERIFY(!button("btnSystemPackages")->isVisible());
    QCOMPARE(apps()->item(0)->text(), QStringLiteral("  文本编辑器"));
    // The row carries the whole record under AppInfoRole; the last row holds the one with id
    // "calc".
    const RemovableApp record = apps()->item(4)->data(UninstallerPage::AppInfoRole).value<RemovableApp>();
    QCOMPARE(record.id, QStringLiteral("calc"));
    QCOMPARE(record.name, QStringLiteral("计算器"));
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
    // One row matches; the hidden 终端 row keeps its tick, so the button still counts one.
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
    // Two are counted although the filter shows only one row.
    QCOMPARE(button("btnUninstall")->text(), QStringLiteral("立即卸载 (2)"));

    Confirmation confirmation;
    answerConfirmation(QStringLiteral("卸载"), &confirmation);
    // CPU and wall time are taken around the whole run and only printed, never compared.
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::mouseClick(button("btnUninstall"), Qt::LeftButton);
    QTRY_VERIFY(confirmation.answered);
    QCOMPARE(confirmation.title, QStringLiteral("确定要卸载以下应用吗？"));
    // The names come in this order: 看图 before 终端.
    QCOMPARE(confirmedNames(confirmation), (QStringList{"看图", "终端"}));
    // The app store tells no sizes.
    QCOMPARE(confirmation.size, QStringLiteral("释放的空间未知"));
    QCOMPARE(confirmation.defaultButton, QStringLiteral("取消"));
    // While the run lasts, the list and the uninstall button are hidden and the removal panel is
    // shown.
    QTRY_VERIFY(widget("loadingWidget")->isVisible());
    QVERIFY(!widget("stackedWidget")->isVisible());
    QVERIFY(!button("btnUninstall")->isVisible());
    QVERIFY(widget("removalPanel")->isVisible());
    // Up to 15 seconds for the daemon's jobs and the reload to finish.
    QTRY_VERIFY_WITH_TIMEOUT(widget("stackedWidget")->isVisible(), 15000);
    const double cpu = cpuSeconds() - cpuBefore;

    // Whatever the list holds from the moment the run ends is fresh: the
    // removed applications are never offered again, and nothing is ticked.
    for (int i = 0; i < apps()->count(); ++i)
        QVERIFY(!apps()->item(i)->text().contains("终端") && !apps()->item(i)->text().contains("看图"));
    QCOMPARE(button("btnUninstall")->text(), QStringLiteral("立即卸载"));
    QVERIFY(!button("btnUninstall")->isEnabled());
    // The reloaded list arrives later than the end of the run, so the count is polled.
    QTRY_COMPARE(apps()->count(), 3);
    QVERIFY(!row("终端"));
    QVERIFY(!row("看图"));
    QCOMPARE(button("btnSnapPackages")->text(), QStringLiteral("本机应用 (3)"));
    QVERIFY(m_page->findChild<QLineEdit *>("txtPackageSearch")->text().isEmpty());
    QVERIFY(!button("btnUninstall")->isEnabled());
    QVERIFY(!widget("lblUninstallError")->isVisible());
    const QByteArray daemonOutput = m_daemon->stop();
    // Remove is called once for each ticked application.
    QCOMPARE(daemonOutput.count("Remove "), 2);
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
    QTRY_VERIFY(confirmation.answered);

    // Gives a removal started by mistake time to show its loading view before the checks.
    QTest::qWait(500);
    QVERIFY(!m_page->findChild<QWidget *>("loadingWidget")->isVisible());
    QVERIFY(button("btnUninstall")->isEnabled());
    QCOMPARE(button("btnUninstall")->text(), QStringLiteral("立即卸载 (2)"));
    QCOMPARE(row("终端")->checkState(), Qt::Checked);
    QCOMPARE(apps()->count(), 5);
    // Remove must not appear in anything the daemon printed.
    QVERIFY(!m_daemon->stop().contains("Remove"));
}

// A name with markup must read as it is written, not be rendered as a link.
void TestUninstallerPage::confirmationShowsNamesAsPlainText()
{
    // The markup fixture lists two applications.
    QCOMPARE(apps()->count(), 2);
    clickText(row("Bold"));
    Confirmation confirmation;
    answerConfirmation(QStringLiteral("取消"), &confirmation);
    QTest::mouseClick(button("btnUninstall"), Qt::LeftButton);
    QTRY_VERIFY(confirmation.answered);
    QCOMPARE(confirmedNames(confirmation), QStringList{"<b>Bold</b> & <a href=\"x\">Link</a>"});
    QVERIFY(confirmation.namesArePlainText);
}

void TestUninstallerPage::pressingWithNothingTickedDoesNothing()
{
    // With nothing ticked the button is disabled and a click would not reach the slot, so the slot
    // is invoked directly.
    QMetaObject::invokeMethod(m_page, "on_btnUninstall_clicked");
    QTest::qWait(300);
    QVERIFY(!m_page->findChild<QWidget *>("loadingWidget")->isVisible());
    QCOMPARE(apps()->count(), 5);
}

// Neither the app store nor PackageKit: the empty view says that a service
// is missing and what to install, not that there are no applications.
void TestUninstallerPage::noServiceSaysWhatToInstall()
{
    // init started no daemon for this test, so neither service is there when the page chooses.
    createPage();
    QCOMPARE(apps()->count(), 0);
    QCOMPARE(button("btnSnapPackages")->text(), QStringLiteral("本机应用 (0)"));
    QVERIFY(widget("emptySnap")->isVisible());
    QVERIFY(!apps()->isVisible());
    QTRY_COMPARE(labelText("emptySnapText"), UnavailableBackend::messageText());
    QVERIFY(labelText("emptySnapText").contains(QLatin1String("packagekit")));
    QVERIFY(!button("btnUninstall")->isEnabled());

    // The app store comes up later: selecting the page chooses again.
    QVERIFY(m_daemon->start({"--appstore", fixture("five.json")}, serviceName));
    // Selecting the page again chooses the backend anew and now finds the daemon.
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
    // As the delegate does: an icon smaller than the list's size takes less room.
    option.decorationSize = item->icon().actualSize(list->iconSize());
    option.widget = list;
    return list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
}

static bool drawsSomething(const QIcon &icon, const QSize &size)
{
    // Converted to ARGB32 so every pixel has an alpha channel to read.
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any pixel that is not fully transparent counts.
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

void TestUninstallerPage::namesLineUpAndLongOnesTellTheWholeName()
{
    QCOMPARE(apps()->count(), 5);
    QHash<QString, QListWidgetItem *> rows;
    for (int i = 0; i < apps()->count(); ++i)
        rows.insert(apps()->item(i)->data(UninstallerPage::AppInfoRole).value<RemovableApp>().id, apps()->item(i));
    const QImage own = rows["iconic"]->icon().pixmap(apps()->iconSize()).toImage();
    for (QListWidgetItem *row : qAsConst(rows)) {
        QVERIFY(drawsSomething(row->icon(), apps()->iconSize()));
        // Every row's text starts where the text of the row with its own icon starts.
        QCOMPARE(textRect(apps(), row).left(), textRect(apps(), rows["iconic"]).left());
        if (row != rows["iconic"])
            QVERIFY(row->icon().pixmap(apps()->iconSize()).toImage() != own);
    }
    const QString longName = rows["longname"]->data(UninstallerPage::AppInfoRole).value<RemovableApp>().name;
    // The long name is wider than the viewport, so the row cannot show all of it and its tool tip
    // must hold the whole name.
    QVERIFY(apps()->fontMetrics().horizontalAdvance(longName) > apps()->viewport()->width());
    QCOMPARE(rows["longname"]->toolTip(), longName);
}

void TestUninstallerPage::keysMoveThroughTheListAndSpaceTicks()
{
    QPushButton *uninstall = button("btnUninstall");
    // The window is made active first, because key clicks reach only a widget that has focus.
    QApplication::setActiveWindow(m_page);
    QVERIFY(QTest::qWaitForWindowActive(m_page));
    apps()->setFocus(Qt::TabFocusReason);
    QVERIFY(apps()->hasFocus());
    QTest::keyClick(apps(), Qt::Key_Home);
    QTest::keyClick(apps(), Qt::Key_Down);
    // Home goes to row 0 and Down moves to row 1.
    QCOMPARE(apps()->currentRow(), 1);
    // Space ticks only the current row and leaves the others as they were.
    QTest::keyClick(apps(), Qt::Key_Space);
    QCOMPARE(apps()->item(1)->checkState(), Qt::Checked);
    QCOMPARE(apps()->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(uninstall->text(), QStringLiteral("立即卸载 (1)"));
    QTest::keyClick(apps(), Qt::Key_Space);
    QCOMPARE(apps()->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(uninstall->text(), QStringLiteral("立即卸载"));
}

// The daemon takes 3 s to list, longer than the old 2 s limit: the page says
// it is looking, keeps its event loop going, and then shows the list.
void TestUninstallerPage::slowListStillShowsTheApplications()
{
    // Every reply takes 3000 ms, while each job keeps the daemon's default duration.
    QVERIFY(m_daemon->start({"--appstore", fixture("five.json"), "--reply-ms", "3000"}, serviceName));
    LoopTicks loop;
    m_page = new UninstallerPage;
    m_page->resize(780, 660);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    QCOMPARE(labelText("emptySnapText"), QStringLiteral("正在查找应用..."));
    QTRY_COMPARE_WITH_TIMEOUT(apps()->count(), 5, 15000);
    QVERIFY(!widget("emptySnap")->isVisible());
    // 3 s at one tick per 20 ms: a page waiting inside the GUI thread
    // would have let through a handful at most.
    QVERIFY2(loop.ticks() > 50, qPrintable(QString::number(loop.ticks())));
    qInfo().noquote() << QStringLiteral("longest event-loop gap while listing slowly: %1 ms").arg(loop.longestGapMs());
}

// Every answer of the daemon takes 6 s, Remove included, longer than the old
// 5 s limit, and the job runs on after its answer: the run ends when the job
// has gone, and the page then shows the application removed.
void TestUninstallerPage::slowRemovalEndsWithTheApplicationRemoved()
{
    QVERIFY(
        m_daemon->start({"--appstore", fixture("five.json"), "--reply-ms", "6000", "--job-ms", "7000"}, serviceName));
    createPage();
    QTRY_COMPARE_WITH_TIMEOUT(apps()->count(), 5, 15000);
    tick(QStringLiteral("终端"));
    Confirmation confirmation;
    LoopTicks loop;
    pressUninstall(QStringLiteral("卸载"), &confirmation);
    QTRY_VERIFY(widget("removalPanel")->isVisible());
    // Up to 60 seconds for the slow answer, the job and the end of the run.
    QTRY_VERIFY_WITH_TIMEOUT(!widget("removalPanel")->isVisible(), 60000);
    QVERIFY(!widget("lblUninstallError")->isVisible());
    // Nothing of the old list is left to tick while the new one comes.
    QVERIFY(!row("终端"));
    QVERIFY(!button("btnUninstall")->isEnabled());
    // The reloaded list holds the four remaining applications.
    QTRY_COMPARE_WITH_TIMEOUT(apps()->count(), 4, 15000);
    QVERIFY(!row("终端"));
    QCOMPARE(button("btnUninstall")->text(), QStringLiteral("立即卸载"));
    QVERIFY(!button("btnUninstall")->isEnabled());
    QCOMPARE(m_daemon->stop().count("Remove "), 1);
    qInfo().noquote() << QStringLiteral("longest event-loop gap during a 6 s Remove: %1 ms").arg(loop.longestGapMs());
}

// The daemon owns its name and never answers: the page keeps working and
// says that the service did not answer, not that there are no applications.
void TestUninstallerPage::hungDaemonLeavesThePageResponsiveAndSaysSo()
{
    QVERIFY(m_daemon->start({"--appstore", fixture("five.json"), "--hang"}, serviceName));
    LoopTicks loop;
    m_page = new UninstallerPage;
    m_page->resize(780, 660);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    QCOMPARE(labelText("emptySnapText"), QStringLiteral("正在查找应用..."));
    QTRY_COMPARE_WITH_TIMEOUT(labelText("emptySnapText"), QStringLiteral("应用商店服务没有应答。"), 20000);
    QVERIFY(widget("emptySnap")->isVisible());
    QVERIFY(!button("btnUninstall")->isEnabled());
    // At one tick per 20 ms, 200 ticks is 4 seconds of free running before the no-answer text
    // shows.
    QVERIFY2(loop.ticks() > 200, qPrintable(QString::number(loop.ticks())));
}

void TestUninstallerPage::confirmationNamesDependentsAndTheSpaceFreed()
{
    createScriptedPage();
    tick(QStringLiteral("Notes"));
    Confirmation confirmation;
    pressUninstall(QStringLiteral("取消"), &confirmation);
    // Exactly one simulation was asked for, holding only the ticked Notes.
    QCOMPARE(m_applications->simulations.size(), 1);
    QCOMPARE(m_applications->simulations.constFirst().size(), 1);
    QCOMPARE(m_applications->simulations.constFirst().constFirst().name, QStringLiteral("Notes"));

    const QStringList lines = confirmation.names.split('\n');
    QCOMPARE(lines.size(), 2);
    // The size is formatted by SizeFormat, so the expected text follows its rounding.
    QCOMPARE(lines.at(0), QStringLiteral("notes    %1").arg(SizeFormat::formatSize(65536)));
    // The add-on goes too although nobody ticked it, and the dialog says so.
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("notes-addon    %1").arg(SizeFormat::formatSize(32768))),
             qPrintable(lines.at(1)));
    QVERIFY(lines.at(1).contains(QStringLiteral("依赖所选软件，将一并卸载")));
    // 65536 + 32768 = 98304 bytes, the total of the plan.
    QCOMPARE(confirmation.size, QStringLiteral("将释放 %1 空间").arg(SizeFormat::formatSize(65536 + 32768)));
    QVERIFY(confirmation.namesArePlainText);
    QCOMPARE(confirmation.defaultButton, QStringLiteral("取消"));

    // Cancelled: nothing removed, the tick stays.
    QTRY_VERIFY(widget("stackedWidget")->isVisible());
    // Cancelling the dialog never reaches remove().
    QVERIFY(m_applications->removals.isEmpty());
    QCOMPARE(row("Notes")->checkState(), Qt::Checked);
    QVERIFY(button("btnUninstall")->isEnabled());
}

void TestUninstallerPage::removalFollowsProgressAndCancels()
{
    createScriptedPage();
    // The run stops after 40 percent and stays open until cancelled.
    m_applications->ending = ScriptedBackend::Ending::WaitsForCancel;
    tick(QStringLiteral("Notes"));
    Confirmation confirmation;
    pressUninstall(QStringLiteral("卸载"), &confirmation);
    auto *progress = m_page->findChild<QProgressBar *>("removalProgress");
    // The progress runs from 0 to 100, so the backend's 40 shows as 40.
    QTRY_COMPARE(progress->value(), 40);
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(labelText("lblRemovalStatus"), QStringLiteral("正在卸载 Notes"));
    // The plan removed is the one confirmed, dependent included.
    QCOMPARE(m_applications->removals.size(), 1);
    QCOMPARE(m_applications->removals.constFirst().packages.size(), 2);
    QVERIFY(!apps()->isVisible());

    QPushButton *cancel = button("btnCancelRemoval");
    QTRY_VERIFY(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The count rises during the click itself, before the backend's failure arrives 50 ms later.
    QCOMPARE(m_applications->cancels, 1);
    QTRY_VERIFY(widget("stackedWidget")->isVisible());
    // The backend's cancel message shows as the run's error.
    QCOMPARE(labelText("lblUninstallError"), QStringLiteral("卸载已取消"));
    QVERIFY(widget("lblUninstallError")->isVisible());
    QVERIFY(!cancel->isEnabled());
    // Read again after the run, with nothing ticked.
    QTRY_COMPARE(m_applications->lists, 2);
    QTRY_COMPARE(apps()->count(), 2);
    QVERIFY(!button("btnUninstall")->isEnabled());
}

void TestUninstallerPage::removalErrorsShowAsPlainText_data()
{
    // The error is kept as an int in the data table and cast back to PackageError in the test.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::newRow("not authorised") << int(PackageError::NotAuthorized) << "没有获得卸载软件的授权。";
    QTest::newRow("lock held") << int(PackageError::Locked) << "另一个软件包管理程序正在运行。";
    QTest::newRow("package gone") << int(PackageError::PackageGone) << "notes 已不再安装。";
    // Markup in the message must come out as written, not rendered.
    QTest::newRow("failed, with markup") << int(PackageError::Failed) << "<b>dpkg</b> failed & <a href=\"x\">x</a>";
}

void TestUninstallerPage::removalErrorsShowAsPlainText()
{
    QFETCH(int, error);
    QFETCH(QString, message);
    createScriptedPage();
    // The run ends with the scripted error instead of success.
    m_applications->ending = ScriptedBackend::Ending::Fails;
    m_applications->error = PackageError(error);
    m_applications->errorMessage = message;
    tick(QStringLiteral("Notes"));
    Confirmation confirmation;
    // The page logs a warning when a run stops. Ignoring it keeps the log clean, and QtTest fails
    // the test if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Removal stopped"));
    pressUninstall(QStringLiteral("卸载"), &confirmation);
    QTRY_VERIFY(widget("lblUninstallError")->isVisible());
    auto *label = m_page->findChild<QLabel *>("lblUninstallError");
    // The backend's message is shown exactly as given, whatever the error kind.
    QCOMPARE(label->text(), message);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QTRY_VERIFY(widget("stackedWidget")->isVisible());
    QTRY_COMPARE(apps()->count(), 2);
    QVERIFY(!button("btnUninstall")->isEnabled());
}

// The simulation refuses (more would go than was named): no dialog, nothing
// removed, the reason on the page and the ticks kept for another try.
void TestUninstallerPage::failedSimulationRemovesNothing()
{
    createScriptedPage();
    m_applications->simulationFails = true;
    tick(QStringLiteral("Notes"));
    Confirmation confirmation;
    // Installed so that any dialog would be caught and noted, although none should appear.
    answerConfirmation(QStringLiteral("卸载"), &confirmation);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Removal stopped"));
    QTest::mouseClick(button("btnUninstall"), Qt::LeftButton);
    QTRY_VERIFY(widget("lblUninstallError")->isVisible());
    QCOMPARE(labelText("lblUninstallError"), QStringLiteral("卸载会带走比所选更多的软件包，已拒绝。"));
    // Gives a dialog time to show up before checking that none did.
    QTest::qWait(300);
    QVERIFY(!confirmation.shown);
    QVERIFY(m_applications->removals.isEmpty());
    QVERIFY(widget("stackedWidget")->isVisible());
    QCOMPARE(row("Notes")->checkState(), Qt::Checked);
    // The tick stays and the button stays enabled, so the user can try again.
    QVERIFY(button("btnUninstall")->isEnabled());
}

void TestUninstallerPage::hiddenPackagesTabSimulatesAndConfirmsToo()
{
    createScriptedPage();
    auto *packages = m_page->findChild<QListWidget *>("listWidgetPackages");
    QTRY_COMPARE(packages->count(), 2);
    QVERIFY(!button("btnSystemPackages")->isVisible());
    // The tab's button is hidden, so its slot is invoked directly to switch to the packages list.
    QMetaObject::invokeMethod(m_page, "on_btnSystemPackages_clicked");
    const auto found = packages->findItems(QStringLiteral("libfoo1"), Qt::MatchContains);
    QCOMPARE(found.size(), 1);
    const QRect rect = packages->visualItemRect(found.first());
    // Clicks on the text, as clickText does, but in the packages list.
    QTest::mouseClick(packages->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 20, rect.center().y()));
    QCOMPARE(button("btnUninstall")->text(), QStringLiteral("立即卸载 (1)"));

    Confirmation confirmation;
    pressUninstall(QStringLiteral("卸载"), &confirmation);
    QCOMPARE(m_packages->simulations.size(), 1);
    // Only the hidden tab's backend is asked; the applications backend receives no request.
    QVERIFY(m_applications->simulations.isEmpty());
    QCOMPARE(confirmedNames(confirmation), (QStringList{"libfoo1", "foo-utils"}));
    QVERIFY(confirmation.names.split('\n').at(1).contains(QStringLiteral("依赖所选软件，将一并卸载")));
    QTRY_COMPARE(m_packages->removals.size(), 1);
    QCOMPARE(m_packages->removals.constFirst().packages.size(), 2);
    QTRY_VERIFY(widget("stackedWidget")->isVisible());
    // finishRemoval drops libfoo1 and foo-utils, each owning one package of the plan, so the
    // reloaded list is empty.
    QTRY_COMPARE(packages->count(), 0);
}

// The real thing: PackageKit's apt backend on two throwaway packages that
// tests/packagekit-sandbox.sh installed in a private mount namespace, an
// application with a desktop entry and an add-on that depends on it.
void TestUninstallerPage::removesRealPackagesThroughPackageKit()
{
    if (qgetenv("TIDVARN_PK_SANDBOX") != "1")
        QSKIP("Needs the PackageKit sandbox (tests/packagekit-sandbox.sh, as root)");
    const QString app = QStringLiteral("tidvarn-sandbox-app");
    const QString addon = QStringLiteral("tidvarn-sandbox-addon");
    QCOMPARE(dpkgStatus(app), QStringLiteral("install ok installed"));
    QCOMPARE(dpkgStatus(addon), QStringLiteral("install ok installed"));
    // Taken from dpkg before the page exists, to compare with the sizes in the confirmation.
    const quint64 appBytes = dpkgInstalledBytes(app);
    const quint64 addonBytes = dpkgInstalledBytes(addon);

    m_page = new UninstallerPage;
    m_page->resize(780, 660);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    // From the first list to the list read again after the removal; the
    // test's own dpkg calls come after.
    LoopTicks loop;
    // Listed with the entry's own name, in the UI's language.
    QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("沙盒笔记")), 60000);
    // Done when the listing has finished, or when rows are already there.
    QTRY_VERIFY_WITH_TIMEOUT(!labelText("emptySnapText").startsWith(QStringLiteral("正在")) || apps()->count() > 0,
                             60000);
    tick(QStringLiteral("沙盒笔记"));
    QTRY_VERIFY_WITH_TIMEOUT(button("btnUninstall")->isEnabled(), 60000);

    // What the progress showed, sampled as it runs.
    QStringList statuses;
    QList<int> percents;
    QTimer sampler;
    sampler.setInterval(10);
    // Every 10 ms while the panel is visible, it records each new status once and each change of
    // percent.
    connect(&sampler, &QTimer::timeout, this, [this, &statuses, &percents] {
        if (!widget("removalPanel")->isVisible())
            return;
        const QString status = labelText("lblRemovalStatus");
        if (!status.isEmpty() && !statuses.contains(status))
            statuses.append(status);
        const int percent = m_page->findChild<QProgressBar *>("removalProgress")->value();
        if (percents.isEmpty() || percents.last() != percent)
            percents.append(percent);
    });
    sampler.start();

    Confirmation confirmation;
    answerConfirmation(QStringLiteral("卸载"), &confirmation);
    QTest::mouseClick(button("btnUninstall"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(confirmation.answered, 60000);
    const QStringList lines = confirmation.names.split('\n');
    QCOMPARE(confirmedNames(confirmation), (QStringList{app, addon}));
    QCOMPARE(lines.at(0), QStringLiteral("%1    %2").arg(app, SizeFormat::formatSize(appBytes)));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("%1    %2").arg(addon, SizeFormat::formatSize(addonBytes))),
             qPrintable(lines.at(1)));
    QVERIFY(lines.at(1).contains(QStringLiteral("依赖所选软件，将一并卸载")));
    QCOMPARE(confirmation.size, QStringLiteral("将释放 %1 空间").arg(SizeFormat::formatSize(appBytes + addonBytes)));

    QTRY_VERIFY_WITH_TIMEOUT(widget("removalPanel")->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!widget("removalPanel")->isVisible(), 120000);
    sampler.stop();
    QVERIFY2(!widget("lblUninstallError")->isVisible(), qPrintable(labelText("lblUninstallError")));
    QVERIFY(!statuses.isEmpty());
    // Either a percent above 0 or more than one status must have been seen during the run.
    QVERIFY2(std::any_of(percents.cbegin(), percents.cend(), [](int percent) { return percent > 0; })
                 || statuses.size() > 1,
             qPrintable(statuses.join(", ")));
    // The list read again, without it.
    QTRY_VERIFY_WITH_TIMEOUT(!labelText("emptySnapText").startsWith(QStringLiteral("正在")), 60000);
    // Read before the test's own dpkg calls, which block the event loop.
    const qint64 longestGapMs = loop.longestGapMs();
    QVERIFY(!row(QStringLiteral("沙盒笔记")));
    QVERIFY(!button("btnUninstall")->isEnabled());
    QVERIFY2(!dpkgStatus(app).contains(QLatin1String("ok installed")), qPrintable(dpkgStatus(app)));
    QVERIFY2(!dpkgStatus(addon).contains(QLatin1String("ok installed")), qPrintable(dpkgStatus(addon)));
    qInfo().noquote() << "progress seen:" << statuses.join(QStringLiteral(", ")) << "percent" << percents;
    qInfo().noquote()
        << QStringLiteral("longest event-loop gap while listing, simulating and removing: %1 ms").arg(longestGapMs);
}

int main(int argc, char **argv)
{
    DApplication app(argc, argv);
    // Loaded before any page is built.
    ResourceLoader::load();
    // The program's style sheet is applied so the pages are laid out as in the program.
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    TestUninstallerPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uninstallerpage.moc"
