#pragma once

#include "../ui/UiTestSupport.h"
#include "model/MyEvent.h"
#include "model/MyMedia.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace screens_test {

using platform::Json;

// Record keys of the three kinds as the cloud names them.
inline constexpr const char* kFAD = "4a33b233b0f34ca67343ae014441ec4b";
inline constexpr const char* kFSC = "438c96a1f18d16e2ddaad3686d53ae41";
inline constexpr const char* kRES = "59a2104ef3237945cd8378a51f853ca8";

// A cloud post of one course; `fields` is laid over the course fields.
Json post(int id, const std::string& kind, const std::string& start, const std::string& end,
          const Json& fields = Json::object(), const std::string& status = "publish");

// A real core on a temporary folder (fake clock at 10 May 2024 09:00 in Rome, manual main loop,
// recording URL opener), its store filled through the store managers, the catalogue screens set
// up, and a phone window whose root is a navigation controller on an empty screen.
class ScreensTest : public ui_test::UiTest {
protected:
    ScreensTest();
    ~ScreensTest() override;

    // Store writes.
    void storeKinds();
    void storeEvent(int id, const std::string& kind, const std::string& start,
                    const std::string& end = "", const Json& fields = Json::object(),
                    const std::string& status = "publish");
    void storeConstant(const std::string& id, const std::string& value);
    void storeLeader(const std::string& id, const Json& fields);
    // A valid medium-large picture (a small PNG) for the event.
    void storePicture(int eventId);

    // A cloud database served from `tree` (the "prod" node's children) and the whole core
    // configured on it.
    std::shared_ptr<platform::rtdb::LocalBackend> configureWithCloud(const Json& prod);

    // Runs background work, main-loop tasks and Qt events until nothing is left.
    void settle();

    // Pushes a screen on the navigation controller (its view loads and appears).
    template <class T> std::shared_ptr<T> push(std::shared_ptr<T> screen) {
        nav->pushViewController(screen, false);
        pump();
        return screen;
    }
    template <class T> std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    // The alert or sheet presented over the navigation controller, if any.
    std::shared_ptr<ui::AlertController> presentedAlert() const;
    std::vector<QString> actionTitles(const ui::AlertController& alert) const;
    // Taps the action of that title; false when there is none.
    bool tapAction(const QString& title);
    // Brings the top screen back: pushes an empty screen over it and pops it again.
    void coverAndReturn();

    // A row's cell, scrolled into view.
    ui::TableViewCell* cellAt(ui::TableView* table, int section, int row);

    std::vector<std::string> opened() { return urlOpener().opened(); }
    void snapshot(const std::string& name);

    // The trace lines of every store read would slow the screens down: the log is off.
    struct QuietLog {
        bool was = platform::isLogEnabled();
        QuietLog() { platform::setLogEnabled(false); }
        ~QuietLog() { platform::setLogEnabled(was); }
    } quietLog_;
    ui::Window window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<platform::rtdb::Database> previousDatabase_;
    bool databaseReplaced_ = false;
};

std::vector<std::string> idsOf(const std::vector<MyEvent>& events);

} // namespace screens_test
