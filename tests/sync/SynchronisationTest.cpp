/*
 * Checks the live synchronisation from the fixture's database into the store. The tests cover the
 * first sync after configure(), later changes arriving as added or updated notifications, the
 * fixed date windows of events, the news stamp, media entries made from news and event pictures,
 * saving into a full store file, the listener registry, cancelled listeners and one-shot reads.
 * Every test builds on SyncFixture, so the clock reads 15 May 2024 in Rome and fixtureTree() is
 * served locally. A change through backend_ followed by settle() plays a cloud change, and
 * NotificationLog counts what the managers posted.
 */
#include "SyncFixture.h"
#include "services/MyApp.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "store/MyConstantsDBManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventLeadersDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/MyMediaDBManager.h"
#include "store/MyNewsDBManager.h"
#include "store/PersistentStoreCoordinator.h"
#include "sync/MyConstantsNetworkManager.h"
#include "sync/MyEventsNetworkManager.h"
#include "sync/MyNetworkManager.h"
#include "sync/MyNewsNetworkManager.h"
#include "sync/MyUpdateManager.h"

#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>

namespace sync_test {
namespace {

// The added and updated notification of each of the five synchronised collections.
const std::vector<std::string> kSyncNotifications = {
    "EVENT_CONSTANTS_ADDED",   "EVENT_CONSTANTS_UPDATED",  "EVENT_EVENTTYPE_ADDED",
    "EVENT_EVENTTYPE_UPDATED", "EVENT_EVENTLEADERS_ADDED", "EVENT_EVENTLEADERS_UPDATED",
    "EVENT_EVENTS_ADDED",      "EVENT_EVENTS_UPDATED",     "EVENT_NEWS_ADDED",
    "EVENT_NEWS_UPDATED"};

// Reads every row of the entity through the core data manager and gives an empty set when the
// fetch yields nothing. Only string values are collected, so a row whose key holds another type is
// left out silently.
std::set<std::string> storedIds(const char* entity, const char* key) {
    std::set<std::string> ids;
    auto rows = MyApp::coreDataManager()->fetchAllEntitiesOfType(entity);
    if (!rows) return ids;
    for (const auto& row : *rows) {
        auto value = row->value(key);
        if (auto text = std::get_if<std::string>(&value)) ids.insert(*text);
    }
    return ids;
}

class SynchronisationTest : public SyncFixture {};

TEST_F(SynchronisationTest, FirstSynchronisationFillsTheStoreWithCurrentAndComingEvents) {
    // The log is made before configure() so the first sync's notifications are counted.
    NotificationLog notes(kSyncNotifications);
    configure();

    // 103 and 105 ended in 2023 and 108 is not a record, so none of them is stored, while the
    // draft 106 is. The eight EVENTS_ADDED below are 101 once, 102 twice, 104 once, 106 twice and
    // 107 twice.
    EXPECT_EQ(storedIds("DB_Events", "eventId"),
              (std::set<std::string>{"101", "102", "104", "106", "107"}));
    EXPECT_EQ(storedIds("DB_EventType", "eventTypeId"), (std::set<std::string>{kFAD, kFSC, kRES}));
    EXPECT_EQ(storedIds("DB_EventLeaders", "userId"), (std::set<std::string>{"37", "52"}));
    EXPECT_EQ(storedIds("DB_News", "newsId"), (std::set<std::string>{"n1", "n2"}));
    EXPECT_EQ(storedIds("DB_Constants", "constantId"),
              (std::set<std::string>{"FAD_WEBSITE", "EVENT_RES_LAST_MINUTE", "ALL_PROFESSIONS"}));

    // Events inside both windows are reported, stored and announced twice.
    EXPECT_EQ(notes.count("EVENT_EVENTS_ADDED"), 1 + 2 + 1 + 2 + 2);
    // Three constants, because the scalar BROKEN is skipped. Types and leaders count one per
    // record.
    EXPECT_EQ(notes.count("EVENT_CONSTANTS_ADDED"), 3);
    EXPECT_EQ(notes.count("EVENT_EVENTTYPE_ADDED"), 3);
    EXPECT_EQ(notes.count("EVENT_EVENTLEADERS_ADDED"), 2);
    // Only two, because n3 has no stamp and the news query never returns it.
    EXPECT_EQ(notes.count("EVENT_NEWS_ADDED"), 2);
    for (const auto& p : notes.posted()) {
        EXPECT_FALSE(p.onMainThread) << p.name;
        EXPECT_EQ(p.userInfo, Json::object()) << p.name;
        EXPECT_EQ(p.name.find("UPDATED"), std::string::npos) << "nothing changed yet";
    }
    // A scalar under a record key is skipped with a log line.
    EXPECT_TRUE(log_.contains("\"BROKEN\" is not a record object"));

    // The stamps are the newest seen.
    EXPECT_EQ(MyUpdateManager::instance().getLastUpdate_News(), "2024-05-10 09:00:00");
    // All posts share the same post_modified, so that value is the newest.
    EXPECT_EQ(MyUpdateManager::instance().getLastUpdate_Events(), "2024-05-01 10:00:00");

    // The services read what was stored.
    auto events = MyApp::dataManager()->eventsManager();
    std::set<std::string> available;
    for (const auto& e : events->getAllEventsAvailable())
        available.insert(e.details.eventId);
    // The draft 106 is stored but is not among the available events.
    EXPECT_EQ(available, (std::set<std::string>{"101", "102", "104", "107"}));
    EXPECT_EQ(MyApp::getFADWebSite(), "https://fad.example.org");
}

// Right after the first sync the store is not calm. It becomes calm once the fake clock has moved
// 3001 ms, and nothing else changes between the two checks.
TEST_F(SynchronisationTest, StoreIsCalmOnlyAfterTheFirstSynchronisationHasQuietened) {
    configure();
    auto& clock = *platform::current().fakeClock();
    EXPECT_FALSE(MyApp::dbManager()->isCalm());
    clock.advance(std::chrono::milliseconds(3001));
    EXPECT_TRUE(MyApp::dbManager()->isCalm());
}

TEST_F(SynchronisationTest, ChangesArriveAsUpdatedAndMoveTheStampsForward) {
    configure();
    // The log starts after configure(), so only changes made from here on are counted.
    NotificationLog notes(kSyncNotifications);

    backend_->set("prod/Constants/FAD_WEBSITE/details/value", "https://fad2.example.org");
    // update merges fields into post 101. Its newer post_modified is what moves the events stamp
    // forward below.
    backend_->update("prod/wp/posts/post/101", Json{{"post_modified", "2024-05-14 18:30:00"},
                                                    {"post_title", "Corso aggiornato"}});
    backend_->set("prod/News/n1/details/timestamp_update", "2024-05-15 09:30:00");
    // A field that leader 52 did not have before still arrives as an update of an existing record.
    backend_->set("prod/EventLeader/52/details/phone", "+39 02 1234");
    // Even a meaningless stamp value counts as a change of the type record.
    backend_->set("prod/EventType/" + std::string(kRES) + "/details/timestamp_update", "x");
    settle();

    EXPECT_EQ(notes.count("EVENT_CONSTANTS_UPDATED"), 1);
    EXPECT_EQ(notes.count("EVENT_EVENTS_UPDATED"), 1); // 101 lies in the end window only
    EXPECT_EQ(notes.count("EVENT_NEWS_UPDATED"), 1);
    EXPECT_EQ(notes.count("EVENT_EVENTLEADERS_UPDATED"), 1);
    EXPECT_EQ(notes.count("EVENT_EVENTTYPE_UPDATED"), 1);
    EXPECT_EQ(notes.count("EVENT_EVENTS_ADDED"), 0);
    for (const auto& p : notes.posted()) {
        EXPECT_FALSE(p.onMainThread);
        EXPECT_EQ(p.userInfo, Json::object());
    }
    // The record was saved before it was announced.
    EXPECT_EQ(MyApp::getFADWebSite(), "https://fad2.example.org");
    EXPECT_EQ(MyApp::dataManager()->eventsManager()->getEvent("101")->details.title,
              "Corso aggiornato");
    EXPECT_EQ(MyUpdateManager::instance().getLastUpdate_Events(), "2024-05-14 18:30:00");
    // The news stamp follows n1's new stamp of 15 May.
    EXPECT_EQ(MyUpdateManager::instance().getLastUpdate_News(), "2024-05-15 09:30:00");

    // A change to an event in both windows is reported twice.
    notes.clear();
    // 102 lies in both windows, so its single change is reported twice.
    backend_->set("prod/wp/posts/post/102/post_title", "Due volte");
    settle();
    EXPECT_EQ(notes.count("EVENT_EVENTS_UPDATED"), 2);

    // A new child arrives as added; a removed child stays in the store.
    notes.clear();
    // 109 starts in September and has an end date, so it lies in both windows and makes two adds.
    // 104 is removed from the cloud, but nothing removes it from the store.
    backend_->set("prod/wp/posts/post/109", post(109, kRES, "20240901", "20240902"));
    backend_->remove("prod/wp/posts/post/104");
    settle();
    EXPECT_EQ(notes.count("EVENT_EVENTS_ADDED"), 2);
    EXPECT_TRUE(MyApp::dataManager()->eventsManager()->getEvent("109"));
    EXPECT_TRUE(MyApp::dataManager()->eventsManager()->getEvent("104"));
}

TEST_F(SynchronisationTest, ReportsOfOneRecordAreStoredInTheOrderTheyArrive) {
    configure();
    NotificationLog notes(kSyncNotifications);
    // Thirty writes to one field in a row. Each one is announced, and the final title proves the
    // last report was stored last.
    for (int i = 1; i <= 30; ++i)
        backend_->set("prod/wp/posts/post/101/post_title", "Titolo " + std::to_string(i));
    settle();
    EXPECT_EQ(notes.count("EVENT_EVENTS_UPDATED"), 30);
    EXPECT_EQ(MyApp::dataManager()->eventsManager()->getEvent("101")->details.title, "Titolo 30");
}

// The date windows are fixed when the listeners attach on 15 May. Moving the clock to 17 May
// afterwards does not shift them.
TEST_F(SynchronisationTest, EventWindowsStayFixedAtTheDayOfAttaching) {
    configure();
    NotificationLog notes(kSyncNotifications);
    // Two days later the windows still start on 15 May: an event of 16 May is still reported.
    platform::current().fakeClock()->set(testing_support::romeTime("2024-05-17 09:00:00"));
    backend_->set("prod/wp/posts/post/120", post(120, kRES, "20240516", "20240516"));
    // One that ended on 14 May is not.
    backend_->set("prod/wp/posts/post/121", post(121, kRES, "20240514", "20240514"));
    settle();
    // Both adds come from 120, which both windows find. 121 adds nothing.
    EXPECT_EQ(notes.count("EVENT_EVENTS_ADDED"), 2);
    EXPECT_TRUE(MyApp::dataManager()->eventsManager()->getEvent("120"));
    EXPECT_FALSE(MyApp::dataManager()->eventsManager()->getEvent("121"));
}

TEST_F(SynchronisationTest, NewsQueryStartsAtTheStoredStamp) {
    // With a stored stamp of 5 May, the news query starts there. n1 (3 May) is left out, n2 (10
    // May) is included, and n3 has no stamp.
    platform::current().settings->setString("KEY_LAST_UPDATE_NEWS", "2024-05-05 00:00:00");
    configure();
    EXPECT_EQ(storedIds("DB_News", "newsId"), (std::set<std::string>{"n2"}));
    // Stamps written while running count at the next launch only: the window stays.
    backend_->set(
        "prod/News/n4",
        Json{{"details", {{"newsId", "n4"}, {"timestamp_update", "2024-05-04 00:00:00"}}}});
    // n4's stamp of 4 May is before the window's start, so it is not stored, even though n2 moved
    // the stored stamp to 10 May.
    settle();
    EXPECT_EQ(storedIds("DB_News", "newsId"), (std::set<std::string>{"n2"}));
}

// News media ids follow news_<newsId>_image_<sequence>, whatever the file_type, so the PDF m2
// becomes news_n1_image_2. New entries start with both flags invalid.
TEST_F(SynchronisationTest, NewsMediaBecomeMediaEntries) {
    configure();
    auto media = MyApp::dbManager()->mediaDBManager();
    auto file = media->getMediaById("news_n1_image_1");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->media_type, "IMAGE");
    EXPECT_EQ(file->data_url, "http://pictures.invalid/n1.jpg");
    EXPECT_EQ(file->thumbnail_url, "http://pictures.invalid/n1-t.png");
    EXPECT_EQ(file->data_size, "31 KB");
    EXPECT_EQ(file->data_status, "DATA_NOT_VALID");
    EXPECT_EQ(file->thumbnail_data_status, "DATA_NOT_VALID");
    EXPECT_TRUE(media->getMediaById("news_n1_image_2"));
    EXPECT_FALSE(media->getMediaById("news_n1_image_thumb_1")) << "thumbnails are not recorded";

    // Mark both valid, then change only the thumbnail address.
    MyMedia valid = *file;
    valid.data = std::make_shared<const MyMedia::Bytes>(MyMedia::Bytes{1, 2, 3});
    valid.thumbnail_data = std::make_shared<const MyMedia::Bytes>(MyMedia::Bytes{4});
    valid.setDataValid();
    valid.setThumbnailValid();
    media->insertUpdateMedia(valid);
    backend_->set("prod/News/n1/medias/m1/thumbnail_url", "http://pictures.invalid/n1-t2.png");
    settle();
    auto after = media->getMediaById("news_n1_image_1");
    EXPECT_TRUE(after->isDataValid());
    // A changed thumbnail address clears only the thumbnail flag, and the data flag stays valid.
    EXPECT_FALSE(after->isThumbnailValid());
    EXPECT_EQ(after->thumbnail_url, "http://pictures.invalid/n1-t2.png");
}

// Event pictures become one entry per size, event_<id>_image_<size>, whose data and thumbnail
// addresses are the same.
TEST_F(SynchronisationTest, EventPicturesBecomeMediaEntriesAndAChangedAddressInvalidatesThem) {
    configure();
    auto media = MyApp::dbManager()->mediaDBManager();
    for (const char* size : {"medium", "medium_large", "large"}) {
        auto entry = media->getMediaById(std::string("event_101_image_") + size);
        ASSERT_TRUE(entry) << size;
        EXPECT_EQ(entry->media_type, "IMAGE");
        EXPECT_EQ(entry->data_url, entry->thumbnail_url);
        EXPECT_EQ(entry->data_status, "DATA_NOT_VALID");
        EXPECT_EQ(entry->thumbnail_data_status, "DATA_NOT_VALID");
    }
    // Downloaded bytes of two sizes.
    for (const char* id : {"event_101_image_medium", "event_101_image_medium_large"}) {
        // Both flags are marked valid, so the test can show which of them a later address change
        // clears.
        auto entry = *media->getMediaById(id);
        entry.data = std::make_shared<const MyMedia::Bytes>(MyMedia::Bytes{9});
        entry.setDataValid();
        entry.setThumbnailValid();
        media->insertUpdateMedia(entry);
    }
    // The cloud changes the medium-large address only, and the title.
    backend_->update(
        "prod/wp/posts/post/101",
        Json{{"image/medium_large", "http://pictures.invalid/101-new.jpg"}, {"post_title", "x"}});
    settle();
    // Only the medium_large entry loses its data flag. Its old bytes and thumbnail flag stay, and
    // the medium entry is untouched.
    auto changed = media->getMediaById("event_101_image_medium_large");
    EXPECT_FALSE(changed->isDataValid());
    EXPECT_EQ(changed->data_url, "http://pictures.invalid/101-new.jpg");
    ASSERT_TRUE(changed->data);
    EXPECT_EQ(*changed->data, MyMedia::Bytes{9}) << "bytes stay until downloaded again";
    EXPECT_EQ(changed->thumbnail_data_status, "DATA_VALID")
        << "an event picture's thumbnail flag stays";
    EXPECT_TRUE(media->getMediaById("event_101_image_medium")->isDataValid());

    // "img_evento" puts one address into all three sizes.
    backend_->set("prod/wp/posts/post/101/fields/img_evento", "http://pictures.invalid/one.jpg");
    settle();
    // img_evento overrides every size, so even the medium entry, valid until now, loses its data
    // flag.
    for (const char* size : {"medium", "medium_large", "large"}) {
        auto entry = media->getMediaById(std::string("event_101_image_") + size);
        EXPECT_EQ(entry->data_url, "http://pictures.invalid/one.jpg");
        EXPECT_FALSE(entry->isDataValid());
    }
}

// The store file is capped at its current page count, and each post is padded with 20000
// characters, so the first sync cannot fit its rows. Records must still be served from memory and
// saved once room returns.
TEST_F(SynchronisationTest, AFirstSynchronisationIntoAFullStoreKeepsEveryRecordAndSavesThemLater) {
    auto core = MyApp::coreDataManager();
    auto coordinator = core->persistentStoreCoordinator();
    const auto file = core->storeFile();
    // Counts rows straight from the file, bypassing the in-memory store, and gives -1 when
    // counting fails.
    auto inFile = [&](const char* entity) {
        return store::PersistentStoreCoordinator::countRowsInFile(file, entity).value_or(-1);
    };
    // A failing ASSERT inside the lambda only returns from the lambda, and the test still records
    // the failure.
    auto pragma = [&](const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(coordinator->connection(), sql.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    };
    // Not a page more than the empty store has.
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(coordinator->connection(), "PRAGMA page_count", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const auto pages = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    // Capping at the page count read just now leaves no page for new rows.
    pragma("PRAGMA max_page_count = " + std::to_string(pages));
    // Courses too long for the free room of those pages.
    for (const char* id : {"101", "102", "103", "104", "105", "106", "107"})
        backend_->set(std::string("prod/wp/posts/post/") + id + "/post_content",
                      std::string(20000, 'c'));

    configure();
    // Every record is at hand from memory; the store was tried once, not at every record.
    EXPECT_EQ(storedIds("DB_Events", "eventId"),
              (std::set<std::string>{"101", "102", "104", "106", "107"}));
    // Three pictures for each of five events plus n1's two medias make 17.
    EXPECT_EQ(storedIds("DB_Media", "mediaId").size(), 5u * 3 + 2);
    EXPECT_EQ(inFile("DB_Events"), 0);
    EXPECT_TRUE(core->saveFailure());
    // At most two failed saves shows the store was not written at every record.
    EXPECT_LE(core->failedSaveCount(), 2u);

    // Room again: the next try saves everything.
    pragma("PRAGMA max_page_count = 1000000");
    // Moving the manual loop by the first retry delay runs the retry, which succeeds now that the
    // cap is lifted.
    loop().advance(MyCoreDataManager::kFirstSaveRetry);
    settle();
    EXPECT_FALSE(core->saveFailure());
    EXPECT_FALSE(core->hasUnsavedChanges());
    EXPECT_EQ(inFile("DB_Events"), 5);
    EXPECT_EQ(inFile("DB_Media"), 5 * 3 + 2);
    EXPECT_EQ(inFile("DB_Constants"), 3);
    EXPECT_EQ(inFile("DB_News"), 2);
}

TEST_F(SynchronisationTest, RegistryAttachesEachListenerOnce) {
    configure();
    auto network = MyApp::networkManager();
    // Each network manager tracks two listeners.
    EXPECT_EQ(network->constantsNetworkManager()->handlerCount(), 2u);
    // The end-date pair finds the start-date pair's records and is not recorded.
    EXPECT_EQ(network->eventsNetworkManager()->handlerCount(), 2u);
    EXPECT_EQ(network->newsNetworkManager()->handlerCount(), 2u);

    // The log starts here, so only what the second initialize posts is counted.
    NotificationLog notes(kSyncNotifications);
    network->constantsNetworkManager()->initialize();
    network->eventsNetworkManager()->initialize();
    network->newsNetworkManager()->initialize();
    settle();
    EXPECT_TRUE(notes.posted().empty()) << "a second initialize attaches nothing";
    EXPECT_EQ(network->eventsNetworkManager()->handlerCount(), 2u);
}

// Works on a standalone manager and list, away from MyApp.
TEST_F(SynchronisationTest, RegistryOperations) {
    MyNetworkManager network;
    MyNetworkDataHandlerList list;
    // An empty list finds nothing for any path.
    EXPECT_EQ(network.getHandlerFromList(list, "anything", "HANDLER_TYPE_ADDED"), nullptr);

    auto db = platform::rtdb::Database::instance();
    auto constants = db->reference("prod/Constants");
    int heard = 0;
    auto h1 = constants.observe(platform::rtdb::EventType::ChildAdded,
                                [&](const platform::rtdb::DataSnapshot&) { ++heard; });
    auto h2 = constants.observe(platform::rtdb::EventType::ChildAdded,
                                [&](const platform::rtdb::DataSnapshot&) { ++heard; });
    // A second add for the same path and type returns the existing entry and keeps h1. h2 stays
    // attached but is not tracked.
    auto first = network.addHandlerToList(list, h1, constants, "HANDLER_TYPE_ADDED");
    auto again = network.addHandlerToList(list, h2, constants, "HANDLER_TYPE_ADDED");
    EXPECT_EQ(first, again);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(first->handler, h1);
    EXPECT_EQ(first->absolutePath, constants.toString());
    // A different path gets its own entry even when the handler is the same.
    auto other =
        network.addHandlerToList(list, h2, db->reference("prod/News"), "HANDLER_TYPE_ADDED");
    EXPECT_NE(other, first);
    // Lookup matches the type as well as the path.
    EXPECT_EQ(network.getHandlerFromList(list, constants.toString(), "HANDLER_TYPE_UPDATE"),
              nullptr);

    settle();
    EXPECT_EQ(heard, 8); // both listeners heard the three records and the scalar
    // Removing by path drops the Constants entry and detaches its tracked h1, leaving the News
    // entry. The untracked h2 keeps listening, so it alone hears the new child below.
    network.removeHandlerFromList(list, constants.toString());
    EXPECT_EQ(list.size(), 1u);
    heard = 0;
    backend_->set("prod/Constants/NEW", constant("NEW", "v"));
    settle();
    EXPECT_EQ(heard, 1) << "the untracked listener stays attached";
    // Empties the list. h2 was never tracked, so it is removed by hand.
    network.removeAllHandlers(list);
    EXPECT_TRUE(list.empty());
    constants.removeObserver(h2);
}

TEST_F(SynchronisationTest, CancelledListenerIsOnlyLogged) {
    configure();
    NotificationLog notes(kSyncNotifications);
    // After a cancel, the only trace is the log line below. Later changes on that path are no
    // longer delivered.
    backend_->cancel("prod/Constants", {platform::rtdb::ErrorCode::PermissionDenied, "denied"});
    settle();
    EXPECT_TRUE(log_.contains("MyConstantsNetworkManager:synchConstants with error: "));
    backend_->set("prod/Constants/FAD_WEBSITE/details/value", "https://later.example.org");
    settle();
    EXPECT_EQ(notes.count("EVENT_CONSTANTS_UPDATED"), 0);
    EXPECT_EQ(MyApp::getFADWebSite(), "https://fad.example.org") << "the store keeps what it has";
}

TEST_F(SynchronisationTest, OneShotReads) {
    configure();
    NotificationLog notes(kSyncNotifications);
    auto constants = MyApp::networkManager()->constantsNetworkManager();
    // A full read after the first sync posts one ADDED notification for the whole read, not one
    // for each of the three constants.
    constants->getAllConstants();
    settle();
    EXPECT_EQ(notes.count("EVENT_CONSTANTS_ADDED"), 1);

    std::optional<MyConstant> found;
    std::optional<platform::GenericError> error;
    // For an existing id the callback gets the constant and no error.
    constants->checkConstant(
        "FAD_WEBSITE", [&](std::optional<MyConstant> c, std::optional<platform::GenericError> e) {
            found = std::move(c);
            error = e;
        });
    settle();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->details.value, "https://fad.example.org");
    EXPECT_FALSE(error);

    bool called = false;
    // For a missing id the callback still runs, with no constant and an error whose code is 0.
    constants->checkConstant(
        "MISSING", [&](std::optional<MyConstant> c, std::optional<platform::GenericError> e) {
            called = true;
            EXPECT_FALSE(c);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 0);
        });
    settle();
    EXPECT_TRUE(called);

    // getAllNews stores without moving the news stamp.
    platform::current().settings->setString("KEY_LAST_UPDATE_NEWS", "2024-01-01 00:00:00");
    // The live listener picks up this change and moves the stored stamp to 12 May. The getAllNews
    // read below leaves the stamp as it is.
    backend_->set("prod/News/n2/details/timestamp_update", "2024-05-12 00:00:00");
    settle();
    MyApp::networkManager()->newsNetworkManager()->getAllNews();
    settle();
    EXPECT_EQ(MyUpdateManager::instance().getLastUpdate_News(), "2024-05-12 00:00:00")
        << "only the live listener moved it";
}

} // namespace
} // namespace sync_test
