#include "platform/Platform.h"
#include "ui/DesktopUrlOpener.h"
#include "ui/QtMainLoop.h"
#include "ui/Strings.h"
#include "ui/Style.h"
#include "ui/Window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ecm-catalogue");
    {
        auto p = platform::Platform::makeDefault();
        p.mainLoop = std::make_shared<ui::QtMainLoop>();
        p.urlOpener = std::make_shared<ui::DesktopUrlOpener>();
        platform::install(std::move(p));
    }
    ui::Strings::shared().load(ui::Strings::preferredLanguage());
    ui::applyStyle(app);
    ui::Window window;
    window.makeKeyAndVisible();
    return app.exec();
}
