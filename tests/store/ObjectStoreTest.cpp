/*
 * Exercises the object store behind MyCoreDataManager from the outside. Each test takes a manager
 * from the fixture through core(), creates, changes and deletes DB_Events and DB_Media rows in its
 * context, and saves them. It then checks two things: what the manager's fetches return, and what
 * a separate SQLite connection (rawQuery) finds committed in the file. Nested SaveGroups let inner
 * record saves run at their group's end while only the outermost group commits. Several tests
 * break a save on purpose through the manager's own connection: commit hooks, page limits, raw
 * ROLLBACK, query_only, or an overwritten file. The remaining tests cover schema upgrades of older
 * files, StoreLock between readers and writers, and WAL checkpoints beside writes, using the
 * fixture's clock, log, main loop and background pool.
 */
#include "StoreFixture.h"
#include "store/DB_Events.h"
#include "store/DB_Media.h"
#include "store/StoreLock.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <thread>

using store::Comparison;
using store::Predicate;
using store::Rows;
namespace fs = std::filesystem;

namespace {

// Gives the eventIds of the rows, with "<nil>" for a row without one, sorted so that tests compare
// sets rather than fetch order. An empty optional (a failed fetch) yields an empty list, the same
// as a fetch that matched nothing.
std::vector<std::string> eventIds(const std::optional<Rows>& rows) {
    std::vector<std::string> ids;
    if (!rows) return ids;
    for (const auto& r : *rows)
        ids.push_back(std::dynamic_pointer_cast<DB_Events>(r)->eventId().value_or("<nil>"));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Creates a DB_Events row in the manager's context with only its eventId set. The row stays
// unsaved until a save reaches the store.
std::shared_ptr<DB_Events> newEvent(MyCoreDataManager& core, const std::string& id) {
    auto row = std::dynamic_pointer_cast<DB_Events>(core.createEntity("DB_Events"));
    row->setEventId(id);
    return row;
}

// Runs one SQL statement on the file with a connection of its own; returns the first column of
// every row as text.
std::vector<std::string> rawQuery(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    // A fresh connection for every call sees only what has been committed to the file and its log,
    // never the manager's open transaction. This is what lets the tests tell "saved in the
    // context" apart from "committed".
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto* text = sqlite3_column_text(st, 0);
            // A NULL column comes back as "<nil>", so absent values stay visible in a comparison.
            out.push_back(text ? reinterpret_cast<const char*>(text) : "<nil>");
        }
    } else {
        // A statement that does not prepare gives a single "error: ..." entry instead of throwing,
        // so a failing expectation prints SQLite's message.
        out.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    // Finalizing a null statement is a no-op in SQLite, so this also holds when preparing failed.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

} // namespace

class ObjectStore : public StoreFixture {};

// initialize() and db() alone must not touch the disk. The first fetch creates the file, and that
// file must be in WAL journal mode at user_version 2. The file name for "prod" carries no prefix,
// while "test" gets "test_" in front.
TEST_F(ObjectStore, FileIsCreatedAtTheFirstStoreOperationNotAtInitialize) {
    auto c = core();
    c->initialize();
    db();
    EXPECT_FALSE(fs::exists(storeFile()));
    EXPECT_TRUE(c->fetchAllEntitiesOfType("DB_Events").has_value());
    EXPECT_TRUE(fs::exists(storeFile()));
    EXPECT_EQ(rawQuery(storeFile(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(rawQuery(storeFile(), "PRAGMA user_version"), std::vector<std::string>{"2"});
    EXPECT_EQ(MyCoreDataManager::storeFileName("prod"), "MyDataBase.sqlite");
    EXPECT_EQ(MyCoreDataManager::storeFileName("test"), "test_MyDataBase.sqlite");
}

TEST_F(ObjectStore, FetchesSeeRowsCreatedChangedAndDeletedBeforeTheSave) {
    auto c = core();
    auto byId = [&](const std::string& id) {
        return c->fetchEntitiesOfType("DB_Events", Predicate::equal("eventId", id));
    };
    // An unsaved row is found by a predicate fetch, and the result is the very same object that
    // createEntity returned.
    auto a = newEvent(*c, "a");
    auto rows = byId("a");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front(), a) << "the unsaved row itself is found";
    // A fetch that matches nothing returns an empty list. Only an error returns an empty optional.
    auto none = byId("zzz");
    ASSERT_TRUE(none.has_value()) << "no match is an empty list, not a failure";
    EXPECT_TRUE(none->empty());

    // After this save, "a" is stored and "b" exists only in the context. Retitling the stored "a"
    // must make the title query find it through the context, even though the file still holds its
    // old title.
    c->saveForced();
    newEvent(*c, "b");
    // A saved row changed in the context is found by its new value only.
    auto saved = std::dynamic_pointer_cast<DB_Events>(byId("a")->front());
    saved->setTitle("changed");
    EXPECT_EQ(eventIds(c->fetchEntitiesOfType("DB_Events", Predicate::equal("title", "changed"))),
              std::vector<std::string>{"a"});
    EXPECT_EQ(std::dynamic_pointer_cast<DB_Events>(byId("a")->front())->title(), "changed");
    EXPECT_EQ(eventIds(c->fetchAllEntitiesOfType("DB_Events")),
              (std::vector<std::string>{"a", "b"}));
    // The deletion hides "a" from fetches at once, before any save.
    c->deleteEntity(saved);
    EXPECT_EQ(eventIds(c->fetchAllEntitiesOfType("DB_Events")), std::vector<std::string>{"b"});

    c->saveForced();
    // Clearing the manager makes core() build a new one, so the last fetch reads only what the
    // file holds.
    MyApp::setCoreDataManager(nullptr); // a new manager reads the file afresh
    EXPECT_EQ(eventIds(core()->fetchAllEntitiesOfType("DB_Events")), std::vector<std::string>{"b"});
}

// An unknown entity type, an unknown attribute and a value of the wrong type for a column each
// give a null result. Each also leaves its fetch error in the log.
TEST_F(ObjectStore, UnknownEntityOrAttributeGivesNullAndIsLogged) {
    auto c = core();
    EXPECT_FALSE(c->fetchEntitiesOfType("DB_Nothing", std::nullopt).has_value());
    EXPECT_FALSE(c->fetchAllEntitiesOfType("DB_Nothing").has_value());
    EXPECT_EQ(c->createEntity("DB_Nothing"), nullptr);
    EXPECT_TRUE(log_.contains("Fetch error - fetchAllEntitiesOfType: "));
    EXPECT_FALSE(c->fetchEntitiesOfType("DB_Events", Predicate::equal("nothing", "x")).has_value());
    // A value of the wrong type is refused, not compared.
    EXPECT_FALSE(
        c->fetchEntitiesOfType("DB_Events", Predicate::equal("start_date", "2024")).has_value());
    EXPECT_TRUE(log_.contains("Fetch error - fetchEntitiesOfType: "));
}

// The same predicate must select the same rows whether they are still in the context or have
// been saved (SQL) — including rows without an end date.
TEST_F(ObjectStore, PredicatesAgreeOnUnsavedAndSavedRows) {
    auto c = core();
    // Turns a "YYYY-MM-DD" date into midnight of that day through the support helper romeTime.
    auto day = [](const char* t) {
        return testing_support::romeTime(std::string(t) + " 00:00:00");
    };
    struct Row {
        const char* id;
        const char* start;
        const char* end;
    };
    // Sets up four rows: "past" ends 05-10, "running" spans 05-10 to 05-20, and "open-old" (from
    // 05-01) and "open-new" (from 05-16) have no end date.
    for (Row r :
         {Row{"past", "2024-05-01", "2024-05-10"}, Row{"running", "2024-05-10", "2024-05-20"},
          Row{"open-old", "2024-05-01", nullptr}, Row{"open-new", "2024-05-16", nullptr}}) {
        auto row = newEvent(*c, r.id);
        row->setStart_date(day(r.start));
        if (r.end) row->setEnd_date(day(r.end));
    }
    // "Today" is 05-15. For "start or end from today", "running" qualifies by its end (05-20) and
    // "open-new" by its start (05-16). "open-old" does not qualify, because its absent end never
    // satisfies >=.
    auto today = store::dateValue(day("2024-05-15"));
    auto ge = [](const char* a, store::Value v) {
        return Predicate::compare(a, Comparison::GreaterOrEqual, std::move(v));
    };
    struct Case {
        const char* name;
        Predicate predicate;
        std::vector<std::string> ids;
    };
    // More traces: NotEqual against 05-10 keeps "running" and both open rows, since absent counts
    // as different, and drops only "past". eventId > "p" keeps "past" (longer than "p" with the
    // same start) and "running". contains "n" misses only "past".
    std::vector<Case> cases = {
        {"start or end from today",
         ge("start_date", today) || ge("end_date", today),
         {"open-new", "running"}},
        {"start and end from today", ge("start_date", today) && ge("end_date", today), {}},
        {"end absent", Predicate::equal("end_date", store::Value()), {"open-new", "open-old"}},
        {"end present",
         Predicate::compare("end_date", Comparison::NotEqual, store::Value()),
         {"past", "running"}},
        {"end differs (absent differs too)",
         Predicate::compare("end_date", Comparison::NotEqual, store::dateValue(day("2024-05-10"))),
         {"open-new", "open-old", "running"}},
        {"order against absent never holds",
         Predicate::compare("end_date", Comparison::Less, store::Value()),
         {}},
        {"text order",
         Predicate::compare("eventId", Comparison::Greater, "p"),
         {"past", "running"}},
        {"text holds a part", Predicate::contains("eventId", "-new"), {"open-new"}},
        {"a part anywhere",
         Predicate::contains("eventId", "n"),
         {"open-new", "open-old", "running"}},
        {"case kept", Predicate::contains("eventId", "N"), {}},
        {"an empty part is in nothing", Predicate::contains("eventId", ""), {}},
        {"an absent text holds nothing", Predicate::contains("title", "a"), {}},
        {"a part with the available rows",
         (ge("start_date", today) || ge("end_date", today)) && Predicate::contains("eventId", "o"),
         {"open-new"}},
    };
    // The first pass evaluates the predicates against unsaved rows in memory. After the save, the
    // second pass evaluates them through SQL on stored rows. Both passes must give the same ids.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& k : cases)
            EXPECT_EQ(eventIds(c->fetchEntitiesOfType("DB_Events", k.predicate)), k.ids)
                << k.name << (pass ? " (saved)" : " (unsaved)");
        c->saveForced();
    }
}

TEST_F(ObjectStore, IdsAreBoundNeverSpliced) {
    auto c = core();
    // Holds quotes and SQL keywords, so the stored rows stay correct only if ids travel as bound
    // values and never become part of the statement text.
    const std::string hostile = "1' OR '1'='1";
    // Five ids go in. One contains an embedded NUL byte, built with an explicit length of 3 so the
    // string is not cut at the NUL.
    for (std::string id : {hostile, std::string("1"), std::string("x\"); DROP TABLE DB_Events; --"),
                           std::string("%@"), std::string("a\0b", 3)})
        newEvent(*c, id);
    c->saveForced();
    // Each id must match exactly one row. For example, "1" must not also match the quoted id that
    // begins with 1.
    for (std::string id : {hostile, std::string("1"), std::string("%@"), std::string("a\0b", 3)}) {
        auto rows = c->fetchEntitiesOfType("DB_Events", Predicate::equal("eventId", id));
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 1u) << id;
        EXPECT_EQ(std::dynamic_pointer_cast<DB_Events>(rows->front())->eventId(), id);
    }
    // Five rows remain after the save. The id that carries a DROP statement was stored as plain
    // text, and the table still exists.
    EXPECT_EQ(c->fetchAllEntitiesOfType("DB_Events")->size(), 5u);
}

TEST_F(ObjectStore, TwoRowsCreatedForOneKeyAreSavedAsOneRow) {
    // What a failed lookup inside an upsert does: it creates a second row for a stored key.
    auto c = core();
    // The first row sets title and location and is saved. The second row for key "7" sets only its
    // title.
    auto first = newEvent(*c, "7");
    first->setTitle("first");
    first->setLocation("Roma");
    c->saveForced();
    auto second = newEvent(*c, "7");
    second->setTitle("second");
    c->saveForced();
    auto rows = c->fetchEntitiesOfType("DB_Events", Predicate::equal("eventId", "7"));
    // The save merges both rows into one stored row per key. The later row wins on title, and the
    // location it left unset survives.
    ASSERT_EQ(rows->size(), 1u);
    auto row = std::dynamic_pointer_cast<DB_Events>(rows->front());
    EXPECT_EQ(row->title(), "second");
    EXPECT_EQ(row->location(), "Roma") << "columns the second row did not set are kept";
}

TEST_F(ObjectStore, FailedSaveKeepsChangesForTheNextSaveAndStillStamps) {
    auto c = core();
    auto dbm = db();
    newEvent(*c, "a");
    newEvent(*c, "b");
    // With "a" and "b" committed, renaming "b" to "a" makes the next transaction break the
    // one-row-per-key rule.
    c->saveForced();
    auto b = std::dynamic_pointer_cast<DB_Events>(
        c->fetchEntitiesOfType("DB_Events", Predicate::equal("eventId", "b"))->front());
    b->setEventId("a"); // collides with a's key: the transaction fails
    auto fresh = newEvent(*c, "c");
    clock().advance(std::chrono::seconds(10));
    bool called = false;
    // The completion runs only on success, so it must not have been called.
    c->saveWithCompletion([&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(log_.contains("Save error: "));
    // The context still shows the rename and the new "c". The file, read on its own connection,
    // still has only "a" and "b".
    EXPECT_EQ(eventIds(c->fetchAllEntitiesOfType("DB_Events")),
              (std::vector<std::string>{"a", "a", "c"}))
        << "changes stay visible in the context";
    EXPECT_EQ(rawQuery(storeFile(), "SELECT eventId FROM DB_Events ORDER BY eventId"),
              (std::vector<std::string>{"a", "b"}))
        << "nothing of the failed transaction reached the file";
    // The stamp was taken anyway: the facade is not calm within 3000 ms of it.
    clock().advance(std::chrono::milliseconds(3000));
    // The save stamped the clock after it had been advanced 10 s. Another 3000 ms is still within
    // the calm window, so isCalm() stays false.
    EXPECT_FALSE(dbm->isCalm());

    // Once the collision is resolved, the pending rename and "c" commit together in the next save.
    b->setEventId("b2");
    c->saveForced();
    EXPECT_EQ(rawQuery(storeFile(), "SELECT eventId FROM DB_Events ORDER BY eventId"),
              (std::vector<std::string>{"a", "b2", "c"}));
}

TEST_F(ObjectStore, SaveGroupsSaveAtTheirEndAndCommitOnceAtTheOutermost) {
    auto c = core();
    auto dbm = db();
    const std::string ids = "SELECT eventId FROM DB_Events ORDER BY eventId";
    std::shared_ptr<DB_Events> b;
    {
        MyCoreDataManager::SaveGroup run;
        {
            MyCoreDataManager::SaveGroup record;
            newEvent(*c, "a");
            // Inside a record group, saveWithCompletion waits for the group's end, so the context
            // still has changes here. A fetch already shows "a" anyway.
            c->saveWithCompletion([] {});
            EXPECT_TRUE(c->managedObjectContext()->hasChanges()) << "saved at the group's end";
            EXPECT_EQ(eventIds(c->fetchAllEntitiesOfType("DB_Events")),
                      (std::vector<std::string>{"a"}));
        }
        // The record group has ended and its save ran, so the context is clean. The file is still
        // empty because only the outer run commits.
        EXPECT_FALSE(c->managedObjectContext()->hasChanges());
        EXPECT_EQ(eventIds(c->fetchAllEntitiesOfType("DB_Events")),
                  (std::vector<std::string>{"a"}));
        EXPECT_TRUE(rawQuery(storeFile(), ids).empty()) << "not committed before the run ends";
        {
            MyCoreDataManager::SaveGroup record;
            b = newEvent(*c, "b");
            c->saveWithCompletion([] {});
        }
        {
            // A failing record is rolled back alone and keeps its changes for the next save.
            MyCoreDataManager::SaveGroup record;
            // Renaming "b" to "a" makes this record's save fail. Only this record is rolled back;
            // "a" and "b" from the earlier records stay in the run's transaction.
            b->setEventId("a");
            c->saveWithCompletion([] {});
        }
        EXPECT_TRUE(log_.contains("Save error: "));
        {
            MyCoreDataManager::SaveGroup record;
            // This record comes after the failed one. Its row "c" waits, unsaved, together with
            // the failed record's changes.
            newEvent(*c, "c");
            c->saveWithCompletion([] {});
        }
    }
    // The outer group commits "a" and "b". The failed rename and "c" are still pending in the
    // context.
    EXPECT_EQ(rawQuery(storeFile(), ids), (std::vector<std::string>{"a", "b"}))
        << "the failed record's rows stay unsaved; the one after it waits with them";
    // Fixing the key lets a forced save commit both pending changes at once, giving a, b2, c.
    b->setEventId("b2");
    c->saveForced();
    EXPECT_EQ(rawQuery(storeFile(), ids), (std::vector<std::string>{"a", "b2", "c"}));
    // The stamp was taken by each save in the groups.
    EXPECT_FALSE(dbm->isCalm());
}

TEST_F(ObjectStore, FailedCommitOfARunGivesItsRowsBackForTheNextSave) {
    auto c = core();
    db();
    // Stores "kept" and "gone" so that the run can change one row, delete the other and add a
    // third.
    newEvent(*c, "kept");
    newEvent(*c, "gone");
    c->saveForced();
    auto stored = [&](const std::string& id) {
        return std::dynamic_pointer_cast<DB_Events>(
            c->fetchEntitiesOfType("DB_Events", Predicate::equal("eventId", id))->front());
    };
    // A commit hook that answers non-zero turns the commit into a rollback.
    sqlite3* connection = c->persistentStoreCoordinator()->connection();
    // Every commit now turns into a rollback, so all three records succeed on their own and only
    // the outer group's commit fails.
    sqlite3_commit_hook(
        connection, [](void*) { return 1; }, nullptr);
    {
        MyCoreDataManager::SaveGroup run;
        {
            MyCoreDataManager::SaveGroup record;
            newEvent(*c, "new")->setLocation("Roma");
            c->saveWithCompletion([] {});
        }
        {
            MyCoreDataManager::SaveGroup record;
            stored("kept")->setTitle("changed");
            c->saveWithCompletion([] {});
        }
        {
            MyCoreDataManager::SaveGroup record;
            c->deleteEntity(stored("gone"));
            c->saveWithCompletion([] {});
        }
        // Each record's save has run, so the context is clean before the run commits.
        EXPECT_FALSE(c->managedObjectContext()->hasChanges());
    }
    EXPECT_TRUE(log_.contains("Save error: "));
    const std::string ids = "SELECT eventId FROM DB_Events ORDER BY eventId";
    // The rollback leaves the file as it was: "new" is not there and "gone" is not deleted.
    EXPECT_EQ(rawQuery(storeFile(), ids), (std::vector<std::string>{"gone", "kept"}));
    // The rolled-back run's rows, changes and deletion are put back into the context as unsaved
    // work, so fetches show "kept" and "new" but not "gone".
    EXPECT_TRUE(c->managedObjectContext()->hasChanges()) << "the run waits for the next save";
    EXPECT_EQ(eventIds(c->fetchAllEntitiesOfType("DB_Events")),
              (std::vector<std::string>{"kept", "new"}));

    // Without the hook, the forced save writes everything the run held: the insert with its
    // location, the new title and the deletion.
    sqlite3_commit_hook(connection, nullptr, nullptr);
    c->saveForced();
    EXPECT_FALSE(c->managedObjectContext()->hasChanges());
    EXPECT_EQ(rawQuery(storeFile(), ids), (std::vector<std::string>{"kept", "new"}));
    EXPECT_EQ(rawQuery(storeFile(), "SELECT title FROM DB_Events WHERE eventId = 'kept'"),
              (std::vector<std::string>{"changed"}));
    EXPECT_EQ(rawQuery(storeFile(), "SELECT location FROM DB_Events WHERE eventId = 'new'"),
              (std::vector<std::string>{"Roma"}));
}

TEST_F(ObjectStore, SortedLimitedAndEdgeFetchesIncludeUnsavedRows) {
    auto c = core();
    // Creates a DB_Media row with an id and a width, leaving it unsaved until the next save.
    auto media = [&](const std::string& id, std::int64_t width) {
        auto row = std::dynamic_pointer_cast<DB_Media>(c->createEntity("DB_Media"));
        row->setMediaId(id);
        row->setThumbnail_width(width);
        return row;
    };
    // Widths 10, 30 and 20 are saved. A limit of 2 sorted by width descending gives m2 (30) and m3
    // (20).
    media("m1", 10);
    media("m2", 30);
    media("m3", 20);
    c->saveForced();
    auto ids = [](const std::optional<Rows>& rows) {
        std::vector<std::string> out;
        for (const auto& r : *rows)
            out.push_back(*std::dynamic_pointer_cast<DB_Media>(r)->mediaId());
        return out;
    };
    EXPECT_EQ(ids(c->fetchEntitiesOfType("DB_Media", std::nullopt, 2, "thumbnail_width", false)),
              (std::vector<std::string>{"m2", "m3"}));
    // The unsaved m4 (40) must take part in the sort and the limit, pushing m3 out: m4, m2.
    media("m4", 40);
    EXPECT_EQ(ids(c->fetchEntitiesOfType("DB_Media", std::nullopt, 2, "thumbnail_width", false)),
              (std::vector<std::string>{"m4", "m2"}));
    EXPECT_EQ(ids(c->fetchEntitiesOfType("DB_Media", std::nullopt, 1)).size(), 1u);
    // The maximum is the unsaved m4. The minimum among widths above 15 is m3 (20), ahead of m2
    // (30) and m4 (40).
    auto max = std::dynamic_pointer_cast<DB_Media>(
        c->fetchMaxValueOfType("DB_Media", "thumbnail_width", std::nullopt));
    auto min = std::dynamic_pointer_cast<DB_Media>(c->fetchMinValueOfType(
        "DB_Media", "thumbnail_width",
        Predicate::compare("thumbnail_width", Comparison::Greater, std::int64_t{15})));
    EXPECT_EQ(max->mediaId(), "m4");
    EXPECT_EQ(min->mediaId(), "m3");
    // When the predicate matches nothing, the max fetch gives nullptr and logs "(null)" as its
    // error.
    EXPECT_EQ(
        c->fetchMaxValueOfType("DB_Media", "thumbnail_width", Predicate::equal("mediaId", "none")),
        nullptr);
    EXPECT_TRUE(log_.contains("Fetch error - fetchMaxValueOfType: (null)"));
    // Sorting by an unknown attribute fails the whole fetch instead of returning rows in an
    // unspecified order.
    EXPECT_FALSE(c->fetchEntitiesOfType("DB_Media", std::nullopt, 1, "nothing", true).has_value());
}

TEST_F(ObjectStore, BytesRoundTripWithEmptyBufferKeptPresent) {
    auto c = core();
    auto row = std::dynamic_pointer_cast<DB_Media>(c->createEntity("DB_Media"));
    row->setMediaId("m");
    // An empty buffer must come back as present and empty, not absent. The thumbnail holds both
    // extreme byte values.
    row->setData(store::Bytes{});
    row->setThumbnail_data(store::Bytes{0, 1, 2, 255});
    c->saveForced();
    // A new manager reads the row back from the file, so the round trip goes through the stored
    // columns.
    MyApp::setCoreDataManager(nullptr);
    auto back =
        std::dynamic_pointer_cast<DB_Media>(core()->fetchAllEntitiesOfType("DB_Media")->front());
    ASSERT_TRUE(back->data().has_value());
    EXPECT_TRUE(back->data()->empty());
    EXPECT_EQ(back->thumbnail_data(), (store::Bytes{0, 1, 2, 255}));
    // The caption was never set, so it reads back as absent.
    EXPECT_FALSE(back->caption().has_value());
}

TEST_F(ObjectStore, SaveInternalSavesOnTheMainQueue) {
    auto c = core();
    newEvent(*c, "a");
    // saveInternal only queues the save on the main loop, so the file has no rows until the
    // pending work runs.
    c->saveInternal({});
    EXPECT_EQ(rawQuery(storeFile(), "SELECT count(*) FROM DB_Events"),
              std::vector<std::string>{"0"});
    platform_.get().manualLoop()->runPending();
    EXPECT_EQ(rawQuery(storeFile(), "SELECT count(*) FROM DB_Events"),
              std::vector<std::string>{"1"});
}

TEST_F(ObjectStore, OlderSchemaFileIsUpgradedInPlace) {
    // A file as an older build wrote it: DB_Events without end_date and json_images, no
    // DB_Media table, no indexes, two rows for one id, user_version 0.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &raw), SQLITE_OK);
        const char* sql =
            "CREATE TABLE DB_Events (eventId TEXT, title TEXT, location TEXT, professions TEXT,"
            " specializations TEXT, eventLeaderId TEXT, eventTypeId TEXT, json_details TEXT,"
            " json_fields TEXT, start_date INTEGER);"
            "INSERT INTO DB_Events (eventId, title, start_date) VALUES ('1', 'kept', 1000);"
            "INSERT INTO DB_Events (eventId, title, start_date) VALUES ('1', 'duplicate', 2000);"
            "INSERT INTO DB_Events (eventId, title, start_date) VALUES ('2', 'other', 3000);"
            "CREATE TABLE DB_Constants (constantId TEXT, json_details TEXT);"
            "INSERT INTO DB_Constants VALUES ('FAD_WEBSITE', '{}');";
        // The older file is written with a raw connection before any manager opens it.
        ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    // Opening the file upgrades it. Of the two rows for id "1", the first one written ("kept",
    // start 1000) survives, and the new columns read as absent.
    auto c = core();
    auto rows = c->fetchAllEntitiesOfType("DB_Events");
    ASSERT_TRUE(rows);
    EXPECT_EQ(eventIds(rows), (std::vector<std::string>{"1", "2"}));
    for (const auto& r : *rows) {
        auto e = std::dynamic_pointer_cast<DB_Events>(r);
        EXPECT_FALSE(e->end_date().has_value());
        EXPECT_FALSE(e->json_images().has_value());
        if (e->eventId() == "1") {
            EXPECT_EQ(e->title(), "kept");
        }
    }
    // DB_Constants rows outlive the upgrade, and DB_Media now exists empty.
    EXPECT_EQ(c->fetchAllEntitiesOfType("DB_Constants")->size(), 1u);
    EXPECT_TRUE(c->fetchAllEntitiesOfType("DB_Media")->empty());
    EXPECT_TRUE(log_.contains("upgraded from version 0 to 2"));
    EXPECT_EQ(rawQuery(storeFile(), "PRAGMA user_version"), std::vector<std::string>{"2"});
    // After the upgrade, the table has exactly the three indexes that a new file has.
    EXPECT_EQ(rawQuery(storeFile(), "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                    "tbl_name = 'DB_Events' ORDER BY name"),
              (std::vector<std::string>{"DB_Events_end_date", "DB_Events_eventId",
                                        "DB_Events_start_date_end_date"}))
        << "an older file gains the indexes it lacks";
    // The new columns take values.
    auto one = std::dynamic_pointer_cast<DB_Events>(
        c->fetchEntitiesOfType("DB_Events", Predicate::equal("eventId", "1"))->front());
    // The column the upgrade added accepts a value that is committed to the file.
    one->setJson_images("{}");
    c->saveForced();
    EXPECT_EQ(rawQuery(storeFile(), "SELECT json_images FROM DB_Events WHERE eventId = '1'"),
              std::vector<std::string>{"{}"});
}

// A file of the first version: its rows were written before the kinds had an index, and it has
// the start-date index the dates' index made redundant. Opening it indexes the kinds of the rows
// already there; writes keep the index in step from then on.
TEST_F(ObjectStore, AFirstVersionFileGainsTheKindsIndexForItsRowsAndLosesTheRedundantOne) {
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &raw), SQLITE_OK);
        const char* sql =
            "CREATE TABLE DB_Events (eventId TEXT, title TEXT, location TEXT, professions TEXT,"
            " specializations TEXT, eventLeaderId TEXT, eventTypeId TEXT, json_details TEXT,"
            " json_fields TEXT, json_images TEXT, start_date INTEGER, end_date INTEGER);"
            "CREATE UNIQUE INDEX DB_Events_eventId ON DB_Events (eventId);"
            "CREATE INDEX DB_Events_start_date ON DB_Events (start_date);"
            "CREATE INDEX DB_Events_end_date ON DB_Events (end_date);"
            "CREATE INDEX DB_Events_start_date_end_date ON DB_Events (start_date, end_date);"
            "INSERT INTO DB_Events (eventId, eventTypeId) VALUES ('1', 'fad');"
            "INSERT INTO DB_Events (eventId, eventTypeId) VALUES ('2', 'res,fad2');"
            "INSERT INTO DB_Events (eventId, eventTypeId) VALUES ('3', NULL);"
            "INSERT INTO DB_Events (eventId, eventTypeId) VALUES ('4', 'fsc');"
            "PRAGMA user_version = 1;";
        // Writes a version 1 file with four rows and the extra start_date index.
        ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    auto c = core();
    // pieceContains looks for the text inside one comma-separated piece of eventTypeId. So "fad"
    // matches row 1 ("fad") and row 2 (piece "fad2" of "res,fad2"). Row 3 (NULL) has no pieces.
    auto ofKind = [&](const std::string& kind) {
        return eventIds(
            c->fetchEntitiesOfType("DB_Events", Predicate::pieceContains("eventTypeId", kind)));
    };
    EXPECT_EQ(ofKind("fad"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(ofKind("res"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(ofKind("rss"), std::vector<std::string>{});
    EXPECT_TRUE(log_.contains("upgraded from version 1 to 2"));
    EXPECT_TRUE(log_.contains("dropped DB_Events_start_date"));
    EXPECT_EQ(rawQuery(storeFile(), "PRAGMA user_version"), std::vector<std::string>{"2"});
    EXPECT_EQ(rawQuery(storeFile(), "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                    "tbl_name = 'DB_Events' ORDER BY name"),
              (std::vector<std::string>{"DB_Events_end_date", "DB_Events_eventId",
                                        "DB_Events_start_date_end_date"}));
    // The pieces table holds one row per piece and owner: "res,fad2" gives res:2 and fad2:2, and
    // the NULL kind of row 3 gives none.
    EXPECT_EQ(rawQuery(storeFile(), "SELECT piece || ':' || owner FROM "
                                    "DB_Events_eventTypeId_pieces ORDER BY piece, owner"),
              (std::vector<std::string>{"fad:1", "fad2:2", "fsc:4", "res:2"}));

    // Kinds changed, a row deleted, a new one: the committed file's index follows.
    auto row = [&](const std::string& id) {
        return std::dynamic_pointer_cast<DB_Events>(
            c->fetchEntitiesOfType("DB_Events", Predicate::equal("eventId", id))->front());
    };
    // Row 1 becomes fsc, row 3 becomes fad, row 2 is deleted and row 5 arrives with "res,fad".
    // Unsaved, "fad" already finds 3 and 5 but no longer 1.
    row("1")->setEventTypeId("fsc");
    row("3")->setEventTypeId("fad");
    c->deleteEntity(row("2"));
    newEvent(*c, "5")->setEventTypeId("res,fad");
    EXPECT_EQ(ofKind("fad"), (std::vector<std::string>{"3", "5"})) << "unsaved rows";
    // After the save, the pieces table follows each change. Row 2's pieces are gone, row 1 moves
    // to fsc, and row 5 adds both res and fad.
    c->saveForced();
    EXPECT_EQ(ofKind("fad"), (std::vector<std::string>{"3", "5"}));
    EXPECT_EQ(ofKind("fsc"), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(ofKind("res"), (std::vector<std::string>{"5"}));
    EXPECT_EQ(rawQuery(storeFile(), "SELECT piece || ':' || owner FROM "
                                    "DB_Events_eventTypeId_pieces ORDER BY piece, owner"),
              (std::vector<std::string>{"fad:3", "fad:5", "fsc:1", "fsc:4", "res:5"}));
    // Opened again, nothing is rebuilt.
    auto upgrades = [&] {
        const auto lines = log_.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("upgraded") != std::string::npos;
        });
    };
    const auto before = upgrades();
    c->persistentStoreCoordinator()->removeStore();
    // The file is reopened on the same coordinator. The test expects a false result from
    // addSQLiteStore here.
    ASSERT_FALSE(c->persistentStoreCoordinator()->addSQLiteStore(storeFile()));
    EXPECT_EQ(upgrades(), before);
    EXPECT_EQ(ofKind("fsc"), (std::vector<std::string>{"1", "4"}));
}

TEST_F(ObjectStore, UnreadableFileIsMovedAsideAndAFreshStoreOpens) {
    {
        // Fills the store path with plain text, which SQLite cannot open as a database.
        std::ofstream out(storeFile(), std::ios::binary);
        out << "this is not a database, just some bytes that happen to sit here";
    }
    auto c = core();
    // Setup fails and is logged, yet the fetch succeeds on a new, empty store.
    auto rows = c->fetchAllEntitiesOfType("DB_Events");
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
    EXPECT_TRUE(log_.contains("Error setting up database: "));
    // The unreadable file is kept beside the store, with ".corrupt-" and the clock's milliseconds
    // appended, and its bytes are unchanged.
    fs::path aside = storeFile();
    aside += ".corrupt-" + std::to_string(platform::toMillis(clock().now()));
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(*platform::readFile(aside),
              "this is not a database, just some bytes that happen to sit here");
    // The fresh store accepts a save without any error.
    newEvent(*c, "a");
    c->saveForced();
    EXPECT_FALSE(log_.contains("Save error"));
    EXPECT_EQ(rawQuery(storeFile(), "SELECT eventId FROM DB_Events"),
              std::vector<std::string>{"a"});
}

TEST_F(ObjectStore, AFullStoreKeepsTheChangesTellsOnceAndTakesThemWhenThereIsRoom) {
    auto c = core();
    db();
    newEvent(*c, "first");
    c->saveForced();
    std::vector<platform::Json> told;
    // Records every save-failure notification, so the test can check that a full store is reported
    // only once.
    auto token = platform::current().notifications->addObserver(
        MyCoreDataManager::kSaveFailedNotification,
        [&](const platform::Json& info) { told.push_back(info); });
    sqlite3* connection = c->persistentStoreCoordinator()->connection();
    auto pragma = [&](const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    };
    // No page more than the file has now: the store is full.
    pragma("PRAGMA max_page_count = " + rawQuery(storeFile(), "PRAGMA page_count").front());
    // 20000 bytes of location make each new row span several pages, so every insert needs room the
    // file lacks.
    const std::string big(20000, 'x');
    // Three runs of four records add 12 rows. With "first" that makes 13 rows in the context,
    // while the file keeps only 1.
    for (int run = 0; run < 3; ++run) {
        MyCoreDataManager::SaveGroup group;
        for (int i = 0; i < 4; ++i) {
            MyCoreDataManager::SaveGroup record;
            newEvent(*c, "e" + std::to_string(run) + std::to_string(i))->setLocation(big);
            c->saveWithCompletion([] {});
        }
    }
    c->saveForced();
    EXPECT_TRUE(c->managedObjectContext()->hasChanges());
    EXPECT_EQ(eventIds(c->fetchAllEntitiesOfType("DB_Events")).size(), 13u);
    EXPECT_EQ(rawQuery(storeFile(), "SELECT COUNT(*) FROM DB_Events"),
              (std::vector<std::string>{"1"}));
    const auto lines = log_.lines();
    // Across all the failed records and runs, exactly one log line starts with "Save error: ". No
    // commit is tried on a transaction that is already gone.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Save error: ") == 0; }),
              1);
    EXPECT_FALSE(log_.contains("no transaction is active"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["kind"], "full");
    EXPECT_TRUE(c->saveFailure());

    // With room again, one forced save commits all 13 rows. It clears saveFailure, logs the
    // recovery and sends no second notification.
    pragma("PRAGMA max_page_count = 1000000");
    c->saveForced();
    EXPECT_FALSE(c->managedObjectContext()->hasChanges());
    EXPECT_FALSE(c->saveFailure());
    EXPECT_EQ(rawQuery(storeFile(), "SELECT COUNT(*) FROM DB_Events"),
              (std::vector<std::string>{"13"}));
    EXPECT_TRUE(log_.contains("saves reach the store again"));
    EXPECT_EQ(told.size(), 1u);
    platform::current().notifications->removeObserver(token);
}

TEST_F(ObjectStore, UnsavedRowsAreFoundByTheirKeyAsItIsNow) {
    auto c = core();
    db();
    auto byKey = [&](const std::string& id) {
        std::vector<std::string> locations;
        auto rows = c->fetchEntitiesOfType("DB_Events", Predicate::equal("eventId", id));
        for (const auto& r : *rows)
            locations.push_back(
                std::dynamic_pointer_cast<DB_Events>(r)->location().value_or("<nil>"));
        return locations;
    };
    // Two unsaved rows share key "a". "b" is renamed to "c" before any save, and "d" is created
    // and deleted.
    newEvent(*c, "a")->setLocation("first a");
    auto renamed = newEvent(*c, "b");
    renamed->setLocation("was b");
    renamed->setEventId("c");
    newEvent(*c, "a")->setLocation("second a");
    auto gone = newEvent(*c, "d");
    c->deleteEntity(gone);
    // "a" finds both rows in creation order. "b" finds nothing, because only the current key
    // counts. "c" finds the renamed row. "d" finds nothing, because it is deleted.
    const struct {
        const char* key;
        std::vector<std::string> found;
    } cases[] = {
        {"a", {"first a", "second a"}}, // in the order they were created
        {"b", {}},
        {"c", {"was b"}},
        {"d", {}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(byKey(k.key), k.found) << k.key;

    // Rows whose commit failed are unsaved again, and found again.
    sqlite3* connection = c->persistentStoreCoordinator()->connection();
    {
        MyCoreDataManager::SaveGroup run;
        {
            MyCoreDataManager::SaveGroup record;
            c->saveWithCompletion([] {});
        }
        // A raw ROLLBACK ends the run's transaction behind the manager's back, so the outer
        // group's commit cannot happen. The saved rows count as unsaved again.
        ASSERT_EQ(sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_TRUE(c->hasUnsavedChanges());
    EXPECT_EQ(byKey("c"), std::vector<std::string>{"was b"});
    EXPECT_EQ(byKey("b"), std::vector<std::string>{});
    // After the forced save, the two rows for "a" are stored as one row.
    c->saveForced();
    EXPECT_FALSE(c->hasUnsavedChanges());
    EXPECT_EQ(byKey("c"), std::vector<std::string>{"was b"});
    EXPECT_EQ(byKey("a").size(), 1u) << "one row a key in the file";
}

TEST_F(ObjectStore, AFullStoreIsTriedAgainOnABackOffAndTakesEveryChangeWhenThereIsRoom) {
    using namespace std::chrono_literals;
    auto c = core();
    db();
    newEvent(*c, "first");
    c->saveForced();
    // The test drives the main loop by hand and waits on the background pool, so retries scheduled
    // on the loop finish before each step goes on.
    auto& loop = *platform::current().manualLoop();
    auto pool =
        std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background);
    ASSERT_TRUE(pool);
    sqlite3* connection = c->persistentStoreCoordinator()->connection();
    auto pragma = [&](const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    };
    pragma("PRAGMA max_page_count = " + rawQuery(storeFile(), "PRAGMA page_count").front());

    // Ten minutes of records arriving every second, each run saved as a synchronisation saves.
    const int seconds = 600;
    const std::string big(20000, 'x');
    // One record a second for 600 s, each in its own run. Between records the loop moves 1 s and
    // the pool drains, so any retries that fall due run in order.
    for (int second = 0; second < seconds; ++second) {
        {
            MyCoreDataManager::SaveGroup run;
            MyCoreDataManager::SaveGroup record;
            newEvent(*c, "e" + std::to_string(second))->setLocation(big);
            c->saveWithCompletion([] {});
        }
        loop.advance(1s);
        pool->waitIdle();
    }
    // The store was tried when the first save failed (its write and its run's commit fail),
    // then on the back-off schedule, one save a try.
    std::size_t schedule = 2;
    auto delay = MyCoreDataManager::kFirstSaveRetry;
    for (auto at = delay; at <= std::chrono::seconds(seconds);
         delay = std::min(2 * delay, MyCoreDataManager::kLongestSaveRetry), at += delay)
        ++schedule;
    EXPECT_EQ(c->failedSaveCount(), schedule);
    EXPECT_TRUE(c->saveFailure());
    // The file keeps only "first", while the context holds all 601 rows.
    EXPECT_EQ(rawQuery(storeFile(), "SELECT COUNT(*) FROM DB_Events"),
              (std::vector<std::string>{"1"}));
    EXPECT_EQ(eventIds(c->fetchAllEntitiesOfType("DB_Events")).size(), 1u + seconds);

    // Room again: the next retry takes everything.
    pragma("PRAGMA max_page_count = 1000000");
    loop.advance(MyCoreDataManager::kLongestSaveRetry);
    pool->waitIdle();
    EXPECT_FALSE(c->saveFailure());
    EXPECT_FALSE(c->hasUnsavedChanges());
    EXPECT_EQ(rawQuery(storeFile(), "SELECT COUNT(*) FROM DB_Events"),
              (std::vector<std::string>{std::to_string(1 + seconds)}));
    // The successful retry does not add to the failure count.
    EXPECT_EQ(c->failedSaveCount(), schedule);
}

TEST_F(ObjectStore, ATransactionThatSQLiteEndedIsNeitherCommittedNorJoined) {
    auto c = core();
    db();
    newEvent(*c, "before");
    c->saveForced();
    sqlite3* connection = c->persistentStoreCoordinator()->connection();
    {
        MyCoreDataManager::SaveGroup run;
        {
            MyCoreDataManager::SaveGroup record;
            newEvent(*c, "lost");
            c->saveWithCompletion([] {});
        }
        // SQLite rolls a transaction back on its own after some failures; then a write fails
        // outside any transaction (a file that cannot be written).
        ASSERT_EQ(sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(connection, "PRAGMA query_only = 1", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        {
            MyCoreDataManager::SaveGroup record;
            newEvent(*c, "refused");
            c->saveWithCompletion([] {});
        }
    }
    // The manager must see that the transaction was rolled back, log that, and neither commit nor
    // join it. So neither "lost" nor "refused" reaches the file.
    EXPECT_FALSE(log_.contains("no transaction is active"));
    EXPECT_TRUE(log_.contains("the transaction was rolled back"));
    EXPECT_EQ(rawQuery(storeFile(), "SELECT eventId FROM DB_Events ORDER BY eventId"),
              (std::vector<std::string>{"before"}));
    EXPECT_TRUE(c->managedObjectContext()->hasChanges()) << "both rows wait for the next save";

    // Writes are allowed again, and one forced save stores both waiting rows.
    ASSERT_EQ(sqlite3_exec(connection, "PRAGMA query_only = 0", nullptr, nullptr, nullptr),
              SQLITE_OK);
    c->saveForced();
    EXPECT_FALSE(c->managedObjectContext()->hasChanges());
    EXPECT_EQ(rawQuery(storeFile(), "SELECT eventId FROM DB_Events ORDER BY eventId"),
              (std::vector<std::string>{"before", "lost", "refused"}));
}

TEST_F(ObjectStore, DamageFoundAfterOpeningMovesTheStoreAsideAndAsksForARefill) {
    auto c = core();
    db();
    // 400 rows with 200-byte locations spread the table over many pages.
    for (int i = 0; i < 400; ++i)
        newEvent(*c, "event-" + std::to_string(i))->setLocation(std::string(200, 'r'));
    c->saveForced();
    int refills = 0, forgotten = 0;
    c->setStoreReplacedHandler([&] { ++refills; });
    c->setStoreForgetter([&] { ++forgotten; });
    // The pages after the schema overwritten under the open connection.
    c->persistentStoreCoordinator()->removeStore();
    {
        // Keeps the first 4096 bytes (where the schema is) and the last 4096 bytes, and fills
        // everything between with one repeated byte.
        const auto size = fs::file_size(storeFile());
        std::fstream file(storeFile(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        std::string junk(size - 8192, '\x5a');
        file.write(junk.data(), std::streamsize(junk.size()));
    }
    // Opening succeeds, but the first read finds the damage. It fails and logs "damaged store".
    ASSERT_FALSE(c->persistentStoreCoordinator()->addSQLiteStore(storeFile()));
    EXPECT_FALSE(c->fetchEntitiesOfType("DB_Events", Predicate::equal("eventId", "event-7")));
    EXPECT_TRUE(log_.contains("damaged store"));
    // What is kept about the old store is forgotten at once; the refill is asked on the main
    // loop.
    EXPECT_EQ(forgotten, 1);
    EXPECT_EQ(refills, 0);
    platform::current().manualLoop()->runPending();
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(forgotten, 1);

    // The new store is empty and works.
    EXPECT_EQ(eventIds(c->fetchAllEntitiesOfType("DB_Events")).size(), 0u);
    newEvent(*c, "again");
    c->saveForced();
    EXPECT_EQ(rawQuery(storeFile(), "SELECT eventId FROM DB_Events"),
              (std::vector<std::string>{"again"}));
    // The damaged file was kept beside the new store under a ".corrupt-" name.
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(storeFile().parent_path()))
        keptAside =
            keptAside || entry.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_TRUE(keptAside);
}

TEST_F(ObjectStore, AWriterSeesWhenTheStoreIsWantedAndStillMovesOn) {
    db();
    EXPECT_FALSE(store::StoreLock::wanted());
    {
        // A list read under way.
        store::StoreLock::Reading reading;
        // A Reading guard alone is enough to make wanted() true.
        EXPECT_TRUE(store::StoreLock::wanted());
        // A writer's patience ends even when the reader does not.
        auto start = std::chrono::steady_clock::now();
        // giveWay returns after its 20 ms limit even though the reader is still there.
        store::StoreLock::giveWay(std::chrono::milliseconds(20));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(store::StoreLock::wanted());

    // A thread blocked on the lock is seen, and is let in once the holder goes.
    std::atomic<bool> entered{false};
    std::thread other;
    {
        store::StoreLock held;
        // The thread blocks on the held lock. The loop waits up to 10 s for wanted() to report it
        // and checks that it has not got in.
        other = std::thread([&] {
            store::StoreLock lock;
            entered = true;
        });
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!store::StoreLock::wanted() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_TRUE(store::StoreLock::wanted());
        EXPECT_FALSE(entered.load());
    }
    // The holder is gone. giveWay lets the waiting thread take the lock and leave, after which
    // nothing wants the store.
    store::StoreLock::giveWay(std::chrono::seconds(10));
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(store::StoreLock::wanted());
}

TEST_F(ObjectStore, CheckpointsRunBesideWritesAndReadsAndLoseNothing) {
    auto c = core();
    db();
    const auto coordinator = c->persistentStoreCoordinator();
    // 3500-byte rows fill about one 4096-byte page each. Over 300 runs of 20 rows, that is 6000
    // pages of data.
    const std::string text(3500, 'x'); // about a page per row: the log fills quickly
    constexpr int kRuns = 300, kPerRun = 20;

    // A second connection reads the file throughout: it sees whole runs, never fewer rows
    // than before, while checkpoints copy the log into the file beside the writer.
    std::atomic<bool> done{false};
    std::atomic<bool> consistent{true};
    // The reader counts rows on its own connection. A count below the last one, or one that is not
    // a multiple of 20, means it saw a part of a run or lost rows.
    std::thread reader([&] {
        std::int64_t last = 0;
        while (!done) {
            auto n = store::PersistentStoreCoordinator::countRowsInFile(storeFile(), "DB_Events");
            // A busy file gives no count, so the reader simply tries again.
            if (!n) continue; // busy for a moment
            if (*n < last || *n % kPerRun != 0) consistent = false;
            last = *n;
        }
    });
    for (int run = 0; run < kRuns; ++run) {
        // Between runs, as the synchronisation does: a log far behind is let catch up.
        if (auto checkpoints = coordinator->checkpointer())
            checkpoints->waitWhileBehind(std::chrono::seconds(5));
        MyCoreDataManager::SaveGroup group;
        for (int i = 0; i < kPerRun; ++i) {
            MyCoreDataManager::SaveGroup record;
            auto row = newEvent(*c, std::to_string(run * kPerRun + i));
            row->setJson_details(text);
            c->saveWithCompletion([] {});
        }
        // After runs 99, 199 and 299, the writer's own fetch must see 2000, 4000 and 6000 rows.
        if (run % 100 != 99) continue;
        // Reads on the writer's connection see every row written so far.
        auto rows = c->fetchAllEntitiesOfType("DB_Events");
        EXPECT_EQ(rows ? rows->size() : 0, std::size_t((run + 1) * kPerRun));
    }
    done = true;
    reader.join();
    EXPECT_TRUE(consistent.load());
    ASSERT_TRUE(coordinator->checkpointer());
    EXPECT_GT(coordinator->checkpointer()->count(), 0u);
    // The log was copied and started over instead of holding every page written: a few
    // checkpoints' worth at most.
    fs::path wal = storeFile();
    wal += "-wal";
    // The log stays under kBehindPages pages plus a quarter. The next check shows that the
    // 21,000,000 bytes of text written exceed that bound, so a log that was never restarted would
    // have failed it.
    EXPECT_LT(fs::file_size(wal),
              std::uintmax_t(store::PersistentStoreCoordinator::kBehindPages) * 4096 * 5 / 4);
    EXPECT_GT(std::uintmax_t(kRuns) * kPerRun * text.size(),
              std::uintmax_t(store::PersistentStoreCoordinator::kBehindPages) * 4096 * 5 / 4);
    // The checkpoints copied the pages into the main file, which holds more than half of
    // kCheckpointPages pages.
    EXPECT_GT(fs::file_size(storeFile()),
              std::uintmax_t(store::PersistentStoreCoordinator::kCheckpointPages) * 4096 / 2);
    EXPECT_EQ(store::PersistentStoreCoordinator::countRowsInFile(storeFile(), "DB_Events"),
              kRuns * kPerRun);

    // Closing stops the checkpoints first: the file moves away whole, and opens again.
    coordinator->removeStore();
    const fs::path moved = dir_.path() / "moved.sqlite";
    fs::rename(storeFile(), moved);
    EXPECT_FALSE(fs::exists(wal)) << "the last connection copied and removed the log";
    EXPECT_EQ(store::PersistentStoreCoordinator::countRowsInFile(moved, "DB_Events"),
              kRuns * kPerRun);
    EXPECT_EQ(rawQuery(moved, "SELECT json_details FROM DB_Events WHERE eventId = '5999'"),
              std::vector<std::string>{text});
    // No checkpoint problem was logged during the whole run.
    EXPECT_FALSE(log_.contains("checkpoint"));
}
