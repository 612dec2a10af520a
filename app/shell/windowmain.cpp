// SPDX-License-Identifier: GPL-3.0-or-later
// The window program: tidvarn hands it every argument list that is not a
// command, unchanged, by replacing its own process with this one.
#include "app/shell/application.h"
#include "app/shell/controlservice.h"
#include "app/appcore/identity.h"
#include "app/shell/mainwindow.h"
#include "app/services/stylemanager.h"
#include "app/appcore/translation.h"
#include "core/dbus/comtarvonizazerireinterface.h"
#include "core/system/infocenter.h"
#include "core/system/logging.h"
#include "pages/home/speedball.h"

#include <DGuiApplicationHelper>
#include <DWidgetUtil>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QTimer>
#include <QtConcurrent>

#include <fontconfig/fontconfig.h>

#include <future>
#include <memory>

DGUI_USE_NAMESPACE

namespace {

// A second start with any argument asks the running instance to show itself;
// without arguments DTK has already activated the first instance's windows.
int runSecondInstance(int argc)
{
    if (argc < 2)
        return 0;
    ComTarvoniZazErireInterface remote(QString::fromLatin1(ControlService::serviceName),
                                       QString::fromLatin1(ControlService::objectPath), QDBusConnection::sessionBus());
    if (remote.isValid())
        remote.show();
    return 0;
}

// With "tidvarn.startup.debug=true": the milliseconds since main() began at
// each step, to see where the start-up time goes.
class StartUpClock
{
public:
    StartUpClock() { m_clock.start(); }
    void mark(const char *step) const { qCDebug(lcStartup, "%s after %.1f ms", step, m_clock.nsecsElapsed() / 1e6); }

private:
    QElapsedTimer m_clock;
};

void registerFonts(const std::shared_future<FcBool> &fontconfigLoaded)
{
    fontconfigLoaded.wait();
    QFontDatabase::addApplicationFont(QStringLiteral(TIDVARN_PINGFANG_DIR "/PingFang-SC-Regular.otf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Helvetica.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(TIDVARN_PINGFANG_DIR "/PingFang-Medium.ttf"));
}

} // namespace

int main(int argc, char *argv[])
{
    const StartUpClock clock;
    // Fontconfig reads its configuration and font caches (4-6 ms) while the
    // application is made; Qt's font database, built on the pool below,
    // would otherwise load them first. Waited for before that, so that the
    // work is not done twice.
    const std::shared_future<FcBool> fontconfigLoaded = std::async(std::launch::async, &FcInit).share();
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, true);

    Application app(argc, argv);
    clock.mark("Application made");
    Translation::install();
    app.setOrganizationName(QString::fromLatin1(Identity::organizationName));
    app.setApplicationName(QString::fromLatin1(Identity::applicationName));
    app.setApplicationAcknowledgementPage(QStringLiteral("https://www.tarvoni.com"));
    app.setProductName(QStringLiteral("Tidvarn"));
    app.setApplicationDescription(QObject::tr("Tidvarn是一款专为UOS系统开发的系统管理类工具"));
    app.setApplicationVersion(QString::fromLatin1(Identity::version));
    app.setQuitOnLastWindowClosed(true);
    app.setApplicationDisplayName(QObject::tr("电脑管理"));

    // Taken before the pool starts work that reads the environment: it
    // points TMPDIR at the user's own folder for a moment.
    DGuiApplicationHelper::setSingleInstanceInterval(-1);
    if (!app.takeSingleInstance())
        return runSecondInstance(argc);
    clock.mark("Single instance taken");

    // Registering fonts first builds Qt's font database from fontconfig; the
    // pool does that while the style sheet is made. The window waits for it,
    // so that its first text already finds our fonts.
    QFuture<void> fontsRegistered = QtConcurrent::run(registerFonts, fontconfigLoaded);
    // The first picture read loads every image plugin Qt has (1-2 ms, which
    // the title bar's icon paid); loaded once for the whole process, so the
    // pool can do it while the main thread waits for the fonts.
    QtConcurrent::run([] { QImage(QStringLiteral(":/imgs/app-24.png")); });

    // The processor facts come from running lscpu; let the pool wait for it
    // while the window is being built.
    QtConcurrent::run(&InfoCenter::instance);

    app.setAutoActivateWindows(true);
    app.setStyleSheet(StyleManager::instance()->styleSheet());
    fontsRegistered.waitForFinished();
    clock.mark("Style sheet set, fonts registered");

    MainWindow mainWindow;
    clock.mark("Main window built");
    app.setMainWindow(&mainWindow);
    Dtk::Widget::moveToCenter(&mainWindow);
    // What the window's first full frame does not show waits until it is
    // drawn (or, for a window that starts hidden, the first turn of the loop).
    // The icon the window manager and the about dialog show: decoding it,
    // with the image plugins that loads, took about 5 ms before the window
    // was mapped. One icon for both uses: each QIcon made from the file
    // decodes it again. The speed ball, shown in every case, is a window of
    // its own that took 5-10 ms to build.
    std::unique_ptr<SpeedBall> speedBall;
    const auto afterFullFrame = [&app, &speedBall, &clock] {
        const QIcon appIcon(QStringLiteral(":/imgs/app.png"));
        app.setWindowIcon(appIcon);
        app.setProductIcon(appIcon);
        speedBall = std::make_unique<SpeedBall>();
        app.setSpeedBall(speedBall.get());
        speedBall->show();
        clock.mark("Speed ball shown");
    };
    const bool autostart = argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("autostart");
    if (autostart) {
        QTimer::singleShot(0, &mainWindow, &MainWindow::trayIcon);
        QTimer::singleShot(0, &app, afterFullFrame);
    } else {
        QObject::connect(&mainWindow, &MainWindow::firstPainted, &app, [&clock, afterFullFrame] {
            clock.mark("Home page drawn");
            afterFullFrame();
        });
        mainWindow.show();
        clock.mark("Main window shown");
    }

    if (ControlService::publish(&mainWindow))
        qCDebug(lcStartup) << "服务发布成功";

    const int result = app.exec();
    ControlService::announceQuit();
    return result;
}
