/*
 * Wires the screen directory and the core services at start. install registers one maker per
 * catalogue screen, three of them built by kindList for the FSC, FAD and RES kinds. It then hands
 * the filter, notification and language managers the lookups they call back into. Each lookup
 * fetches the data manager's managers when it runs, not at install, so a manager set later is the
 * one used, and a missing manager yields an empty answer instead of a failure.
 */
#include "screens/ScreensSetup.h"

#include "screens/HandOffAlerts.h"
#include "screens/MyEventsArchiveViewController.h"
#include "screens/MyEventsFavoritesViewController.h"
#include "screens/MyEventsLastMinuteSubcirptionViewController.h"
#include "screens/MyEventsListViewController.h"
#include "screens/MyInfoViewController.h"
#include "screens/MyNewsViewController.h"
#include "screens/ScreenDirectory.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventFilterIndex.h"
#include "services/MyEventFilterManager.h"
#include "services/MyEventTypeManager.h"
#include "services/MyEventsManager.h"
#include "services/MyLanguageManager.h"
#include "services/MyNotificationManager.h"
#include "ui/Strings.h"

namespace screens_setup {

namespace {

using screen_directory::Screen;

// Both helpers return null when the data manager is missing, else whatever the data manager holds.
std::shared_ptr<MyEventsManager> events() {
    auto data = MyApp::dataManager();
    return data ? data->eventsManager() : nullptr;
}

std::shared_ptr<MyEventTypeManager> types() {
    auto data = MyApp::dataManager();
    return data ? data->eventTypeManager() : nullptr;
}

// A kind list of the events available from today, titled "EVENTI" and named after its kind (the
// window and a screen reader say "Corsi FAD").
// The screen is shown at once with the kind's own events, found through the kinds' index; a kind
// with more courses than kReadAtOnce is read on the background queue, its first page first. The
// other kinds' events are read only when the filter asks for them. A kind without courses says so.
screen_directory::Maker kindList(std::string (MyEventTypeManager::*kindId)() const,
                                 const char* nameKey) {
    // The member pointer and key are captured, so each call of the maker reads the kind id afresh;
    // without a type manager the kind is the empty string.
    return [kindId, nameKey]() -> std::shared_ptr<ui::ViewController> {
        auto t = types();
        auto e = events();
        const std::string kind = t ? ((*t).*kindId)() : std::string();
        MyEventsListViewController::Source source;
        // Without an events manager the source's functions stay empty.
        if (e) {
            // Each function captures the shared events manager, keeping it alive as long as the
            // list holds the source; few passes kReadAtOnce, all a stop token, firstPage
            // kFirstPage, and the everyKind pair reads across all kinds.
            source.few = [e, kind] {
                return e->getListedEventsAvailableOfKind(kind,
                                                         MyEventsListViewController::kReadAtOnce);
            };
            source.all = [e, kind](std::stop_token stop) {
                return e->getListedEventsAvailableOfKind(kind, std::move(stop));
            };
            source.firstPage = [e, kind] {
                return e->getListedEventsAvailableOfKindFirst(
                    kind, MyEventsListViewController::kFirstPage);
            };
            source.everyKindFew = [e] {
                return e->getListedEventsAvailable(MyEventsListViewController::kReadAtOnce);
            };
            source.everyKind = [e](std::stop_token stop) {
                return e->getListedEventsAvailable(std::move(stop));
            };
        }
        // kind becomes the list's own kind; setListName and setTitle both get the localized name.
        auto list = std::make_shared<MyEventsListViewController>(std::move(source),
                                                                 QStringLiteral("EVENTI"), kind);
        list->setListName(ui::loc(nameKey));
        list->setTitle(ui::loc(nameKey));
        list->setEmptyListText(ui::loc("strlocEvents_NoCoursesOfKind"));
        return list;
    };
}

} // namespace

void install() {
    hand_off_alerts::install();
    // Each maker builds a fresh screen per call.
    screen_directory::registerMaker(Screen::Archive, [] {
        return std::make_shared<MyEventsArchiveViewController>(std::string());
    });
    screen_directory::registerMaker(Screen::News,
                                    [] { return std::make_shared<MyNewsViewController>(); });
    screen_directory::registerMaker(Screen::EventsList,
                                    [] { return std::make_shared<MyEventsListViewController>(); });
    screen_directory::registerMaker(
        Screen::EventsFSC,
        kindList(&MyEventTypeManager::getEventTypeID_FSC, "strlocHome_EventsFSC"));
    screen_directory::registerMaker(
        Screen::EventsFAD,
        kindList(&MyEventTypeManager::getEventTypeID_FAD, "strlocHome_EventsFAD"));
    screen_directory::registerMaker(
        Screen::EventsRES,
        kindList(&MyEventTypeManager::getEventTypeID_RES, "strlocHome_EventsRES"));
    screen_directory::registerMaker(Screen::LastMinute, [] {
        return std::make_shared<MyEventsLastMinuteSubcirptionViewController>();
    });
    screen_directory::registerMaker(
        Screen::Favorites, [] { return std::make_shared<MyEventsFavoritesViewController>(); });
    screen_directory::registerMaker(Screen::Info,
                                    [] { return std::make_shared<MyInfoViewController>(); });

    MyEventFilterManager::Catalogue catalogue;
    // The filter catalogue answers with an empty list or nullopt while no type manager exists.
    catalogue.getAllEventType = [] {
        auto t = types();
        return t ? t->getAllEventType() : std::vector<MyEventType>{};
    };
    catalogue.getEventType = [](const std::string& id) -> std::optional<MyEventType> {
        auto t = types();
        return t ? t->getEventType(id) : std::nullopt;
    };
    using Values = std::vector<std::string> (*)(const MyEventFilterIndex&);
    // The cast selects the function taking a MyEventFilterIndex, should the name have other
    // overloads.
    catalogue.getAllProfessionsInEvents =
        static_cast<Values>(&MyEventConstantsManager::getAllProfessionsInEvents);
    catalogue.getAllSpecializationsInEvents =
        static_cast<Values>(&MyEventConstantsManager::getAllSpecializationsInEvents);
    catalogue.getAllCitiesInEvents =
        static_cast<Values>(&MyEventConstantsManager::getAllCitiesInEvents);
    catalogue.getAllMonthInEvents =
        static_cast<Values>(&MyEventConstantsManager::getAllMonthInEvents);
    // Moved in, so its functions belong to the filter manager from here.
    MyEventFilterManager::setCatalogue(std::move(catalogue));

    // Reminders look events up by id through the current events manager; nullopt when it is
    // missing.
    MyNotificationManager::setEventLookup([](const std::string& eventId) -> std::optional<MyEvent> {
        auto e = events();
        return e ? e->getEvent(eventId) : std::nullopt;
    });
    // Both localizers route keys through ui::loc; c_str stays valid for the call, and toStdString
    // gives the result as UTF-8.
    MyNotificationManager::setLocalizer(
        [](const std::string& key) { return ui::loc(key.c_str()).toStdString(); });
    MyLanguageManager::setLocalizer(
        [](const std::string& key) { return ui::loc(key.c_str()).toStdString(); });
}

} // namespace screens_setup
