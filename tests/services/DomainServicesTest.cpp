/*
 * Tests the domain services against a store filled directly, with no cloud involved. The fixture
 * builds a test platform on a temporary folder with the clock at 15 May 2024 10:00 in Rome, resets
 * the MyApp singletons and initializes the data manager and then the store manager. Records are
 * written through the store managers, and each test reads them back through the services:
 * last-minute offers, kind ids, value lists and flags, and the FAD web site. The free-standing
 * tests check the MyApp locator and configure order, the delegate's orientation table and the
 * delegate's callbacks on their own platform.
 */
#include "../sync/SyncFixture.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "services/MyAppDelegate.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventFilterIndex.h"
#include "services/MyEventLeadersManager.h"
#include "services/MyEventTypeManager.h"
#include "services/MyEventsManager.h"
#include "services/MyNewsManager.h"
#include "services/MyPushManager.h"
#include "store/MyConstantsDBManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "store/MyEventsDBManager.h"
#include "sync/MyMediaManager.h"
#include "sync/MyNetworkManager.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace sync_test {
namespace {

// Services on a store filled directly (no cloud): today is 15 May 2024 10:00 in Rome.
class DomainServicesTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir_ exists before the platform is made on its
    // path. The MyApp reset comes before initialize so that no singleton from an earlier test is
    // reused.
    DomainServicesTest()
        : platform_(platform::Platform::makeForTests(
              dir_.path(), testing_support::romeTime("2024-05-15 10:00:00"), "Europe/Rome")) {
        MyApp::resetForTests();
        MyApp::dataManager()->initialize();
        MyApp::dbManager()->initialize();
    }
    // Resetting again keeps managers bound to this test's platform from reaching the next test.
    ~DomainServicesTest() override { MyApp::resetForTests(); }

    // Writes through the constants store manager, so the services read it exactly as they would
    // read a synced constant.
    void storeConstant(const std::string& id, const std::string& value) {
        MyApp::dbManager()->constantsDBManager()->insertUpdateConstant(id, constant(id, value));
    }
    // Always a RES post. `fields` is merged over the post's fields with update(), so a key given
    // here replaces the default value.
    void storeEvent(int id, const std::string& start, const std::string& end = "",
                    const Json& fields = Json::object()) {
        Json p = post(id, kRES, start, end);
        p["fields"].update(fields);
        MyApp::dbManager()->eventsDBManager()->insertUpdateEvent(std::to_string(id), p);
    }
    // The reference dynamic_cast throws std::bad_cast if the platform's opener is not a recording
    // one.
    platform::RecordingUrlOpener& opener() {
        return dynamic_cast<platform::RecordingUrlOpener&>(*platform::current().urlOpener);
    }

    testing_support::TempDir dir_;
    platform::ScopedPlatform platform_;
    testing_support::LogCapture log_;
};

// Keeps order and duplicates, unlike ArchiveTest's set, because the last-minute cases check both.
std::vector<std::string> ids(const std::vector<MyEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.details.eventId);
    return out;
}

// Today is 20240515, so 201 starting tomorrow and 204 are offered, while 202 (started yesterday)
// and 203 (starting today) count as already started and are dropped.
TEST_F(DomainServicesTest, LastMinuteOffersFollowTheConstant) {
    storeEvent(201, "20240516");             // starts tomorrow
    storeEvent(202, "20240514", "20240520"); // started yesterday
    storeEvent(203, "20240515");             // starts today: already started
    storeEvent(204, "20240901");
    auto events = MyApp::dataManager()->eventsManager();
    // With no EVENT_RES_LAST_MINUTE constant stored, the list is empty.
    EXPECT_TRUE(events->getLastMinuteSubscripitionEventRES().empty()) << "no constant";
    struct Case {
        const char* value;
        std::vector<std::string> expected;
    };
    // Each value is split on commas and ids are kept in the constant's order. For example, "201,
    // 204" gives "201" and " 204", and the blank-led piece matches no event, so only 201 is
    // answered. Empty pieces, unknown ids, "" and "NULL" contribute nothing, and a repeated id is
    // answered twice.
    const Case cases[] = {
        {"201,202", {"201"}},
        {"204,201", {"204", "201"}}, // the constant's order, whatever the dates
        {"201, 204", {"201"}},       // a piece with a blank names nothing
        {"201,201", {"201", "201"}},
        {"203", {}},
        {"999,201", {"201"}},
        {"", {}},
        {"NULL", {}},
        {",201,", {"201"}},
    };
    for (const auto& c : cases) {
        storeConstant("EVENT_RES_LAST_MINUTE", c.value);
        EXPECT_EQ(ids(events->getLastMinuteSubscripitionEventRES()), c.expected)
            << "'" << c.value << "'";
    }
}

// With no stored types, each getter returns its fixed id. Stored names are matched
// case-sensitively: "fad" is ignored, and of the two types named FAD the one with id "first" is
// returned. FSC keeps its fixed id because no stored type carries that name.
TEST_F(DomainServicesTest, KindIdsComeFromStoredTypesOrTheFixedIds) {
    auto types = MyApp::dataManager()->eventTypeManager();
    EXPECT_EQ(types->getEventTypeID_FAD(), "4a33b233b0f34ca67343ae014441ec4b");
    EXPECT_EQ(types->getEventTypeID_FSC(), "438c96a1f18d16e2ddaad3686d53ae41");
    EXPECT_EQ(types->getEventTypeID_RES(), "59a2104ef3237945cd8378a51f853ca8");

    auto store = MyApp::dbManager()->eventTypesDBManager();
    store->insertUpdateEventType("lower", details({{"id", "lower"}, {"name", "fad"}}));
    store->insertUpdateEventType("first", details({{"id", "first"}, {"name", "FAD"}}));
    store->insertUpdateEventType("second", details({{"id", "second"}, {"name", "FAD"}}));
    store->insertUpdateEventType("res", details({{"id", "res"}, {"name", "RES"}}));
    EXPECT_EQ(types->getEventTypeID_FAD(), "first");
    EXPECT_EQ(types->getEventTypeID_RES(), "res");
    EXPECT_EQ(types->getEventTypeID_FSC(), "438c96a1f18d16e2ddaad3686d53ae41");
    EXPECT_EQ(types->getAllEventType().size(), 4u);
    EXPECT_EQ(types->getEventType("res")->details.name, "RES");
    EXPECT_FALSE(types->getEventType("none"));
}

// Lists are split on commas and kept in first-seen order, with duplicates removed. Pieces are not
// trimmed (" A" differs from "A"), and empty pieces and "null" are dropped. Cities compare
// case-sensitively and an empty city is skipped. Both May dates give one "202405", and the dashed
// "2024-06-01" adds no month.
TEST_F(DomainServicesTest, DistinctValuesOfEvents) {
    MyEvent a, b, c;
    a.customFields.professions = "A,B";
    b.customFields.professions = "B,A,null";
    c.customFields.professions = " A,,";
    a.customFields.specializations = "Cardiologia";
    b.customFields.specializations = "Cardiologia,Pediatria";
    a.customFields.city = "Roma";
    b.customFields.city = "roma";
    c.customFields.city = "";
    a.customFields.start_date = "20240516";
    b.customFields.start_date = "20240530";
    c.customFields.start_date = "2024-06-01";
    b.customFields.event_type = "NULL";
    std::vector<MyEvent> events{a, b, c};
    using Lists = std::vector<std::string>;
    EXPECT_EQ(MyEventConstantsManager::getAllProfessionsInEvents(events), (Lists{"A", "B", " A"}));
    EXPECT_EQ(MyEventConstantsManager::getAllSpecializationsInEvents(events),
              (Lists{"Cardiologia", "Pediatria"}));
    EXPECT_EQ(MyEventConstantsManager::getAllCitiesInEvents(events), (Lists{"Roma", "roma"}));
    EXPECT_EQ(MyEventConstantsManager::getAllMonthInEvents(events), (Lists{"202405"}));
    EXPECT_TRUE(MyEventConstantsManager::getAllCitiesInEvents(std::vector<MyEvent>{}).empty());
    // Read from the filter's index, the lists are the same.
    MyEventFilterIndex index(events);
    EXPECT_EQ(MyEventConstantsManager::getAllProfessionsInEvents(index), (Lists{"A", "B", " A"}));
    EXPECT_EQ(MyEventConstantsManager::getAllSpecializationsInEvents(index),
              (Lists{"Cardiologia", "Pediatria"}));
    EXPECT_EQ(MyEventConstantsManager::getAllCitiesInEvents(index), (Lists{"Roma", "roma"}));
    EXPECT_EQ(MyEventConstantsManager::getAllMonthInEvents(index), (Lists{"202405"}));
    std::vector<MyEvent> none;
    EXPECT_TRUE(MyEventConstantsManager::getAllCitiesInEvents(MyEventFilterIndex(none)).empty());
}

// Unlike the per-event lists, an empty ALL_SPECIALIZATIONS gives one empty entry, and pieces keep
// their leading blanks. The year flag counts only the value setDownloadedEventByYear writes, so
// "yes" is not enough, and it marks that year alone.
TEST_F(DomainServicesTest, ListsKeptInConstants) {
    EXPECT_TRUE(MyEventConstantsManager::getAllSpecializations().empty());
    storeConstant("ALL_SPECIALIZATIONS", "");
    EXPECT_EQ(MyEventConstantsManager::getAllSpecializations(), (std::vector<std::string>{""}));
    storeConstant("ALL_PROFESSIONS", "Medico chirurgo,Infermiere, Farmacista");
    EXPECT_EQ(MyEventConstantsManager::getAllProfessions(),
              (std::vector<std::string>{"Medico chirurgo", "Infermiere", " Farmacista"}));

    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));
    platform::current().settings->setString("KEY_DOWNLOADED_EVENTS_YEAR_2023", "yes");
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));
    MyEventConstantsManager::setDownloadedEventByYear(2023);
    EXPECT_TRUE(MyEventConstantsManager::isDownloadedByYear(2023));
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2022));
}

TEST_F(DomainServicesTest, LookupsAnswerNullForMissingRecords) {
    auto data = MyApp::dataManager();
    EXPECT_FALSE(data->constantsManager()->getConstant("NONE"));
    EXPECT_FALSE(data->eventLeadersManager()->getEventLeader("NONE"));
    EXPECT_FALSE(data->eventsManager()->getEvent("NONE"));
    EXPECT_FALSE(data->newsManager()->getNews("NONE"));
    EXPECT_FALSE(data->mediaManager()->getMedia("NONE"));
}

// Only the exact text "YES" counts. Lowercase text, a trailing blank, "NO" and an empty string all
// read as not done.
TEST_F(DomainServicesTest, FirstOpeningFlagNeedsTheExactText) {
    auto& settings = *platform::current().settings;
    EXPECT_FALSE(MyApp::isFirstOpeningDone());
    for (const char* text : {"yes", "YES ", "NO", ""}) {
        settings.setString("MY_LC_FIRST_OPENING_DONE", text);
        EXPECT_FALSE(MyApp::isFirstOpeningDone()) << "'" << text << "'";
    }
    MyApp::setFirstOpeningDone();
    EXPECT_TRUE(MyApp::isFirstOpeningDone());
    // A fresh Settings on the same file sees the value, so setFirstOpeningDone writes it to disk
    // straight away.
    EXPECT_EQ(platform::Settings(settings.file()).string("MY_LC_FIRST_OPENING_DONE"), "YES")
        << "flushed at once";
}

// Priority runs from the FAD_WEBSITE constant, to the DEFAULT_FAD_WEBSITE setting, to
// kDefaultFADWebSite. openFADWebSite opens whichever value is current at the time of the call.
TEST_F(DomainServicesTest, FadWebSite) {
    EXPECT_EQ(MyApp::getFADWebSite(), MyApp::kDefaultFADWebSite);
    platform::current().settings->setString("DEFAULT_FAD_WEBSITE", "https://fad.example.net");
    EXPECT_EQ(MyApp::getFADWebSite(), "https://fad.example.net");
    MyApp::openFADWebSite();
    storeConstant("FAD_WEBSITE", "https://fad.example.org/corsi");
    EXPECT_EQ(MyApp::getFADWebSite(), "https://fad.example.org/corsi");
    MyApp::openFADWebSite();
    EXPECT_EQ(opener().opened(), (std::vector<std::string>{"https://fad.example.net",
                                                           "https://fad.example.org/corsi"}));
    // A stored empty constant still wins over the setting and the default.
    storeConstant("FAD_WEBSITE", "");
    EXPECT_EQ(MyApp::getFADWebSite(), "") << "an empty value is used unchanged";
}

// The first open runs the push and sets the flag, and further opens do nothing until
// closeFavoriteActivity clears it.
TEST_F(DomainServicesTest, FavouritesOpenAtMostOnce) {
    int pushed = 0;
    auto push = [&] { ++pushed; };
    EXPECT_FALSE(MyApp::isFavoriteActivityOpened());
    MyApp::openIfPossibleFavorite(push);
    MyApp::openIfPossibleFavorite(push);
    EXPECT_EQ(pushed, 1);
    EXPECT_TRUE(MyApp::isFavoriteActivityOpened());
    MyApp::closeFavoriteActivity();
    EXPECT_FALSE(MyApp::isFavoriteActivityOpened());
    MyApp::openIfPossibleFavorite(push);
    EXPECT_EQ(pushed, 2);
}

// Each accessor returns the same object on every call. The constants and media managers stay null
// until configure(). The shared Database is swapped for one on an empty local tree and restored at
// the end.
TEST(MyAppLocator, AccessorsKeepOneObjectAndConfigureStartsInOrder) {
    testing_support::TempDir dir;
    platform::ScopedPlatform scoped(platform::Platform::makeForTests(
        dir.path(), testing_support::romeTime("2024-05-15 10:00:00")));
    auto previous =
        platform::rtdb::Database::setInstance(std::make_shared<platform::rtdb::Database>(
            std::make_shared<platform::rtdb::LocalBackend>(Json::object())));
    MyApp::resetForTests();
    EXPECT_EQ(MyApp::dataManager(), MyApp::dataManager());
    EXPECT_EQ(MyApp::networkManager(), MyApp::networkManager());
    EXPECT_EQ(MyApp::dbManager(), MyApp::dbManager());
    EXPECT_FALSE(MyApp::dataManager()->constantsManager()) << "null until configure";
    EXPECT_FALSE(MyApp::dataManager()->mediaManager());

    testing_support::LogCapture log;
    MyApp::configure();
    auto lines = log.lines();
    auto at = [&](const std::string& text) {
        return std::find_if(
                   lines.begin(), lines.end(),
                   [&](const std::string& l) { return l.find(text) != std::string::npos; }) -
               lines.begin();
    };
    EXPECT_LT(at("MyDataManager:initialize"), at("MyDBManager:initialize"));
    EXPECT_LT(at("MyDBManager:initialize"), at("MyNetworkManager:initialize"));
    // `at` returns lines.size() when no line contains the text, so this checks only that the
    // network manager's initialize line was logged.
    EXPECT_LT(at("MyNetworkManager:initialize"), static_cast<long>(lines.size()));
    EXPECT_TRUE(MyApp::dataManager()->mediaManager());
    EXPECT_TRUE(MyApp::networkManager()->newsNetworkManager());
    // Runs the tasks configure() queued before the reset tears the managers down.
    platform::current().manualLoop()->runPending();
    MyApp::resetForTests();
    platform::rtdb::Database::setInstance(previous);
}

// Returns 26 when the presented screen is a viewer, when the presented navigation has a viewer on
// top, or when that top presents one. Everything else returns 2, including a presented
// non-navigation screen that itself presents the reader.
TEST(MyAppDelegateRules, OrientationTable) {
    using V = MyAppDelegate::Viewer;
    using S = MyAppDelegate::PresentedScreen;
    struct Case {
        const char* what;
        std::optional<S> presented;
        int expected;
    };
    const Case cases[] = {
        {"nothing presented", std::nullopt, 2},
        {"image viewer", S{V::Image}, 26},
        {"video player", S{V::Video}, 26},
        {"reader", S{V::Reader}, 26},
        {"other screen", S{V::None}, 2},
        {"navigation with the reader on top", S{V::None, true, V::Reader, V::None}, 26},
        {"navigation whose top presents a video", S{V::None, true, V::None, V::Video}, 26},
        {"navigation with other screens", S{V::None, true, V::None, V::None}, 2},
        // The PDF host screen presents the reader: the root's presented screen is the host.
        {"PDF host presenting the reader", S{V::None, false, V::None, V::Reader}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MyAppDelegate::supportedInterfaceOrientations(c.presented), c.expected) << c.what;
    }
}

// Checks the delegate's callbacks on a fresh MyApp, with the delegate kept as the shared instance
// until it is cleared at the end.
TEST(MyAppDelegateRules, CallbacksLogPostAndAnswer) {
    testing_support::TempDir dir;
    platform::ScopedPlatform scoped(platform::Platform::makeForTests(
        dir.path(), testing_support::romeTime("2024-05-15 10:00:00")));
    MyApp::resetForTests();
    testing_support::LogCapture log;
    auto delegate = std::make_shared<MyAppDelegate>();
    MyAppDelegate::keepAsInstance(delegate);
    EXPECT_EQ(MyAppDelegate::instance(), delegate);

    int options = -1;
    // The foreground presentation options are 0, and the message id is taken from "gcm.message_id"
    // for the log.
    delegate->willPresentNotification(Json{{"gcm.message_id", "m-1"}, {"a", 1}},
                                      [&](int o) { options = o; });
    EXPECT_EQ(options, 0) << "not presented in the foreground";
    EXPECT_TRUE(log.contains("Message ID: m-1"));
    bool fetched = false;
    delegate->didReceiveRemoteNotification(Json::object(), [&] { fetched = true; });
    EXPECT_TRUE(fetched);
    delegate->didReceiveDataMessage(Json{{"k", "v"}});
    EXPECT_TRUE(log.contains("Received data message: {\"k\":\"v\"}"));

    // A token before configure is announced at once and survives the push manager's initialize.
    Json token;
    // The observer is removed before initialize, so the token found afterwards comes from what the
    // push manager keeps, not from a new announcement.
    auto observer = platform::current().notifications->addObserver(
        "PushToken", [&](const Json& info) { token = info; });
    delegate->didReceiveRegistrationToken("tok-1");
    EXPECT_EQ(token, (Json{{"token", "tok-1"}}));
    EXPECT_TRUE(log.contains("Push registration token: tok-1"));
    platform::current().notifications->removeObserver(observer);
    MyApp::pushManager()->initialize();
    EXPECT_EQ(MyApp::pushManager()->getPushToken(), "tok-1");

    int badge = -1;
    delegate->setBadgeSetter([&](int b) { badge = b; });
    // Becoming active resets the badge to 0 through the injected setter.
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(badge, 0);
    EXPECT_TRUE(delegate->openUrl("x"));

    // The launch delay is 3000 ms unless KEY_LAUNCH_DELAY_MS is set, and a setting of 0 gives no
    // delay.
    EXPECT_EQ(MyAppDelegate::launchDelay(), std::chrono::milliseconds(3000));
    platform::current().settings->setValue("KEY_LAUNCH_DELAY_MS", Json(0));
    EXPECT_EQ(MyAppDelegate::launchDelay(), std::chrono::milliseconds(0));
    MyAppDelegate::keepAsInstance(nullptr);
    MyApp::resetForTests();
}

} // namespace
} // namespace sync_test
