// A quit while the store cannot take the synchronised rows loses none of them: the update stamps
// and the archive's year flags, which tell the next start what it need not ask again, move only
// with rows that reached the store file, and the app tries one last save as it quits.

#include "SyncFixture.h"
#include "services/MyAppDelegate.h"
#include "services/MyDataManager.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventsManager.h"
#include "store/MyCoreDataManager.h"
#include "store/PersistentStoreCoordinator.h"
#include "sync/MyNetworkManager.h"
#include "sync/MyUpdateManager.h"

#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>

namespace sync_test {
namespace {

class QuitWhileSavesFail : public SyncFixture {
protected:
    const std::set<std::string> kCurrentEvents = {"101", "102", "104", "106", "107"};
    const std::set<std::string> kStampedNews = {"n1", "n2"};

    static std::set<std::string> storedIds(const char* entity, const char* key) {
        std::set<std::string> ids;
        auto rows = MyApp::coreDataManager()->fetchAllEntitiesOfType(entity);
        if (!rows) return ids;
        for (const auto& row : *rows) {
            auto value = row->value(key);
            if (auto text = std::get_if<std::string>(&value)) ids.insert(*text);
        }
        return ids;
    }
    long long inFile(const char* entity) {
        return store::PersistentStoreCoordinator::countRowsInFile(
                   MyApp::coreDataManager()->storeFile(), entity)
            .value_or(-1);
    }
    void setMaxPages(const std::string& pages) {
        sqlite3* connection = MyApp::coreDataManager()->persistentStoreCoordinator()->connection();
        const std::string sql = "PRAGMA max_page_count = " + pages;
        ASSERT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Not a page more than the store file has now.
    void fillStore() {
        sqlite3* connection = MyApp::coreDataManager()->persistentStoreCoordinator()->connection();
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(connection, "PRAGMA page_count", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const auto pages = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        setMaxPages(std::to_string(pages));
    }
    void roomAgain() { setMaxPages("1000000"); }
    // Records too long for the free room of a full store.
    void makeRecordsLong(std::initializer_list<const char*> events) {
        for (const char* id : events)
            backend_->set(std::string("prod/wp/posts/post/") + id + "/post_content",
                          std::string(20000, 'c'));
        for (const char* id : {"n1", "n2"})
            backend_->set(std::string("prod/News/") + id + "/details/content",
                          std::string(20000, 'n'));
    }
    // The app quits as main() ends it, and starts again on the same data folder and settings:
    // its store file is opened afresh, with no page limit.
    void quitAndStartAgain() {
        settle();
        MyAppDelegate::instance()->applicationWillTerminate();
        MyApp::networkManager()->removeAllHandlers();
        settle();
        MyApp::resetForTests();
    }
    std::optional<std::string> eventsStamp() {
        return MyUpdateManager::instance().getLastUpdate_Events();
    }
    std::optional<std::string> newsStamp() {
        return MyUpdateManager::instance().getLastUpdate_News();
    }
    std::set<std::string> askYear(int year) {
        auto ids = std::make_shared<std::set<std::string>>();
        MyApp::dataManager()->eventsManager()->getAllEventsByYear(
            year, [ids](std::optional<std::vector<MyEvent>> events, auto) {
                if (events)
                    for (const auto& e : *events)
                        ids->insert(e.details.eventId);
            });
        settle();
        return *ids;
    }
};

TEST_F(QuitWhileSavesFail, AQuitDuringAFirstSynchronisationIntoAFullStoreLosesNoRecord) {
    MyApp::coreDataManager()->persistentStoreCoordinator();
    fillStore();
    makeRecordsLong({"101", "102", "103", "104", "105", "106", "107"});
    configure();
    auto core = MyApp::coreDataManager();
    ASSERT_TRUE(core->saveFailure());
    EXPECT_EQ(storedIds("DB_Events", "eventId"), kCurrentEvents) << "at hand from memory";
    EXPECT_EQ(inFile("DB_Events"), 0);
    EXPECT_EQ(inFile("DB_News"), 0);
    // No stamp runs ahead of the rows it stands for.
    EXPECT_FALSE(eventsStamp());
    EXPECT_FALSE(newsStamp());

    // Quit before any retry: the last save finds the store still full.
    quitAndStartAgain();
    EXPECT_FALSE(eventsStamp());
    EXPECT_FALSE(newsStamp());

    // The next start has room: the cloud gives everything again.
    configure();
    EXPECT_FALSE(MyApp::coreDataManager()->saveFailure());
    EXPECT_EQ(storedIds("DB_Events", "eventId"), kCurrentEvents);
    EXPECT_EQ(storedIds("DB_News", "newsId"), kStampedNews);
    EXPECT_EQ(inFile("DB_Events"), 5);
    EXPECT_EQ(inFile("DB_News"), 2);
    EXPECT_EQ(eventsStamp(), "2024-05-01 10:00:00");
    EXPECT_EQ(newsStamp(), "2024-05-10 09:00:00");
}

TEST_F(QuitWhileSavesFail, TheLastSaveAtAQuitWritesWhatWaitedAndMovesTheStamps) {
    MyApp::coreDataManager()->persistentStoreCoordinator();
    fillStore();
    makeRecordsLong({"101", "102", "103", "104", "105", "106", "107"});
    configure();
    ASSERT_TRUE(MyApp::coreDataManager()->saveFailure());
    // Room comes back, and the user quits before the retry.
    roomAgain();
    MyAppDelegate::instance()->applicationWillTerminate();
    EXPECT_FALSE(MyApp::coreDataManager()->hasUnsavedChanges());
    EXPECT_EQ(inFile("DB_Events"), 5);
    EXPECT_EQ(inFile("DB_News"), 2);
    EXPECT_EQ(inFile("DB_Media"), 5 * 3 + 2);
    EXPECT_EQ(eventsStamp(), "2024-05-01 10:00:00");
    EXPECT_EQ(newsStamp(), "2024-05-10 09:00:00");
}

TEST_F(QuitWhileSavesFail, AnArchiveYearReadIntoAFullStoreIsReadAgainAfterAQuit) {
    configure();
    ASSERT_FALSE(MyApp::coreDataManager()->saveFailure());
    fillStore();
    makeRecordsLong({"103", "105"});
    EXPECT_EQ(askYear(2023), (std::set<std::string>{"103", "105"})) << "answered from memory";
    ASSERT_TRUE(MyApp::coreDataManager()->saveFailure());
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));

    quitAndStartAgain();
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));
    configure();
    EXPECT_EQ(askYear(2023), (std::set<std::string>{"103", "105"}));
    EXPECT_TRUE(MyEventConstantsManager::isDownloadedByYear(2023));
    EXPECT_EQ(inFile("DB_Events"), 7);
}

TEST_F(QuitWhileSavesFail, AYearFlagWaitsForTheRetryThatWritesItsRows) {
    configure();
    fillStore();
    makeRecordsLong({"103", "105"});
    askYear(2023);
    ASSERT_TRUE(MyApp::coreDataManager()->saveFailure());
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));

    roomAgain();
    loop().advance(MyCoreDataManager::kFirstSaveRetry);
    settle();
    EXPECT_FALSE(MyApp::coreDataManager()->saveFailure());
    EXPECT_TRUE(MyEventConstantsManager::isDownloadedByYear(2023));
    EXPECT_EQ(inFile("DB_Events"), 7);
}

} // namespace
} // namespace sync_test
