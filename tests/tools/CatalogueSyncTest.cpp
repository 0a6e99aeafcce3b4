// catalogue-sync run as a user runs it: its exit status, its message and its counts, against
// bad databases, a store that cannot be written, a store damaged between two runs or at a commit
// of the run, and a main loop held back while records arrive.

#include "../platform/rtdb/LoopbackServer.h"
#include "CatalogueSyncFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace catalogue_sync_test {

TEST_F(CatalogueSync, ACatalogueThatReadsIsCountedAsTheStoreFileHoldsIt) {
    ToolRun r = run("");
    ASSERT_EQ(r.status, 0) << r.err;
    auto counts = r.counts();
    ASSERT_EQ(counts.size(), 6u) << r.out;
    EXPECT_GT(counts["DB_Events"], 0);
    EXPECT_EQ(counts, fileCounts());
}

TEST_F(CatalogueSync, AnEmptyCatalogueIsCountedEmpty) {
    const auto tree = writeTree("empty.json", Json{{"prod", Json::object()}});
    ToolRun r = run(tree.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, long long> none{{"DB_Events", 0},       {"DB_EventType", 0},
                                                {"DB_EventLeaders", 0}, {"DB_News", 0},
                                                {"DB_Constants", 0},    {"DB_Media", 0}};
    EXPECT_EQ(r.counts(), none);
    EXPECT_EQ(fileCounts(), none);
}

TEST_F(CatalogueSync, ATreeFileThatCannotBeReadFailsWithTheReason) {
    fs::create_directories(dir.path() / "folder.json");
    std::ofstream(dir.path() / "bad.json") << "{bad json";
    std::ofstream(dir.path() / "scalar.json") << "42";
    const struct {
        std::string address;
        const char* says;
    } cases[] = {
        {(dir.path() / "absent.json").string(), "does not exist"},
        {(dir.path() / "folder.json").string(), "is a folder"},
        {(dir.path() / "bad.json").string(), "is not JSON"},
        {(dir.path() / "scalar.json").string(), "holds a number"},
        {"ftp://example.org/tree.json", "unsupported database address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ToolRun r = run(c.address);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("catalogue-sync: cannot read the database: "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CatalogueSync, ADatabaseThatRefusesStallsOrAnswersGarbageFailsWithTheReason) {
    const struct {
        int status;
        const char* body;
        bool quiet;
        const char* says;
    } cases[] = {
        {401, R"({"error": "Permission denied"})", false,
         "cannot read the database: permission denied: HTTP 401"},
        {403, "", false, "cannot read the database: permission denied: HTTP 403"},
        {404, "", false, "cannot read the database: not found: HTTP 404"},
        {500, "", false, "cannot read the database: network error: HTTP 500"},
        {200, "<html>garbage</html>", false, "cannot read the database: invalid data"},
        {0, "", true, "no first snapshot within 3 s from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        rtdb_test::LoopbackServer server;
        server.setTree(Json::parse(R"({"prod": {"EventType": {"1": {"id": "1"}}}})"));
        server.failWith(c.status, c.body);
        server.setQuiet(c.quiet);
        // Only the database that says nothing meets the short limit; one that answers is
        // given time to, however slowly a busy machine lets the answer through.
        ToolRun r =
            run(server.url(), {}, CATALOGUE_SYNC,
                c.quiet ? "--first-snapshot 3 --timeout 120" : "--first-snapshot 60 --timeout 120");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CatalogueSync, GarbageOnTheStreamsLeavesTheStoreHoldingExactlyTheTree) {
    rtdb_test::LoopbackServer server;
    server.setTree(coursesTree(40, "I"));
    ToolRun clean = run(server.url());
    ASSERT_EQ(clean.status, 0) << clean.err;
    const auto expected = fileCounts();
    ASSERT_EQ(expected.at("DB_Events"), 40);

    // A fresh store; every stream starts with events that cannot be read, some of which would
    // name a record through "." or ".." segments, before the location's own first "put".
    fs::remove_all(home);
    Json planted = coursesTree(1, "X")["prod"]["wp"]["posts"]["post"]["500000"];
    planted["ID"] = 777;
    server.sendFirst({
        rtdb_test::sseEvent("put", Json{{"path", "/../777"}, {"data", planted}}),
        rtdb_test::sseEvent("put", Json{{"path", "/./777"}, {"data", planted}}),
        rtdb_test::sseEvent("patch", Json{{"path", "/"}, {"data", {{"..", planted}}}}),
        "event: put\ndata: {\"path\": \"/x\", \"data\": \n\n",
        "event: put\ndata: not json at all\n\n",
        std::string("\xff\xfe\x00garbage\n\n", 13),
    });
    ToolRun r = run(server.url());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("malformed"), std::string::npos) << r.err;
    EXPECT_EQ(r.counts(), expected);
    EXPECT_EQ(fileCounts(), expected);
}

TEST_F(CatalogueSync, AFullDiskFailsKeepsTheFileSoundAndTheNextRunCompletesIt) {
    ToolRun full = run("", "ECM_TEST_DISK_BYTES=60000", CATALOGUE_SYNC_FAULTY);
    EXPECT_NE(full.status, 0);
    EXPECT_NE(full.err.find("cannot save to the store: "), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("full"), std::string::npos) << full.err;
    EXPECT_EQ(full.out, "");

    ToolRun again = run("");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.counts(), fileCounts());
    EXPECT_GT(again.counts()["DB_Events"], 0);
}

TEST_F(CatalogueSync, ARunEndedByAFullDiskLeavesNoStampSoTheNextRunStoresEveryRecord) {
    ToolRun clean = run("");
    ASSERT_EQ(clean.status, 0) << clean.err;
    const auto expected = fileCounts();
    ASSERT_GT(expected.at("DB_News"), 0);
    fs::remove_all(home);

    // No room at all: no row reaches the file, so no stamp may say one did.
    ToolRun full = run("", "ECM_TEST_DISK_BYTES=0", CATALOGUE_SYNC_FAULTY);
    ASSERT_NE(full.status, 0);
    EXPECT_NE(full.err.find("cannot save to the store: "), std::string::npos) << full.err;
    const std::string settings = readAll(home / "config" / "settings.json");
    EXPECT_EQ(settings.find("KEY_LAST_UPDATE_NEWS"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("KEY_LAST_UPDATE_EVENTS"), std::string::npos) << settings;

    ToolRun again = run("");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.counts(), expected);
}

TEST_F(CatalogueSync, AStoreThatCannotBeWrittenFails) {
    ASSERT_EQ(run("").status, 0);
    auto before = fileCounts();
    // The same catalogue with one record more, so that the run has something to write.
    Json tree = platform::json::parse(readAll(home / "support" / "catalogue.json"));
    tree["prod"]["Constants"]["EXTRA_CONSTANT"] = {{"id", "EXTRA_CONSTANT"}, {"value", "x"}};
    const auto changed = dir.path() / "changed.json";
    std::ofstream(changed) << tree.dump();
    ToolRun r = run(changed.string(), "ECM_TEST_READONLY_STORE=1", CATALOGUE_SYNC_FAULTY);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("cannot save to the store: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is read-only"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("unable to open database file"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(fileCounts(), before);
}

// A data folder the user cannot write, empty or holding a store from an earlier run but no
// settings: the run fails at once and names the folder in one line.
TEST_F(CatalogueSync, ADataFolderThatCannotBeWrittenIsNamedOnceAndFails) {
    struct Case {
        const char* name;
        bool earlierRun;
        fs::path named;
    } cases[] = {
        {"empty", false, home},
        {"a store and no settings", true, home / "documents"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(home);
        if (k.earlierRun) {
            ASSERT_EQ(run("").status, 0);
            fs::remove(home / "config" / "settings.json");
        }
        fs::create_directories(home);
        ToolRun r = runWhereNothingCanBeWritten();
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "catalogue-sync: cannot write in the data folder " + k.named.string() +
                             ": Permission denied\n");
        if (k.earlierRun) {
            EXPECT_GT(fileCounts()["DB_Events"], 0);
        }
    }
}

TEST_F(CatalogueSync, AStoreDamagedInTheMiddleIsRebuiltOnTheNextRun) {
    ToolRun first = run("");
    ASSERT_EQ(first.status, 0) << first.err;
    const auto expected = fileCounts();

    // Every page after the first (the schema) overwritten.
    const auto size = fs::file_size(storeFile());
    ASSERT_GT(size, 3 * 4096u);
    {
        std::fstream file(storeFile(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        std::string junk(size - 2 * 4096, '\x5a');
        file.write(junk.data(), std::streamsize(junk.size()));
    }
    ToolRun second = run("");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.counts(), expected);
    EXPECT_EQ(fileCounts(), expected);
    EXPECT_TRUE(storeKeptAside());
}

TEST_F(CatalogueSync, AStoreDamagedWhileTheRunGoesOnIsRebuiltWithEveryRow) {
    // Large trees: their first snapshot may take a while on a busy machine.
    const std::string limits = "--first-snapshot 60 --timeout 120";
    const auto first = writeTree("first.json", coursesTree(1500, "I"));
    ToolRun filled = run(first.string(), {}, CATALOGUE_SYNC, limits);
    ASSERT_EQ(filled.status, 0) << filled.err;
    const auto expected = fileCounts();
    ASSERT_EQ(expected.at("DB_Events"), 1500);

    // Every course changed: the run reads each stored row to update it, and meets the damage
    // done to the file at its first commit, however far a busy machine has let it go by then.
    const auto second = writeTree("second.json", coursesTree(1500, "II"));
    ToolRun r = run(second.string(), "ECM_TEST_DAMAGE_AT_COMMIT=1", CATALOGUE_SYNC_FAULTY, limits);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("damaged store"), std::string::npos) << r.err;
    EXPECT_TRUE(storeKeptAside());
    EXPECT_EQ(r.counts(), expected);
    EXPECT_EQ(fileCounts(), expected);
}

TEST_F(CatalogueSync, RecordsStillOnTheirWayToTheStoreAreWaitedFor) {
    // Large enough to be loaded off the main thread. The first look at the store is held until
    // the snapshot has arrived and the store has been quiet for the calm time: what the
    // snapshot brings has not reached the store yet.
    const auto tree = writeTree("tree.json", coursesTree(600, "I"));
    ToolRun r = run(tree.string(), "ECM_TEST_HOLD_FIRST_LOOK=300", CATALOGUE_SYNC_FAULTY);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.counts()["DB_Events"], 600) << r.out;
    EXPECT_EQ(r.counts(), fileCounts());
}

TEST_F(CatalogueSync, ADatabaseThatNeverAnswersIsToldSoAtTheTimeout) {
    // A server that takes the connection and never says a word.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    ToolRun r = run(url, {}, CATALOGUE_SYNC, "--first-snapshot 60 --timeout 2");
    ::close(listener);
    EXPECT_FALSE(r.overran);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("catalogue-sync: nothing arrived from the database within 2 s"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("calm"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(CatalogueSync, AFullDiskEndsALargeRunWithinItsTimeoutNamingTheFullDisk) {
    const auto tree = writeTree("tree.json", coursesTree(6000, "I"));
    // A run left to store what it still holds takes minutes; the deadline says it did not stop.
    // The time-out leaves a busy machine room to load the tree and fill the disk first.
    ToolRun r = run(tree.string(), "ECM_TEST_DISK_BYTES=400000", CATALOGUE_SYNC_FAULTY,
                    "--first-snapshot 60 --timeout 60", std::chrono::seconds(180));
    ASSERT_FALSE(r.overran) << r.err.substr(0, 2000);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("catalogue-sync: cannot save to the store: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("full"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

} // namespace catalogue_sync_test
