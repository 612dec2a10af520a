// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real main window through its pages on a fixture home and saves
// a picture of each face: run by scripts/take-screenshots.sh, not by ctest.
#include "app/shell/application.h"
#include "app/shell/mainwindow.h"
#include "app/shell/menupage.h"
#include "app/services/stylemanager.h"
#include "app/appcore/translation.h"
#include "core/junk/junkpaths.h"
#include "core/packages/packagecommands.h"
#include "core/packages/unavailablebackend.h"
#include "pages/clean/cleanpage.h"
#include "pages/home/speedball.h"
#include "pages/startup/applistdialog.h"
#include "pages/uninstaller/uninstallerpage.h"

#include <DDialog>
#include <DGuiApplicationHelper>
#include <DLabel>

// Brings the DTK Gui and Widget namespaces in, so DDialog and DGuiApplicationHelper are named
// without qualification.
DGUI_USE_NAMESPACE
DWIDGET_USE_NAMESPACE

#include <QCheckBox>
#include <QDialog>
#include <QStandardPaths>
#include <QDir>
#include <QPainter>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>

namespace {

// A file that takes size bytes of storage (a clean counts what files take,
// not the length they claim), without writing them.
void writeFile(const QString &path, qint64 size)
{
    // Creates every missing parent folder first, since the fixture paths are several levels deep.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // posix_fallocate reserves the blocks and extends the length to size in one step, so both a
    // block count and the file's length see the full size.
    if (file.open(QIODevice::WriteOnly))
        posix_fallocate(file.handle(), 0, size);
}

// The files under system land in the folders main points JunkPaths and PackageCommands at; the
// others go under home.
void makeJunk(const QString &home, const QString &system)
{
    writeFile(system + "/apt/libqt5core5a_5.15.8_amd64.deb", 2'400'000);
    writeFile(system + "/apt/firefox-esr_115.0_amd64.deb", 68'000'000);
    writeFile(home + "/.cache/thumbnails/large/a.png", 3'500'000);
    writeFile(home + "/.cache/deepin/deepin-music/covers.db", 12'000'000);
    writeFile(home + "/.cache/fontconfig/cache-9", 1'200'000);
    writeFile(home + "/.cache/uosbrowser/Cache/data_1", 45'000'000);
    writeFile(home + "/.cache/mozilla/firefox/k3x9.default-release/cache2/entries/A1", 38'000'000);
    writeFile(home + "/.cache/chromium/Default/Cache/Cache_Data/data_1", 22'000'000);
    // Chrome is running: its cache stays.
    writeFile(home + "/.cache/google-chrome/Default/Cache/Cache_Data/data_1", 30'000'000);
    // QFile::link makes a symbolic link whose target is stored only as text; no file of that name
    // is created.
    QDir().mkpath(home + "/.config/google-chrome");
    QFile::link(QStringLiteral("host-4242"), home + "/.config/google-chrome/SingletonLock");
    writeFile(system + "/crash/_usr_bin_demo.1000.crash", 800'000);
    writeFile(system + "/log/syslog.1", 5'600'000);
    writeFile(system + "/log/journal/system.journal", 24'000'000);
    // A trashed file and its .trashinfo record sit in files/ and info/, as the freedesktop trash
    // layout keeps them.
    writeFile(home + "/.local/share/Trash/files/old-video.mp4", 150'000'000);
    writeFile(home + "/.local/share/Trash/info/old-video.mp4.trashinfo", 80);
}

void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

// The same folder StartManager::userAutostartDir computes; sync.desktop carries Hidden=true, which
// StartManager::isAutostart counts as switched off.
void makeAutostartEntries()
{
    const QString autostart = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart";
    writeText(autostart + "/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nName[zh_CN]=便签\n"
                                            "Exec=/usr/bin/notes\nIcon=accessories-text-editor\n");
    writeText(autostart + "/sync.desktop", "[Desktop Entry]\nType=Application\nName=Cloud Sync\n"
                                           "Name[zh_CN]=云同步\nExec=/usr/bin/cloud-sync\nHidden=true\n");
    writeText(autostart + "/chat.desktop", "[Desktop Entry]\nType=Application\nName=Chat\nName[zh_CN]=聊天\n"
                                           "Exec=/usr/bin/chat\n");
}

// Pictures of the dark theme end in "-dark".
QString g_suffix;

// Waits 300 ms so pending paints can land, then grabs the widget; the suffix goes before the
// extension, so "home" in the dark round becomes home-dark.png.
bool save(QWidget *window, const QString &folder, const QString &name)
{
    QTest::qWait(300);
    const QString path = QDir(folder).filePath(name + g_suffix + QStringLiteral(".png"));
    const bool ok = window->grab().save(path);
    qInfo().noquote() << (ok ? "saved" : "could not save") << path;
    return ok;
}

// Polls the page's state for up to 15 seconds; a timeout gives false, which the caller folds into
// its result.
bool waitForState(CleanPage *page, int state)
{
    return QTest::qWaitFor([&] { return page->state() == state; }, 15000);
}

bool showWindow(MainWindow &window)
{
    // Placed at the screen's corner, then given 500 ms after exposure before the first picture.
    window.move(0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QTest::qWait(500);
    return true;
}

// Inside tests/packagekit-sandbox.sh the throwaway packages are installed
// again before each window, since the pictures of a removal remove them.
void installSandboxPackages()
{
    // The package files come as one space-separated variable; SkipEmptyParts drops the empty
    // pieces that doubled spaces leave, and an unset variable gives an empty list, which returns
    // below.
    const QStringList debs = QString::fromLocal8Bit(qgetenv("TIDVARN_PK_DEBS")).split(' ', Qt::SkipEmptyParts);
    if (qgetenv("TIDVARN_PK_SANDBOX") != "1" || debs.isEmpty())
        return;
    QProcess query;
    query.start(QStringLiteral("dpkg-query"),
                {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("tidvarn-sandbox-app")});
    // dpkg-query -f=${Status} prints the package's status; when it already reads installed, dpkg
    // is not run, while a query that times out falls through to the install.
    if (query.waitForFinished(30000) && query.readAllStandardOutput() == "install ok installed")
        return;
    QProcess dpkg;
    // dpkg's output goes straight to this process's own output.
    dpkg.setProcessChannelMode(QProcess::ForwardedChannels);
    dpkg.start(QStringLiteral("dpkg"), QStringList{QStringLiteral("-i")} + debs);
    // A failed or slow reinstall only warns; the pictures go on without the package.
    if (!dpkg.waitForFinished(60000) || dpkg.exitCode() != 0)
        qWarning() << "could not install the sandbox packages again";
}

bool waitForListing(QWidget *page)
{
    // The text is compared with the searching text passed through tr, so the wait also ends under
    // the English translation; it ends as soon as the text changes to anything else, or after 60
    // seconds.
    auto *emptyText = page->findChild<QLabel *>(QStringLiteral("emptySnapText"));
    const QString looking = UninstallerPage::tr("正在查找应用...");
    return QTest::qWaitFor([&] { return emptyText->text() != looking; }, 60000);
}

// The Uninstaller on what the machine has; in the PackageKit sandbox also
// the confirmation of a removal that takes a dependent along, and the
// removal's progress. Then the page with no package service at all.
bool takeUninstaller(MainWindow &window, const QString &folder)
{
    // Menu item 2 is the Uninstaller, as items 0, 1 and 3 are Home, Clean and Startup in
    // takePages.
    window.menuPage()->selectItem(2);
    UninstallerPage *page = window.uninstallerPage();
    bool ok = waitForListing(page);
    // save is called before && ok throughout, so an earlier failure does not skip the later
    // pictures.
    ok = save(&window, folder, QStringLiteral("uninstaller")) && ok;
    // A search without a match: the empty view, and the tab counts none.
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("txtPackageSearch"));
    search->setText(QStringLiteral("zzz"));
    ok = save(&window, folder, QStringLiteral("uninstaller-no-match")) && ok;
    // Clearing the search brings the full list back before its rows are searched.
    search->clear();

    auto *list = page->findChild<QListWidget *>(QStringLiteral("listWidgetSnapPackages"));
    QListWidgetItem *sandboxRow = nullptr;
    // The last row whose packages name the sandbox app is kept; outside the sandbox no row matches
    // and the removal pictures are skipped.
    for (int i = 0; i < list->count(); ++i) {
        const RemovableApp app = list->item(i)->data(UninstallerPage::AppInfoRole).value<RemovableApp>();
        if (app.packages.join(' ').contains(QLatin1String("tidvarn-sandbox-app")))
            sandboxRow = list->item(i);
    }
    if (sandboxRow) {
        const QRect rect = list->visualItemRect(sandboxRow);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 20, rect.center().y()));
        auto *uninstall = page->findChild<QPushButton *>(QStringLiteral("btnUninstall"));
        // Up to 30 seconds for the selection to enable the Uninstall button.
        ok = QTest::qWaitFor([&] { return uninstall->isEnabled(); }, 30000) && ok;
        // The dialog runs its own loop: it is photographed and answered
        // from a timer.
        bool confirmed = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = page->findChild<DDialog *>(QStringLiteral("confirmUninstall"));
            // The timer keeps firing while the dialog is up; confirmed makes it photograph and
            // answer only once.
            if (!dialog || !dialog->isVisible() || confirmed)
                return;
            confirmed = true;
            ok = save(dialog, folder, QStringLiteral("uninstaller-confirm")) && ok;
            for (QAbstractButton *button : dialog->getButtons()) {
                // Non-breaking spaces are removed from the button text before it is compared with
                // the translated label, so a label spaced with them still matches.
                if (button->text().remove(QChar::Nbsp) == UninstallerPage::tr("卸载"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        poll.start();
        QTest::mouseClick(uninstall, Qt::LeftButton);
        // Up to a minute for the timer to have answered the dialog; only then is polling stopped.
        ok = QTest::qWaitFor([&] { return confirmed; }, 60000) && ok;
        poll.stop();
        auto *progress = page->findChild<QProgressBar *>(QStringLiteral("removalProgress"));
        auto *panel = page->findChild<QWidget *>(QStringLiteral("removalPanel"));
        // The picture is taken whether or not a percentage came in time.
        if (!QTest::qWaitFor([&] { return panel->isVisible() && progress->maximum() > 0 && progress->value() > 0; },
                             20000))
            qWarning() << "no percentage of the removal seen";
        ok = save(&window, folder, QStringLiteral("uninstaller-progress")) && ok;
        // Up to two minutes for the removal panel to hide, then the wait for the list to be built
        // again.
        ok = QTest::qWaitFor([&] { return !panel->isVisible(); }, 120000) && ok;
        ok = waitForListing(page) && ok;
    }

    // The same factory is passed for both of the page's arguments; each call makes a new
    // UnavailableBackend.
    auto none = [] { return std::unique_ptr<PackageBackend>(std::make_unique<UnavailableBackend>()); };
    UninstallerPage noService(none, none);
    // A standalone page, sized like the one in the window so the pictures match.
    noService.resize(page->size());
    noService.show();
    // Short-circuit: if the page is never exposed, its listing is not awaited.
    ok = QTest::qWaitForWindowExposed(&noService) && waitForListing(&noService) && ok;
    ok = save(&noService, folder, QStringLiteral("uninstaller-no-service")) && ok;
    return ok;
}

// Every page, from the Home page through a scan and a clean to the add dialog.
bool takePages(MainWindow &window, const QString &folder, const QString &home, const QString &system)
{
    makeJunk(home, system);
    window.menuPage()->selectItem(0);
    bool ok = save(&window, folder, QStringLiteral("home"));

    CleanPage *clean = window.cleanPage();
    window.menuPage()->selectItem(1);
    ok = save(&window, folder, QStringLiteral("clean-ready")) && ok;

    for (const char *name : {"b_cb", "cb_cache_2"})
        clean->findChild<QCheckBox *>(QString::fromLatin1(name))->setChecked(true);
    QTest::mouseClick(clean->findChild<QPushButton *>(QStringLiteral("scanAction")), Qt::LeftButton);
    // 600 ms after the click the scan is expected to be still running, so this picture shows it in
    // progress.
    QTest::qWait(600);
    ok = save(&window, folder, QStringLiteral("clean-scanning")) && ok;
    ok = waitForState(clean, CleanPage::Scanned) && ok;
    ok = save(&window, folder, QStringLiteral("clean-scanned")) && ok;

    QTest::mouseClick(clean->findChild<QPushButton *>(QStringLiteral("c_arrow")), Qt::LeftButton);
    ok = save(&window, folder, QStringLiteral("clean-details")) && ok;
    QTest::mouseClick(clean->findChild<QPushButton *>(QStringLiteral("b_arrow")), Qt::LeftButton);
    ok = save(&window, folder, QStringLiteral("clean-browser")) && ok;
    // back leaves the detail views before the same action button is clicked again.
    QTest::mouseClick(clean->findChild<QPushButton *>(QStringLiteral("back")), Qt::LeftButton);

    // Clicked once more after a finished scan, the action button starts the clean; the picture
    // waits for the Cleaned state.
    QTest::mouseClick(clean->findChild<QPushButton *>(QStringLiteral("scanAction")), Qt::LeftButton);
    ok = waitForState(clean, CleanPage::Cleaned) && ok;
    ok = save(&window, folder, QStringLiteral("clean-cleaned")) && ok;

    window.menuPage()->selectItem(0);
    ok = save(&window, folder, QStringLiteral("home-after-clean")) && ok;

    ok = takeUninstaller(window, folder) && ok;

    // The entries exist before the Startup page opens, 500 ms before its picture.
    makeAutostartEntries();
    window.menuPage()->selectItem(3);
    QTest::qWait(500);
    ok = save(&window, folder, QStringLiteral("startup")) && ok;
    // What a keyboard user sees: the focus ring on the first entry's switch.
    if (auto *entrySwitch = window.findChild<QCheckBox *>(QStringLiteral("checkStartup"))) {
        // The window is made active so that focus given with a tab reason is drawn as keyboard
        // focus.
        QApplication::setActiveWindow(&window);
        entrySwitch->setFocus(Qt::TabFocusReason);
        ok = save(&window, folder, QStringLiteral("startup-keyboard")) && ok;
        entrySwitch->clearFocus();
    }
    // The add dialog is looked up by object name after 500 ms; if none is found, no picture is
    // taken and ok stays as it was.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnAddStartupApp")), Qt::LeftButton);
    QTest::qWait(500);
    if (auto *dialog = window.findChild<QDialog *>(QStringLiteral("AppListDialog"))) {
        ok = save(dialog, folder, QStringLiteral("startup-add-dialog")) && ok;
        dialog->close();
    }
    return ok;
}

// The ball is a shaped, translucent window; show it on a desktop-like
// background.
bool takeSpeedBall(const QString &folder)
{
    SpeedBall ball;
    ball.show();
    QTest::qWait(2500);
    // A 260 by 140 canvas with a diagonal gradient stands in for the desktop; the grabbed ball
    // keeps its transparent pixels, so its shape shows against the gradient at (40, 30).
    QImage desktop(260, 140, QImage::Format_ARGB32);
    QPainter painter(&desktop);
    QLinearGradient gradient(0, 0, 260, 140);
    gradient.setColorAt(0, QColor(0x2B, 0x3A, 0x55));
    gradient.setColorAt(1, QColor(0x4A, 0x6F, 0x8F));
    painter.fillRect(desktop.rect(), gradient);
    painter.drawPixmap(40, 30, ball.grab());
    painter.end();
    const QString path = QDir(folder).filePath(QStringLiteral("speed-ball") + g_suffix + QStringLiteral(".png"));
    const bool ok = desktop.save(path);
    qInfo().noquote() << (ok ? "saved" : "could not save") << path;
    return ok;
}

// The add dialog on a plain desktop: no launcher on the bus, the
// applications of the XDG folders. The entries and their icons (a letter on
// a coloured tile) are made here; one has no icon and shows the placeholder.
bool takePlainDesktop(const QString &folder)
{
    // Each app has a desktop id, a name in two languages and a tile colour; an invalid colour
    // means no icon.
    struct App {
        const char *id;
        const char *name;
        const char *chineseName;
        QColor colour;
    };
    // Mail's default QColor() is invalid, so it gets neither an Icon line nor a tile.
    const App apps[] = {{"text-editor", "Text Editor", "文本编辑器", QColor(0x3E, 0x63, 0xF8)},
                        {"terminal", "Terminal", "终端", QColor(0x33, 0x33, 0x3A)},
                        {"calculator", "Calculator", "计算器", QColor(0xF0, 0x8A, 0x24)},
                        {"image-viewer", "Image Viewer", "看图", QColor(0x2E, 0xA8, 0x6B)},
                        {"music", "Music", "音乐", QColor(0xD9, 0x3A, 0x5E)},
                        {"mail", "Mail", "邮件", QColor()}};
    const QString data = QDir::temp().filePath(QStringLiteral("plain-desktop"));
    // Icons go under hicolor/48x48/apps, the size folder of the fallback theme that icon lookup
    // searches.
    const QString icons = data + QStringLiteral("/icons/hicolor/48x48/apps/");
    QDir().mkpath(icons);
    for (const App &app : apps) {
        QByteArray entry = QByteArray("[Desktop Entry]\nType=Application\nName=") + app.name
                           + "\nName[zh_CN]=" + app.chineseName + "\nExec=/usr/bin/" + app.id + "\n";
        if (app.colour.isValid()) {
            entry += QByteArray("Icon=tidvarn-shot-") + app.id + "\n";
            QImage tile(48, 48, QImage::Format_ARGB32_Premultiplied);
            tile.fill(Qt::transparent);
            QPainter painter(&tile);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(app.colour);
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(2, 2, 44, 44), 10, 10);
            painter.setPen(Qt::white);
            QFont font = painter.font();
            font.setPixelSize(26);
            font.setBold(true);
            painter.setFont(font);
            // The tile's letter is the first byte of the English name, e.g. T for Text Editor.
            painter.drawText(tile.rect(), Qt::AlignCenter, QString(QLatin1Char(app.name[0])));
            painter.end();
            tile.save(icons + QStringLiteral("tidvarn-shot-%1.png").arg(QLatin1String(app.id)));
        }
        writeText(data + QStringLiteral("/applications/%1.desktop").arg(QLatin1String(app.id)), entry);
    }
    // XDG_DATA_HOME points at a folder this code never creates and XDG_DATA_DIRS at data alone, so
    // the only applications and icons found are those written above; both are set before the
    // dialog is made.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data + QStringLiteral("/home")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));

    AppListDialog dialog;
    dialog.show();
    // Up to 30 seconds for the dialog to report itself filled.
    if (!QTest::qWaitForWindowExposed(&dialog) || !QTest::qWaitFor([&] { return dialog.isFilled(); }, 30000))
        return false;
    return save(&dialog, folder, QStringLiteral("startup-add-dialog-plain"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    Application app(argc, argv);
    // Under an English locale the pictures are of the English interface,
    // named "-en", in the light theme only.
    const bool english = Translation::install();
    if (english)
        g_suffix = QStringLiteral("-en");
    app.setOrganizationName(QStringLiteral("tarvoni"));
    app.setApplicationName(QStringLiteral("Korrimo"));
    app.setApplicationVersion(QStringLiteral("1.0.0"));
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    // --plain-desktop FOLDER: only the add dialog with no launcher.
    const bool plainDesktop = app.arguments().value(1) == QLatin1String("--plain-desktop");
    const QString folder = app.arguments().value(plainDesktop ? 2 : 1, QStringLiteral("."));
    QDir().mkpath(folder);
    if (plainDesktop)
        return takePlainDesktop(folder) ? 0 : 1;

    // The system junk folders and package caches are pointed into the temp folder before the
    // window is made, and that is where makeJunk writes its system files.
    const QString system = QDir::temp().filePath(QStringLiteral("system"));
    JunkPaths::setSystemFoldersForTesting(system + "/crash", system + "/log");
    PackageCommands::setCacheDirectoriesForTesting(system + "/apt/", system + "/pacman/");
    PackageCommands::setManagerForTesting(PackageManagerKind::Apt);

    // Reinstalled before the window is made, so the first listing can already contain the sandbox
    // package.
    installSandboxPackages();
    MainWindow window;
    if (!showWindow(window))
        return 1;
    // home is the HOME the program runs under; makeJunk writes into it.
    bool ok = takePages(window, folder, QDir::homePath(), system);
    ok = takeSpeedBall(folder) && ok;
    if (english)
        return ok ? 0 : 1;

    // DTK switches the application to its dark theme while the window is
    // open; a second window shows every face again from the start.
    DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::DarkType);
    // The first window is hidden so it does not stay on screen beneath the dark one.
    window.hide();
    g_suffix = QStringLiteral("-dark");
    installSandboxPackages();
    // A fresh window, made after the palette switch.
    MainWindow darkWindow;
    if (!showWindow(darkWindow))
        return 1;
    ok = takePages(darkWindow, folder, QDir::homePath(), system) && ok;
    ok = takeSpeedBall(folder) && ok;
    return ok ? 0 : 1;
}
