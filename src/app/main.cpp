#include "platform/LocalCalendar.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "screens/AppLaunch.h"
#include "screens/ScreensSetup.h"
#include "services/MyApp.h"
#include "services/MyLocationManager.h"
#include "ui/DesktopUrlOpener.h"
#include "ui/QtLocationService.h"
#include "ui/QtMainLoop.h"
#include "ui/SignalBridge.h"
#include "ui/SingleInstance.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "viewers/PdfPageRendererEngine.h"
#include "viewers/reader/ReaderOpener.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <string>

namespace {

// With ECM_SNAPSHOT_DIR set, the app writes <dir>/first-screen.png of its window once the first
// screen has been shown and has had a moment to draw its pictures (headless checks, reviews).
void scheduleFirstScreenSnapshot(AppLaunch& launch) {
    const char* dir = std::getenv("ECM_SNAPSHOT_DIR");
    if (!dir || !*dir) return;
    const QString folder = QString::fromUtf8(dir);
    QObject::connect(&launch, &AppLaunch::launched, &launch, [&launch, folder] {
        QTimer::singleShot(1500, &launch, [&launch, folder] {
            QWidget* window = launch.window();
            if (!window) return;
            QDir().mkpath(folder);
            const QString file = folder + "/first-screen.png";
            if (window->grab().save(file))
                platform::log("snapshot: " + file.toStdString());
            else
                platform::log("snapshot: cannot write " + file.toStdString());
        });
    });
}

// Ends the process's work when the main thread's thread_local objects go: at the start of any
// exit() on that thread, before static objects are destroyed.
struct ProcessEnd {
    ProcessEnd() = default;
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;
    ~ProcessEnd() { MyApp::endProcess(); }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ecm-catalogue");
    ui::Strings::shared().load(ui::Strings::preferredLanguage());
    // Docks and notification servers find the app by its desktop entry.
    QGuiApplication::setDesktopFileName("it.ecmcatalogue.Catalogue");
    // One app per data folder: a second start brings the first one's window to the front and
    // ends, before it touches the store or the settings.
    ui::SingleInstance instance(platform::Paths::fromEnvironment().documents());
    switch (instance.claim()) {
    case ui::SingleInstance::Role::HandedOver:
        return 0;
    case ui::SingleInstance::Role::Failed:
        platform::log("ecm-catalogue: " + instance.reason().toStdString());
        return 1;
    case ui::SingleInstance::Role::Primary:
    case ui::SingleInstance::Role::Alone:
        break;
    }
    // A start waiting for this app must not open the store before this one has closed it, nor
    // while the process still ends.
    instance.holdLockUntilExit();
    // A logout (SIGHUP, SIGTERM) or Ctrl+C quits the app as closing its window does: the event
    // loop ends and the last save below runs. A second Ctrl+C or SIGTERM ends the process at
    // once; a hang-up, which a session sends along with its SIGTERM, does not.
    ui::SignalBridge signalBridge({SIGTERM, SIGINT, SIGHUP}, {SIGTERM, SIGINT});
    // The bridge goes before the process has ended (the toolkit, static objects): a hang-up
    // that comes then is ignored, not a reason to end with a failure.
    signalBridge.leaveIgnored({SIGHUP});
    // Whatever ends the process from here on, returning from main() or an exit() called by the
    // toolkit (a lost display), the background work stops and the store closes before any static
    // object goes: an exit destroys the calling thread's thread_local objects first.
    thread_local ProcessEnd processEnd;
    // A quitting app answers no more: a start from the moment it decides to quit waits for it
    // to end and takes over then.
    QObject::connect(&signalBridge, &ui::SignalBridge::received, &app, [&instance](int signal) {
        platform::log("ecm-catalogue: quitting on signal " + std::to_string(signal));
        instance.quitting();
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &instance,
                     &ui::SingleInstance::quitting);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance,
                     &ui::SingleInstance::quitting);
    {
        // The core's main queue is the Qt event loop; addresses go to the desktop; dates speak
        // the language of the strings in use.
        auto p = platform::Platform::makeDefault();
        p.mainLoop = std::make_shared<ui::QtMainLoop>();
        p.urlOpener = std::make_shared<ui::DesktopUrlOpener>();
        p.calendar = std::make_shared<platform::LocalCalendar>(
            std::string(), ui::Strings::dateLocale(ui::Strings::shared().language()));
        platform::install(std::move(p));
    }
    ui::applyStyle(app);
    screens_setup::install();
    // Positions come from the system's location service, when it has one.
    auto location = std::make_shared<ui::QtLocationService>();
    MyLocationManager::setDefaultLocationService(location);
    // PDF documents open in the reader and draw through the PDF engine.
    installReaderOpener();
    viewers::installPdfPageRenderer();

    int result = 0;
    {
        AppLaunch launch;
        // A start is told that this app shows it a window only while it does: not once a
        // signal has come (even before the event loop has seen it), nor after the window was
        // closed or destroyed.
        instance.setShowsWindow(
            [&launch] { return !ui::SignalBridge::caught() && launch.showsWindow(); });
        // A window destroyed by another program ends the app as closing it does.
        QObject::connect(&launch, &AppLaunch::windowLost, &app, [&instance] {
            instance.quitting();
            QCoreApplication::quit();
        });
        QObject::connect(&instance, &ui::SingleInstance::raiseRequested, &launch,
                         [&launch](const QByteArray& token) {
                             platform::log(std::string("another start on this data folder: "
                                                       "bringing the window to the front") +
                                           (token.isEmpty() ? "" : " with its activation token"));
                             // Qt's Wayland support activates the window with the token it
                             // finds here, and takes it away.
                             if (!token.isEmpty() &&
                                 QGuiApplication::platformName().startsWith("wayland"))
                                 qputenv("XDG_ACTIVATION_TOKEN", token);
                             launch.bringWindowToFront();
                         });
        scheduleFirstScreenSnapshot(launch);
        launch.start();
        result = app.exec();
        instance.quitting();
        instance.setShowsWindow({});
    }
    // Background work ends before the services it uses go away with the main loop, and the store
    // is closed while the signals are still the bridge's.
    MyApp::endProcess();
    platform::install(platform::Platform{});
    // Qt objects go before the application does.
    MyLocationManager::setDefaultLocationService(nullptr);
    return result;
}
