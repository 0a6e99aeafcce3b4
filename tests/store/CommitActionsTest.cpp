// What waits for rows to reach the store file (MyCoreDataManager::whenCommitted): at once on a
// store that took everything, at the commit of an open group, after the save that finds room
// again on a full store, never after the store is rebuilt.

#include "StoreFixture.h"
#include "store/DB_Events.h"
#include "store/PersistentStoreCoordinator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CommitActions : public StoreFixture {
protected:
    static std::shared_ptr<DB_Events> newEvent(MyCoreDataManager& core, const std::string& id) {
        auto row = std::dynamic_pointer_cast<DB_Events>(core.createEntity("DB_Events"));
        row->setEventId(id);
        return row;
    }
    static long long rowsInFile(const fs::path& file) {
        return store::PersistentStoreCoordinator::countRowsInFile(file, "DB_Events").value_or(-1);
    }
    // Appends `name` to what ran, when it runs.
    std::function<void()> note(const std::string& name) {
        return [this, name] { ran_.push_back(name); };
    }
    // No page more than the file has now: rows that need a page more cannot be written.
    void fillStore() {
        sqlite3* connection = core()->persistentStoreCoordinator()->connection();
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(connection, "PRAGMA page_count", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const auto pages = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        setMaxPages(pages);
    }
    void setMaxPages(long long pages) {
        sqlite3* connection = core()->persistentStoreCoordinator()->connection();
        const std::string sql = "PRAGMA max_page_count = " + std::to_string(pages);
        ASSERT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // A row too large for the free room of a full store.
    void bigEvent(const std::string& id) {
        newEvent(*core(), id)->setLocation(std::string(20000, 'x'));
    }

    std::vector<std::string> ran_;
};

TEST_F(CommitActions, RunAtOnceOnACommittedStoreAndAtTheCommitOfAnOpenGroup) {
    auto c = core();
    db();
    newEvent(*c, "first");
    c->saveForced();
    c->whenCommitted(c->storeGeneration(), note("nothing pending"));
    EXPECT_EQ(ran_, (std::vector<std::string>{"nothing pending"}));

    ran_.clear();
    {
        MyCoreDataManager::SaveGroup run;
        {
            MyCoreDataManager::SaveGroup record;
            newEvent(*c, "second");
            c->saveWithCompletion([] {});
        }
        // Saved into the run's transaction, not yet in the file.
        c->whenCommitted(c->storeGeneration(), note("after the run"));
        EXPECT_TRUE(ran_.empty());
        EXPECT_EQ(rowsInFile(c->storeFile()), 1);
    }
    EXPECT_EQ(ran_, (std::vector<std::string>{"after the run"}));
    EXPECT_EQ(rowsInFile(c->storeFile()), 2);
}

TEST_F(CommitActions, WaitWhileTheStoreIsFullAndRunInOrderWithTheSaveThatFindsRoom) {
    auto c = core();
    db();
    newEvent(*c, "first");
    c->saveForced();
    fillStore();
    {
        MyCoreDataManager::SaveGroup run;
        MyCoreDataManager::SaveGroup record;
        bigEvent("big-1");
        c->saveWithCompletion([] {});
    }
    ASSERT_TRUE(c->saveFailure());
    c->whenCommitted(c->storeGeneration(), note("one"));
    bigEvent("big-2");
    c->saveWithCompletion([] {});
    c->whenCommitted(c->storeGeneration(), note("two"));
    // A forced save still finds no room.
    c->saveForced();
    EXPECT_TRUE(c->hasUnsavedChanges());
    EXPECT_TRUE(ran_.empty());

    setMaxPages(1000000);
    c->saveForced();
    EXPECT_FALSE(c->hasUnsavedChanges());
    EXPECT_EQ(rowsInFile(c->storeFile()), 3);
    EXPECT_EQ(ran_, (std::vector<std::string>{"one", "two"}));
    c->saveForced();
    EXPECT_EQ(ran_.size(), 2u) << "each runs once";
}

TEST_F(CommitActions, ARetryThatFindsRoomRunsThem) {
    auto c = core();
    db();
    newEvent(*c, "first");
    c->saveForced();
    fillStore();
    bigEvent("big");
    c->saveWithCompletion([] {});
    ASSERT_TRUE(c->saveFailure());
    c->whenCommitted(c->storeGeneration(), note("stamp"));

    setMaxPages(1000000);
    auto pool =
        std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background);
    platform::current().manualLoop()->advance(MyCoreDataManager::kFirstSaveRetry);
    pool->waitIdle();
    EXPECT_FALSE(c->saveFailure());
    EXPECT_EQ(ran_, (std::vector<std::string>{"stamp"}));
}

TEST_F(CommitActions, ARebuiltStoreForgetsWhatWaitedForTheLostRows) {
    auto c = core();
    db();
    for (int i = 0; i < 400; ++i)
        newEvent(*c, "event-" + std::to_string(i))->setLocation(std::string(200, 'r'));
    c->saveForced();
    fillStore();
    bigEvent("lost");
    c->saveWithCompletion([] {});
    ASSERT_TRUE(c->hasUnsavedChanges());
    const auto oldStore = c->storeGeneration();
    c->whenCommitted(oldStore, note("for the lost row"));

    // The file is damaged meanwhile: the next read finds it and the store is rebuilt empty.
    damageStoreFile();
    EXPECT_FALSE(c->fetchEntitiesOfType("DB_Events", store::Predicate::equal("eventId", "x")));
    ASSERT_TRUE(log_.contains("damaged store"));

    // Asked late, for a row stored in the old store.
    c->whenCommitted(oldStore, note("late, for the old store"));
    newEvent(*c, "after");
    c->whenCommitted(c->storeGeneration(), note("for the new row"));
    c->saveForced();
    EXPECT_EQ(rowsInFile(c->storeFile()), 1);
    EXPECT_EQ(ran_, (std::vector<std::string>{"for the new row"}));
}

} // namespace
