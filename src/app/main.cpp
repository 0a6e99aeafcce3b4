#include "platform/Platform.h"
#include "screens/AppLaunch.h"
#include "screens/ScreensSetup.h"
#include "services/MyLocationManager.h"
#include "ui/DesktopUrlOpener.h"
#include "ui/QtLocationService.h"
#include "ui/QtMainLoop.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "viewers/PdfPageRendererEngine.h"
#include "viewers/reader/ReaderOpener.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ecm-catalogue");
    QApplication::setApplicationDisplayName("ECM Catalogue");
    // Docks and notification servers find the app by its desktop entry.
    QGuiApplication::setDesktopFileName("ecm-catalogue");
    {
        // The core's main queue is the Qt event loop; addresses go to the desktop.
        auto p = platform::Platform::makeDefault();
        p.mainLoop = std::make_shared<ui::QtMainLoop>();
        p.urlOpener = std::make_shared<ui::DesktopUrlOpener>();
        platform::install(std::move(p));
    }
    ui::Strings::shared().load(ui::Strings::preferredLanguage());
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
        launch.start();
        result = app.exec();
    }
    // Background work ends before the services it uses go away with the main loop.
    if (auto pool =
            std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background))
        pool->waitIdle();
    platform::install(platform::Platform{});
    // Qt objects go before the application does.
    MyLocationManager::setDefaultLocationService(nullptr);
    return result;
}
