/*
 * Shared setup for the screen tests. The constructor resets the app singletons, initializes the
 * data and database managers, installs the screens, clears every event filter, points the calendar
 * at a store under dir_, and shows a window whose root is a navigation controller with its bar
 * hidden. The destructor unwinds that in reverse: it settles pending work, dismisses and pops
 * screens, resets the singletons and puts back any database that configureWithCloud replaced. The
 * store helpers write records through the database managers; post builds an event record whose
 * "fields" a test can override. settle, pump, cellAt and coverAndReturn drive the UI and its
 * queued work between a test's steps.
 */
#include "ScreensTestSupport.h"

#include "platform/rtdb/Database.h"
#include "screens/ScreensSetup.h"
#include "services/MyApp.h"
#include "services/MyCalendarManager.h"
#include "services/MyDataManager.h"
#include "services/MyEventFilterManager.h"
#include "services/MyNotificationManager.h"
#include "store/MyConstantsDBManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventLeadersDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/MyMediaDBManager.h"
#include "sync/MyMediaManager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

namespace screens_test {

// Every value not given by the caller is made from id; for id 701 the title is "Corso 701" and the
// three image sizes use names built from 701 with the -m.jpg, -ml.jpg and -l.jpg suffixes.
Json post(int id, const std::string& kind, const std::string& start, const std::string& end,
          const Json& fields, const std::string& status) {
    const std::string pic = "http://pictures.invalid/" + std::to_string(id);
    Json p{
        {"ID", id},
        {"post_title", "Corso " + std::to_string(id)},
        {"post_content", "Razionale del corso " + std::to_string(id)},
        {"post_status", status},
        {"post_modified", "2024-05-01 10:00:00"},
        {"image",
         {{"medium", pic + "-m.jpg"},
          {"medium_large", pic + "-ml.jpg"},
          {"large", pic + "-l.jpg"}}},
        {"fields",
         {{"categoria", Json::array({kind})},
          {"data_inizio", start},
          {"data_fine", end},
          {"citta", "Milano"},
          {"location", "Centro congressi"},
          {"crediti_ecm", "8"},
          {"professione", Json::array({"Medico chirurgo", "Infermiere"})},
          {"specializzazioni", Json::array({"Cardiologia"})},
          {"utente", "37"}}},
    };
    // The caller's fields replace the defaults of the same name or are added to them, so a test
    // overrides only what it needs.
    p["fields"].update(fields);
    return p;
}

std::vector<std::string> idsOf(const std::vector<MyEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.details.eventId);
    return out;
}

ScreensTest::ScreensTest() {
    // The singletons are reset before they are initialized, so each test starts without state left
    // by an earlier one.
    MyApp::resetForTests();
    MyApp::dataManager()->initialize();
    MyApp::dbManager()->initialize();
    screens_setup::install();
    auto& filter = MyEventFilterManager::instance();
    filter.resetFilter_EventType();
    filter.resetFilter_Professions();
    filter.resetFilter_Specializations();
    filter.resetFilter_Cities();
    filter.resetFilter_Month();
    // The calendar store lives under the fixture's dir_ and uses the Europe/Rome time zone.
    MyCalendarManager::instance().setEventStore(
        std::make_shared<platform::calendar::EventStore>(dir_ / "calendars", "Europe/Rome"));

    nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    nav->setNavigationBarHidden(true);
    // Pumped once so the window and its empty root screen are in place before the test body runs.
    pump();
}

ScreensTest::~ScreensTest() {
    // Settled first so that queued and background work finishes before the screens it may touch
    // are torn down.
    settle();
    // A presented controller is dismissed before popping, so that no modal screen is left over the
    // root.
    if (auto presented = nav->presentedViewController()) nav->dismissViewControllerAnimated(false);
    nav->popToRootViewControllerAnimated(false);
    pump();
    MyApp::resetForTests();
    // The catalogue, the event lookup and the localizer are set back to empty after the app reset.
    MyEventFilterManager::setCatalogue({});
    MyNotificationManager::setEventLookup({});
    MyNotificationManager::setLocalizer({});
    // The database instance is put back only when configureWithCloud replaced it.
    if (databaseReplaced_) platform::rtdb::Database::setInstance(previousDatabase_);
}

void ScreensTest::storeKinds() {
    auto types = MyApp::dbManager()->eventTypesDBManager();
    for (auto [id, name] : {std::pair{kFAD, "FAD"}, {kFSC, "FSC"}, {kRES, "RES"}})
        types->insertUpdateEventType(id, Json{{"details", {{"id", id}, {"name", name}}}});
}

void ScreensTest::storeEvent(int id, const std::string& kind, const std::string& start,
                             const std::string& end, const Json& fields,
                             const std::string& status) {
    MyApp::dbManager()->eventsDBManager()->insertUpdateEvent(
        std::to_string(id), post(id, kind, start, end, fields, status));
}

void ScreensTest::storeConstant(const std::string& id, const std::string& value) {
    MyApp::dbManager()->constantsDBManager()->insertUpdateConstant(
        id, Json{{"details", {{"constantId", id}, {"value", value}}}});
}

void ScreensTest::storeLeader(const std::string& id, const Json& fields) {
    // The leader record is the caller's fields with "userId" set to the id, stored under
    // "details".
    Json d = fields;
    d["userId"] = id;
    MyApp::dbManager()->eventLeadersDBManager()->insertUpdateEventLeader(id, Json{{"details", d}});
}

// Stores an 8 by 6 PNG filled with one colour under the event's medium-large media id and marks it
// valid; its data_url is built the same way as the medium_large image that post gives that event.
void ScreensTest::storePicture(int eventId) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor("#2a7ab0"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    MyMedia media;
    media.mediaId = MyMediaManager::getMediaIdEventImageMediumLarge(std::to_string(eventId));
    media.data_url = "http://pictures.invalid/" + std::to_string(eventId) + "-ml.jpg";
    media.setNewData(std::make_shared<const MyMedia::Bytes>(png.begin(), png.end()));
    media.setDataValid();
    MyApp::dbManager()->mediaDBManager()->insertUpdateMedia(media);
}

std::shared_ptr<platform::rtdb::LocalBackend> ScreensTest::configureWithCloud(const Json& prod) {
    // The local backend holds the given tree under "prod"; the database it replaces is kept so
    // that the destructor can restore it.
    auto backend = std::make_shared<platform::rtdb::LocalBackend>(Json{{"prod", prod}});
    previousDatabase_ =
        platform::rtdb::Database::setInstance(std::make_shared<platform::rtdb::Database>(backend));
    databaseReplaced_ = true;
    // Settles after configuring, so the work that configure starts has finished before the backend
    // is returned.
    MyApp::configure();
    settle();
    return backend;
}

void ScreensTest::settle() {
    auto pool =
        std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background);
    // Each round waits for the pool, processes Qt events and runs the loop's pending tasks; it
    // returns only when the loop runs nothing both before and after a further pool wait, because
    // loop tasks can queue new pool work. After 1000 rounds it records a failure.
    for (int round = 0; round < 1000; ++round) {
        if (pool) pool->waitIdle();
        QCoreApplication::processEvents();
        if (loop().runPending() == 0) {
            if (pool) pool->waitIdle();
            if (loop().runPending() == 0) return;
        }
    }
    ADD_FAILURE() << "work did not settle";
}

std::shared_ptr<ui::AlertController> ScreensTest::presentedAlert() const {
    return std::dynamic_pointer_cast<ui::AlertController>(nav->presentedViewController());
}

std::vector<QString> ScreensTest::actionTitles(const ui::AlertController& alert) const {
    std::vector<QString> out;
    for (const auto& a : alert.actions())
        out.push_back(a.title);
    return out;
}

// Taps the first action whose title matches and returns true; returns false when no alert is
// presented or no action has that title.
bool ScreensTest::tapAction(const QString& title) {
    auto alert = presentedAlert();
    if (!alert) return false;
    const auto& actions = alert->actions();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (actions[i].title == title) {
            alert->tapActionAtIndex(i);
            pump();
            return true;
        }
    }
    return false;
}

void ScreensTest::coverAndReturn() {
    // Pushes and pops a blank controller without animation, so the screen below is covered and
    // then shown again.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    nav->popViewControllerAnimated(false);
    pump();
}

ui::TableViewCell* ScreensTest::cellAt(ui::TableView* table, int section, int row) {
    // Scrolls the row into view and pumps before asking for its cell.
    table->scrollToRowAtIndexPath({section, row});
    pump();
    return table->cellForRowAtIndexPath({section, row});
}

void ScreensTest::snapshot(const std::string& name) {
    // Pumps first so that pending layout and drawing are done before the window is captured.
    pump();
    ui_test::snapshot(&window, name);
}

} // namespace screens_test
