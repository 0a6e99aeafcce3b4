/*
 * Keeps a process-wide map from screen to maker; make calls the registered maker, and push opens
 * its result on the caller's navigation controller.
 */
#include "screens/ScreenDirectory.h"

#include "platform/Log.h"
#include "ui/NavigationController.h"

#include <map>

namespace screen_directory {

namespace {
std::map<Screen, Maker>& makers() {
    static std::map<Screen, Maker> m;
    return m;
}
} // namespace

void registerMaker(Screen s, Maker m) {
    // A second registration replaces the first.
    makers()[s] = std::move(m);
}

std::shared_ptr<ui::ViewController> make(Screen s) {
    auto it = makers().find(s);
    if (it == makers().end() || !it->second) return nullptr;
    return it->second();
}

void push(ui::ViewController& from, Screen s) {
    auto nav = from.navigationController();
    auto screen = make(s);
    if (!screen) {
        platform::log("ScreenDirectory: screen " + std::to_string(static_cast<int>(s)) +
                      " is not available");
        return;
    }
    // Without a navigation controller the new screen is dropped without a log.
    if (nav) nav->pushViewController(screen, true);
}

} // namespace screen_directory
