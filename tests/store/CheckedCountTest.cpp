// The store file's rows counted only once the whole file has been checked: damage that a count
// alone does not read (a table counted from its index) is told as damage, not as a count.

#include "store/PersistentStoreCoordinator.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using store::PersistentStoreCoordinator;

class CheckedCountTest : public ::testing::Test {
protected:
    static constexpr int kRows = 300;
    testing_support::TempDir dir;
    std::filesystem::path file = dir.path() / "store.sqlite";

    // A table with a unique key, large enough that its rows span several pages under one root,
    // and a small second table. Answers the page size and the table's root page.
    std::pair<std::int64_t, std::int64_t> makeStore() {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const std::string body(1000, 'x');
        std::string sql = "CREATE TABLE \"DB_Events\" (eventId TEXT UNIQUE, body TEXT);"
                          "CREATE TABLE \"DB_News\" (newsId TEXT UNIQUE);"
                          "INSERT INTO \"DB_News\" VALUES ('n1'), ('n2');"
                          "BEGIN;";
        for (int i = 0; i < kRows; ++i)
            sql +=
                "INSERT INTO \"DB_Events\" VALUES ('" + std::to_string(i) + "', '" + body + "');";
        sql += "COMMIT;";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        std::int64_t pageSize = 0, root = 0;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) pageSize = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'DB_Events'", -1,
                           &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) root = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return {pageSize, root};
    }

    void overwrite(std::int64_t offset, std::size_t length) {
        std::mt19937 random{7};
        std::string junk(length, '\0');
        for (auto& c : junk)
            c = char(random() & 0xff);
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(offset);
        out.write(junk.data(), std::streamsize(junk.size()));
    }

    std::optional<std::vector<std::int64_t>> checkedCounts(store::StoreError* error) {
        return PersistentStoreCoordinator::countRowsInCheckedFile(file, {"DB_Events", "DB_News"},
                                                                  error);
    }
};

TEST_F(CheckedCountTest, AWholeFileIsCountedTableByTable) {
    makeStore();
    store::StoreError error;
    EXPECT_EQ(checkedCounts(&error), (std::vector<std::int64_t>{kRows, 2})) << error.message;
}

TEST_F(CheckedCountTest, ADamagedTableIsToldAsDamageEvenWhenItsIndexStillCountsIt) {
    const auto [pageSize, root] = makeStore();
    ASSERT_GT(root, 1);
    overwrite((root - 1) * pageSize, std::size_t(pageSize));
    // The fault the check is for: the count alone is answered from the intact index.
    ASSERT_EQ(PersistentStoreCoordinator::countRowsInFile(file, "DB_Events"), kRows);

    store::StoreError error;
    EXPECT_FALSE(checkedCounts(&error));
    EXPECT_EQ(PersistentStoreCoordinator::faultOf(error),
              PersistentStoreCoordinator::Fault::Corrupt)
        << error.message;
    EXPECT_NE(error.message.find("malformed"), std::string::npos) << error.message;
}

TEST_F(CheckedCountTest, WhatCannotBeReadIsToldWithItsFault) {
    using Fault = PersistentStoreCoordinator::Fault;
    const struct {
        const char* name;
        bool make;
        std::int64_t at; // where a page of random bytes goes; -1: nowhere
        Fault fault;
    } cases[] = {
        {"no database at all", true, 0, Fault::Corrupt},
        {"the middle", true, 8 * 4096 + 100, Fault::Corrupt},
        {"a missing file", false, -1, Fault::ReadOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (c.make) makeStore();
        if (c.at >= 0) overwrite(c.at, 4096);
        store::StoreError error;
        EXPECT_FALSE(checkedCounts(&error));
        EXPECT_EQ(PersistentStoreCoordinator::faultOf(error), c.fault) << error.message;
        EXPECT_FALSE(error.message.empty());
    }
}

} // namespace
