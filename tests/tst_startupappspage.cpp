// The startup apps page on a private configuration folder, with the add
// dialog against our launcher stand-in and the start manager's signal.
#include "app/application.h"
#include "app/stylemanager.h"
#include "pages/startup/applistdialog.h"
#include "pages/startup/startupapp.h"
#include "pages/startup/startupappspage.h"
#include "standinprocess.h"

#include <DLabel>

// DApplication redefines qApp, which QtTest's headers use.
DWIDGET_USE_NAMESPACE

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextCodec>
#include <QtTest>

#include "testfiles.h"

namespace {

const QString fixtures = QStringLiteral(TIDVARN_SOURCE_DIR "/tests/fixtures");

} // namespace

class TestStartupAppsPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyFolderShowsTheEmptyView();
    void listsNamedEntriesSortedIgnoringCase();
    void switchRewritesTheEntryKeepingItsChineseName();
    void deleteRemovesTheFileAndReloads();
    void drop_data();
    void drop();
    void dialogListsLauncherAppsAndAddsThePickedOne();
    void startManagerSignalReloads();

private:
    void createPage();
    void copyFixture(const char *name);
    QListWidget *list() const { return m_page->findChild<QListWidget *>("listWidgetStartup"); }
    StartupApp *row(int i) const { return qobject_cast<StartupApp *>(list()->itemWidget(list()->item(i))); }
    QString rowName(int i) const { return row(i)->findChild<QLabel *>("lblStartupAppName")->text(); }
    QString messageAfterDrop(const QString &path);

    QString m_autostart;
    StartupAppsPage *m_page = nullptr;
};

void TestStartupAppsPage::init()
{
    m_autostart = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart";
    QVERIFY(m_autostart.startsWith(qEnvironmentVariable("TIDVARN_TEST_ROOT")));
    QDir(m_autostart).removeRecursively();
}

void TestStartupAppsPage::createPage()
{
    m_page = new StartupAppsPage;
    m_page->resize(700, 560);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestStartupAppsPage::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

void TestStartupAppsPage::copyFixture(const char *name)
{
    QDir().mkpath(m_autostart);
    QVERIFY(QFile::copy(fixtures + "/startup/" + name, m_autostart + '/' + name));
}

void TestStartupAppsPage::emptyFolderShowsTheEmptyView()
{
    createPage();
    QVERIFY(QFileInfo(m_autostart).isDir());
    QVERIFY(m_page->findChild<QWidget *>("notFoundWidget")->isVisible());
    QVERIFY(!m_page->findChild<QWidget *>("ctFrame")->isVisible());
    QCOMPARE(m_page->findChild<QLabel *>("lblEmptyText")->text(), QStringLiteral("没有发现开机启动应用"));
    QVERIFY(m_page->findChild<QPushButton *>("emptyAddStartup")->isVisible());
}

void TestStartupAppsPage::listsNamedEntriesSortedIgnoringCase()
{
    for (const char *name : {"editor.desktop", "Backup.desktop", "nameless.desktop", "chat.desktop"})
        copyFixture(name);
    createPage();
    QCOMPARE(list()->count(), 3);
    QCOMPARE(rowName(0), QStringLiteral("backup agent"));
    QCOMPARE(rowName(1), QStringLiteral("Chat"));
    QCOMPARE(rowName(2), QStringLiteral("文本编辑器"));
    QVERIFY(!row(0)->findChild<QCheckBox *>("checkStartup")->isChecked());
    QVERIFY(row(1)->findChild<QCheckBox *>("checkStartup")->isChecked());
    QVERIFY(QFile::exists(m_autostart + "/nameless.desktop"));
    QVERIFY(m_page->findChild<QWidget *>("ctFrame")->isVisible());
    QVERIFY(!m_page->findChild<QWidget *>("notFoundWidget")->isVisible());
}

void TestStartupAppsPage::switchRewritesTheEntryKeepingItsChineseName()
{
    copyFixture("editor.desktop");
    createPage();
    auto *toggle = row(0)->findChild<QCheckBox *>("checkStartup");
    QVERIFY(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    QVERIFY(!toggle->isChecked());

    const QByteArray text = readAll(m_autostart + "/editor.desktop");
    QVERIFY2(text.contains("\nHidden=true\n"), text.constData());
    QVERIFY2(text.contains("\nName[zh_CN]=文本编辑器\n"), text.constData());
    QVERIFY(!text.contains("Desktop Action"));

    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    QVERIFY(readAll(m_autostart + "/editor.desktop").contains("\nHidden=false\n"));
}

void TestStartupAppsPage::deleteRemovesTheFileAndReloads()
{
    copyFixture("editor.desktop");
    copyFixture("chat.desktop");
    createPage();
    QCOMPARE(list()->count(), 2);
    QTest::mouseClick(row(0)->findChild<QPushButton *>("btnDeleteStartupApp"), Qt::LeftButton);
    QVERIFY(!QFile::exists(m_autostart + "/chat.desktop"));
    QCOMPARE(list()->count(), 1);
    QCOMPARE(rowName(0), QStringLiteral("文本编辑器"));
}

QString TestStartupAppsPage::messageAfterDrop(const QString &path)
{
    QString message;
    QTimer::singleShot(200, this, [&message] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            message = box->windowTitle() + '|' + box->text() + '|' + box->buttons().constFirst()->text();
            box->accept();
        }
    });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(fixtures + "/startup/chat.desktop")});
    // A drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_page, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_page, &drop);
    return message;
}

void TestStartupAppsPage::drop_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");
    QTest::newRow("desktop entry") << "editor.desktop" << false << "editor.desktop" << "";
    QTest::newRow("script by suffix") << "start.sh" << false << "start.desktop" << "";
    QTest::newRow("run file") << "My Game.run" << false << "my-game.desktop" << "";
    QTest::newRow("executable program") << "sync-tool" << true << "sync-tool.desktop" << "";
    QTest::newRow("executable desktop entry") << "x.desktop" << true << "x.desktop" << "";
    QTest::newRow("executable double suffix") << "backup.tar.sh" << true << "backup.tar.desktop" << "";
    QTest::newRow("double suffix, not executable")
        << "backup.tar.sh" << false << "" << "提示|文件backup.tar.sh不支持开机自启|确定";
    QTest::newRow("unsupported") << "notes.txt" << false << "" << "提示|文件notes.txt不支持开机自启|确定";
}

void TestStartupAppsPage::drop()
{
    QFETCH(QString, fileName);
    QFETCH(bool, executable);
    QFETCH(QString, entry);
    QFETCH(QString, message);
    createPage();

    const QString dropped = QDir::temp().filePath(QStringLiteral("drops/") + fileName);
    if (fileName == QLatin1String("editor.desktop"))
        writeFile(dropped, readAll(fixtures + "/startup/editor.desktop"));
    else
        writeFile(dropped, "#!/bin/sh\n[Desktop Entry]\nName=x\n",
                  executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                             : QFile::ReadOwner | QFile::WriteOwner);

    QCOMPARE(messageAfterDrop(dropped), message);
    const QStringList written = QDir(m_autostart).entryList(QDir::Files);
    if (entry.isEmpty()) {
        QVERIFY2(written.isEmpty(), qPrintable(written.join(',')));
        return;
    }
    // Only the first dropped file counts.
    QCOMPARE(written, QStringList{entry});
    const QByteArray text = readAll(m_autostart + '/' + entry);
    QVERIFY2(text.contains("Hidden=false"), text.constData());
    if (!fileName.endsWith(QLatin1String(".desktop")))
        QVERIFY2(text.contains("\nExec=") && text.contains(QFileInfo(dropped).fileName().toUtf8()), text.constData());
    QTRY_COMPARE(list()->count(), 1);
}

void TestStartupAppsPage::dialogListsLauncherAppsAndAddsThePickedOne()
{
    StandInProcess launcher;
    QVERIFY(launcher.start({"--launcher", "--launcher-dir", fixtures + "/launcher/applications"},
                           QStringLiteral("com.deepin.dde.daemon.Launcher")));
    createPage();
    QTest::mouseClick(m_page->findChild<QPushButton *>("emptyAddStartup"), Qt::LeftButton);
    AppListDialog *dialog = m_page->dialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    auto *apps = dialog->findChild<QListWidget *>("appListWidget");
    QVERIFY(apps->count() > 1);
    QStringList names;
    for (int i = 0; i < apps->count(); ++i)
        names << apps->item(i)->text();
    QStringList descending = names;
    std::sort(descending.begin(), descending.end(), std::greater<QString>());
    QCOMPARE(names, descending);
    QVERIFY(!names.contains(QStringLiteral("回收站")));
    QVERIFY(!names.contains(QStringLiteral("我的电脑")));

    QListWidgetItem *picked = apps->item(0);
    const QString source = picked->data(Qt::UserRole).toString();
    QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, apps->visualItemRect(picked).center());
    QTRY_VERIFY(!dialog->isVisible());
    const QString copy = m_autostart + '/' + QFileInfo(source).fileName();
    QTRY_VERIFY(QFile::exists(copy));
    QVERIFY(readAll(copy).contains("Hidden=false"));
    QTRY_COMPARE(list()->count(), 1);
}

void TestStartupAppsPage::startManagerSignalReloads()
{
    StandInProcess startManager;
    QVERIFY(startManager.start({"--startmanager"}, QStringLiteral("com.deepin.SessionManager")));
    copyFixture("chat.desktop");
    createPage();
    QCOMPARE(rowName(0), QStringLiteral("Chat"));

    // A change inside an existing file does not touch the folder, so only
    // the start manager's signal can bring it to the page.
    QFile file(m_autostart + "/chat.desktop");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Desktop Entry]\nType=Application\nName=Chat Plus\n");
    file.close();
    QDBusMessage emitCall = QDBusMessage::createMethodCall(QStringLiteral("com.deepin.SessionManager"),
                                                           QStringLiteral("/com/deepin/StartManager"),
                                                           QStringLiteral("com.deepin.StartManager"),
                                                           QStringLiteral("EmitAutostartChanged"));
    emitCall << QStringLiteral("modified") << file.fileName();
    QCOMPARE(QDBusConnection::sessionBus().call(emitCall).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(rowName(0), QStringLiteral("Chat Plus"));
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    // Run as under a C locale: entries must still be read and written as UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    TestStartupAppsPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupappspage.moc"
