/*
 * Exercises LocalBackend, which holds a JSON tree loaded from a file or given directly, through
 * the Database that wraps it. Listeners attach via references, usually through a Recorder, and
 * their callbacks are posted to the test platform's loop. They arrive only when runPending()
 * drains it or waitFor() polls for a condition. The tests cover watched edits, unreadable or
 * oversized files, read failures and cancellations reaching cancel callbacks, and observer removal
 * even after events are queued. They also cover large locations loaded aside, stopping, writes,
 * address parsing, references and the process-wide instance.
 */
#include "RtdbTestSupport.h"
#include "platform/Paths.h"

#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace rtdb_test;
using testing_support::LogCapture;

namespace {

class LocalBackendTest : public testing::Test {
protected:
    TestPlatform platform;
    // Each test writes this file under the platform's own directory.
    std::filesystem::path file = platform.dir / "tree.json";

    // writeFileAtomically returns an error value that must be empty, so ASSERT_FALSE means the
    // write succeeded.
    void write(const Json& tree) { ASSERT_FALSE(platform::writeFileAtomically(file, tree.dump())); }
};

Json catalogue() {
    return Json::parse(R"({"prod": {"Constants": {"A": {"value": "1"}, "B": {"value": "2"}}}})");
}

} // namespace

TEST_F(LocalBackendTest, AnotherProgramsEditOfTheFileReachesTheListeners) {
    write(catalogue());
    auto backend = std::make_shared<LocalBackend>(file);
    auto db = std::make_shared<Database>(backend);
    Recorder r;
    // runPending delivers the initial children, so the edit below is seen only as a change, not a
    // first load.
    r.attach(db->reference("prod/Constants"));
    platform.loop().runPending();
    ASSERT_EQ(r.addedKeys(), (std::vector<std::string>{"A", "B"}));

    Json edited = catalogue();
    edited["prod"]["Constants"]["B"]["value"] = "changed";
    edited["prod"]["Constants"]["C"] = {{"value", "3"}};
    write(edited);
    // Three added means A and B from the first load plus C from the edit; B's new value arrives as
    // the one change. waitFor is needed because the watcher's reload comes on its own time.
    ASSERT_TRUE(platform.waitFor([&] { return r.changed.size() == 1 && r.added.size() == 3; }));
    EXPECT_EQ(r.changed[0], (std::pair<std::string, Json>{"B", {{"value", "changed"}}}));
    EXPECT_EQ(r.added[2].first, "C");
}

TEST_F(LocalBackendTest, AFileThatIsNotJsonKeepsTheTreeAndSaysWhy) {
    write(catalogue());
    // Built with false and driven only by explicit reload() calls, so each refused read is checked
    // at once.
    auto backend = std::make_shared<LocalBackend>(file, false);
    LogCapture log;
    ASSERT_FALSE(platform::writeFileAtomically(file, "{\"prod\": {"));
    // A truncated object is refused: reload answers false and the last good tree stays.
    EXPECT_FALSE(backend->reload());
    EXPECT_TRUE(log.contains("is not JSON"));
    EXPECT_EQ(backend->value("prod/Constants/A/value"), Json("1"));

    // A missing file is refused the same way, keeping the tree.
    std::filesystem::remove(file);
    EXPECT_FALSE(backend->reload());
    EXPECT_EQ(backend->value("prod/Constants/A/value"), Json("1"));
}

TEST_F(LocalBackendTest, ALoneSurrogateInOneValueCostsOnlyThatCharacter) {
    ASSERT_FALSE(platform::writeFileAtomically(
        file,
        R"({"prod": {"Constants": {"A": {"value": "broken \ud800 title"}, "B": {"value": "2"}}}})"));
    auto backend = std::make_shared<LocalBackend>(file);
    auto db = std::make_shared<Database>(backend);
    Recorder r;
    r.attach(db->reference("prod/Constants"));
    platform.loop().runPending();
    ASSERT_EQ(r.addedKeys(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(r.added[0].second["value"], "broken \xef\xbf\xbd title");
}

TEST_F(LocalBackendTest, ATreeThatCannotBeReadFailsEveryListenerAndReadUntilItCan) {
    const std::filesystem::path folder = platform.dir / "folder.json";
    std::filesystem::create_directories(folder);
    struct Case {
        std::filesystem::path file;
        const char* content; // null: leave the path as it is
        ErrorCode code;
        const char* reason;
    } cases[] = {
        {platform.dir / "absent.json", nullptr, ErrorCode::NotFound, "does not exist"},
        {folder, nullptr, ErrorCode::Unavailable, "is a folder"},
        {platform.dir / "bad.json", "{bad json", ErrorCode::InvalidData, "is not JSON"},
        {platform.dir / "scalar.json", "42", ErrorCode::InvalidData, "holds a number"},
        {platform.dir / "text.json", "\"prod\"", ErrorCode::InvalidData, "holds a string"},
    };
    // Each case builds its own backend and database, so one failure cannot leak into the next
    // case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        if (c.content) {
            ASSERT_FALSE(platform::writeFileAtomically(c.file, c.content));
        }
        LogCapture log;
        auto backend = std::make_shared<LocalBackend>(c.file, false);
        auto db = std::make_shared<Database>(backend);
        // The failure is logged already while the backend is built, before any listener asks.
        EXPECT_TRUE(log.contains("cannot read the database"));
        Recorder r;
        r.attach(db->reference("prod/Constants"));
        std::optional<DatabaseError> readError;
        db->reference("prod").observeSingleValue([](const DataSnapshot&) { ADD_FAILURE(); },
                                                 [&](const DatabaseError& e) { readError = e; });
        platform.loop().runPending();
        // The Recorder's cancel list and the single-value read get the same error. Afterwards no
        // location is left waiting for data.
        ASSERT_EQ(r.cancelled.size(), 2u);
        EXPECT_EQ(r.cancelled[0].code, c.code);
        EXPECT_NE(r.cancelled[0].message.find(c.reason), std::string::npos)
            << r.cancelled[0].message;
        ASSERT_TRUE(readError);
        EXPECT_EQ(*readError, r.cancelled[0]);
        EXPECT_TRUE(db->waitingLocations().empty());
    }

    // Once the file reads, new listeners get the tree; a null root is an empty database.
    auto backend = std::make_shared<LocalBackend>(file, false);
    // This backend was built on a file not yet written. After the write, reload() succeeds and
    // clears the read failure.
    write(catalogue());
    ASSERT_TRUE(backend->reload());
    EXPECT_FALSE(backend->readFailure());
    auto db = std::make_shared<Database>(backend);
    Recorder r;
    r.attach(db->reference("prod/Constants"));
    platform.loop().runPending();
    EXPECT_TRUE(r.cancelled.empty());
    EXPECT_EQ(r.addedKeys(), (std::vector<std::string>{"A", "B"}));
    ASSERT_FALSE(platform::writeFileAtomically(platform.dir / "null.json", "null"));
    // A root of null is not a failure: the backend loads an empty tree.
    EXPECT_FALSE(LocalBackend(platform.dir / "null.json", false).readFailure());
}

TEST_F(LocalBackendTest, ATreeFileAboveTheLimitIsRefusedBeforeItIsRead) {
    // A tree of about `bytes` bytes; past its text the file is a hole that takes no disk.
    auto tree = [&](const char* name, std::uintmax_t bytes, std::size_t text) {
        auto at = platform.dir / name;
        // The JSON text is about 20 bytes plus `text`. resize_file then pads it out with zeros to
        // `bytes`, so only the size check ever sees those bytes.
        std::string json = "{\"prod\": {\"x\": \"" + std::string(text, 'a') + "\"}}";
        EXPECT_FALSE(platform::writeFileAtomically(at, json));
        if (bytes > json.size()) std::filesystem::resize_file(at, bytes);
        return at;
    };
    constexpr std::uintmax_t MB = 1 << 20;
    struct Case {
        const char* name;
        std::uintmax_t limit; // 0: the default limit
        std::uintmax_t bytes;
        std::size_t text;
        const char* reason; // null: the tree is read
    } cases[] = {
        {"huge.json", 0, 600 * MB, 10, "is 600 MB, above the limit of 512 MB"},
        {"over.json", 1 * MB, 0, 2 * MB, "is 3 MB, above the limit of 1 MB (the limit's name)"},
        {"under.json", 3 * MB, 0, 2 * MB, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalOptions options;
        options.watch = false;
        if (c.limit) options.maxFileBytes = c.limit;
        options.limitName = "the limit's name";
        auto file = tree(c.name, c.bytes, c.text);
        LogCapture log;
        auto backend = std::make_shared<LocalBackend>(file, options);
        auto error = backend->readFailure();
        if (!c.reason) {
            // Under the limit the whole 2 MiB value is read back intact.
            EXPECT_FALSE(error) << error->description();
            EXPECT_EQ(backend->value("prod/x").get<std::string>().size(), c.text);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ErrorCode::TooLarge);
        EXPECT_NE(error->message.find(c.reason), std::string::npos) << error->message;
        // A reload meets the same limit and keeps the tree it has.
        EXPECT_FALSE(backend->reload());
        EXPECT_TRUE(log.contains("above the limit"));
    }
}

TEST_F(LocalBackendTest, AnUnavailableDatabaseFailsWithItsReason) {
    // The database has no tree at all; every listener is cancelled with code unavailable and the
    // given reason.
    auto db = Database::unavailable("unsupported database address");
    Recorder r;
    r.attach(db->reference("prod/Events"));
    platform.loop().runPending();
    ASSERT_EQ(r.cancelled.size(), 2u);
    EXPECT_EQ(r.cancelled[0].description(), "unavailable: unsupported database address");
}

TEST_F(LocalBackendTest, NoCallbackAfterRemoveObserverEvenWhenAlreadyQueued) {
    auto backend = std::make_shared<LocalBackend>(catalogue());
    auto db = std::make_shared<Database>(backend);
    auto ref = db->reference("prod/Constants");
    int calls = 0;
    Handle h = ref.observe(EventType::ChildAdded, [&](const DataSnapshot&) { ++calls; });
    // The initial children were already posted when observe returned; removal must still drop
    // them.
    db->removeObserver(h); // its first children are already posted
    platform.loop().runPending();
    EXPECT_EQ(calls, 0);

    // A callback that removes its own listener hears nothing more, not even the rest of a batch.
    Handle self = 0;
    // `self` is captured by reference, so the callback sees the handle assigned once observe
    // returns.
    self = ref.observe(EventType::ChildAdded, [&](const DataSnapshot&) {
        ++calls;
        db->removeObserver(self);
    });
    platform.loop().runPending();
    backend->set("prod/Constants/Z", Json{{"value", "9"}});
    platform.loop().runPending();
    // A and B form one batch, and Z comes later. The count stays at 1 because removal inside the
    // first callback drops both the rest of the batch and the later write.
    EXPECT_EQ(calls, 1);

    // Removing an unknown handle, or one already removed, is ignored rather than failing.
    db->removeObserver(424242); // unknown: ignored
    db->removeObserver(self);   // twice: ignored
}

TEST_F(LocalBackendTest, ALargeLocationArrivesWholeAndInQueryOrderAfterLoadingAside) {
    // Large enough to be loaded off the main loop and handed over in several turns.
    constexpr int kChildren = 3000;
    Json posts = Json::object();
    for (int i = 0; i < kChildren; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "k%04d", i);
        // Keys are zero-padded, so key order matches i. "n" runs from 3000 down to 1, the reverse
        // of key order.
        posts[key] = {{"n", kChildren - i}, {"text", std::string(40, 'a' + i % 26)}};
    }
    auto backend = std::make_shared<LocalBackend>(Json{{"prod", {{"posts", posts}}}});
    auto db = std::make_shared<Database>(backend);
    Recorder byN, window;
    byN.attach(db->reference("prod/posts").orderByChild("n"));
    // Every "n" is a number and this window starts at a string, so no child falls inside it.
    window.attach(db->reference("prod/posts").orderByChild("n").startAt("x")); // texts only
    Recorder byKey;
    byKey.attach(db->reference("prod/posts"));
    // Removed before its location was loaded: it hears nothing.
    int early = 0;
    // Removed at once, before the location finished loading aside; it must hear nothing even
    // though loading continues for the others.
    Handle removed = db->reference("prod/posts")
                         .orderByChild("text")
                         .observe(EventType::ChildAdded, [&](const DataSnapshot&) { ++early; });
    db->removeObserver(removed);
    // A write that may land before or after the load: the listeners end with its value.
    backend->set("prod/posts/k0001/text", "written");

    ASSERT_TRUE(platform.waitFor([&] {
        return byN.added.size() == std::size_t(kChildren) &&
               byKey.added.size() == std::size_t(kChildren);
    }));
    // A final drain lets any change from the racing write arrive before the checks.
    platform.loop().runPending();
    EXPECT_TRUE(window.added.empty());
    EXPECT_EQ(early, 0);
    for (int i = 0; i < kChildren; ++i) {
        // Ordered by "n", which falls as the key rises.
        char key[16];
        std::snprintf(key, sizeof key, "k%04d", kChildren - 1 - i);
        ASSERT_EQ(byN.added[std::size_t(i)].first, key) << i;
        std::snprintf(key, sizeof key, "k%04d", i);
        ASSERT_EQ(byKey.added[std::size_t(i)].first, key) << i;
    }
    // A key's latest value: its added value, overridden by any later change, since the write may
    // land before or after the load.
    auto last = [](const Recorder& r, const std::string& key) {
        Json value;
        for (const auto& [k, v] : r.added)
            if (k == key) value = v;
        for (const auto& [k, v] : r.changed)
            if (k == key) value = v;
        return value;
    };
    EXPECT_EQ(last(byN, "k0001")["text"], "written");
    EXPECT_EQ(last(byKey, "k0001")["text"], "written");
    // A key the write did not touch keeps its original value.
    EXPECT_EQ(last(byKey, "k0002"), posts["k0002"]);
}

TEST_F(LocalBackendTest, ATreeReadAsideAnswersWhatWasAskedWhileItWasRead) {
    LocalOptions aside;
    aside.loadAside = true;
    aside.watch = false;
    struct Case {
        const char* name;
        std::optional<Json> tree; // none: no file at all
    };
    // Run once with a tree in the file and once with no file, to show that early requests are
    // answered either way.
    const Case cases[] = {{"a tree", catalogue()}, {"no file", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (c.tree) write(*c.tree);
        auto backend = std::make_shared<LocalBackend>(file, aside);
        auto db = std::make_shared<Database>(backend);
        // Asked at once, before the file may have been read.
        Recorder constants;
        constants.attach(db->reference("prod/Constants"));
        std::optional<Json> single;
        std::optional<DatabaseError> failed;
        db->reference("prod/Constants/B")
            .observeSingleValue([&](const DataSnapshot& s) { single = s.value(); },
                                [&](const DatabaseError& e) { failed = e; });
        // Loading aside, the file may not be read yet. The wait ends on either outcome, and the
        // branches then require the one the case expects.
        ASSERT_TRUE(platform.waitFor([&] {
            return (single || failed) &&
                   (constants.added.size() == 2 || !constants.cancelled.empty());
        }));
        if (c.tree) {
            EXPECT_EQ(constants.addedKeys(), (std::vector<std::string>{"A", "B"}));
            EXPECT_TRUE(constants.cancelled.empty());
            EXPECT_EQ(single, (Json{{"value", "2"}}));
            EXPECT_FALSE(backend->readFailure());
        } else {
            EXPECT_TRUE(constants.added.empty());
            EXPECT_FALSE(constants.cancelled.empty());
            EXPECT_TRUE(failed);
            EXPECT_FALSE(single);
            EXPECT_TRUE(backend->readFailure());
        }
        // Asked once it was read: as a tree read at once answers.
        Recorder later;
        later.attach(db->reference("prod/Constants"));
        platform.loop().runPending();
        EXPECT_EQ(later.added.size(), c.tree ? 2u : 0u);
        EXPECT_EQ(later.cancelled.empty(), c.tree.has_value());
    }
}

// A process that ends stops the backend: its threads are gone when stop() returns, so nothing
// the file does afterwards reaches anyone, and the destructor has nothing left to wait for.
TEST_F(LocalBackendTest, AStoppedBackendNoLongerWatchesItsFile) {
    // Each mode builds a fresh backend, with the file rewritten to the two-entry catalogue.
    for (bool aside : {false, true}) {
        SCOPED_TRACE(aside ? "read aside" : "read at once");
        write(catalogue());
        LocalOptions options;
        options.loadAside = aside;
        auto backend = std::make_shared<LocalBackend>(file, options);
        auto db = std::make_shared<Database>(backend);
        Recorder r;
        r.attach(db->reference("prod/Constants"));
        ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 2; }));

        // After stop(), the edit below must reach neither the tree nor the listeners, and an
        // explicit reload() is refused too.
        backend->stop();
        Json edited = catalogue();
        edited["prod"]["Constants"]["C"] = {{"value", "3"}};
        write(edited);
        EXPECT_FALSE(backend->reload());
        platform.loop().runPending();
        EXPECT_EQ(r.added.size(), 2u);
        EXPECT_TRUE(r.changed.empty());
        EXPECT_EQ(backend->value("prod/Constants/C/value"), Json());
    }
}

TEST_F(LocalBackendTest, ReadFailuresAndCancelReachTheCancelCallbacks) {
    auto backend = std::make_shared<LocalBackend>(catalogue());
    auto db = std::make_shared<Database>(backend);
    Recorder constants, other;
    constants.attach(db->reference("prod/Constants"));
    other.attach(db->reference("prod/Other"));
    backend->cancel("prod/Const",
                    DatabaseError{ErrorCode::Cancelled, "x"}); // not a segment: no match
    backend->cancel("prod/Constants", DatabaseError{ErrorCode::PermissionDenied, "rules"});
    platform.loop().runPending();
    // Only listeners under the cancelled path hear it; "prod/Other" is untouched.
    EXPECT_EQ(constants.cancelled.size(), 2u);
    EXPECT_TRUE(other.cancelled.empty());

    // While the failure is set, new listeners and single reads get it instead of data.
    backend->setReadFailure(DatabaseError{ErrorCode::Unavailable, "offline"});
    Recorder failing;
    failing.attach(db->reference("prod/Constants"));
    std::vector<DatabaseError> readErrors;
    bool read = false;
    db->reference("prod").observeSingleValue(
        [&](const DataSnapshot&) { read = true; },
        [&](const DatabaseError& e) { readErrors.push_back(e); });
    platform.loop().runPending();
    EXPECT_TRUE(failing.added.empty());
    ASSERT_EQ(failing.cancelled.size(), 2u);
    EXPECT_EQ(failing.cancelled[0], (DatabaseError{ErrorCode::Unavailable, "offline"}));
    EXPECT_FALSE(read);
    EXPECT_EQ(readErrors.size(), 1u);

    // Clearing the failure lets the next listener load the tree normally.
    backend->setReadFailure(std::nullopt);
    Recorder recovered;
    recovered.attach(db->reference("prod/Constants"));
    platform.loop().runPending();
    EXPECT_EQ(recovered.added.size(), 2u);
}

TEST_F(LocalBackendTest, WritesAndRemovalsInTheTree) {
    auto backend = std::make_shared<LocalBackend>(Json());
    // A key containing "/" writes a nested path. An array is stored as an object keyed by index,
    // so ["x", "y"] reads back as {"0": "x", "1": "y"}.
    backend->update("prod", Json{{"a/b", 1}, {"c", Json::array({"x", "y"})}});
    EXPECT_EQ(backend->value("prod"), Json::parse(R"({"a": {"b": 1}, "c": {"0": "x", "1": "y"}})"));
    backend->remove("prod/a/b");
    EXPECT_EQ(backend->value(""), Json::parse(R"({"prod": {"c": {"0": "x", "1": "y"}}})"));
    LogCapture log;
    // An update needs an object; anything else is only logged, and the tree is left unchanged.
    backend->update("prod", Json("not an object"));
    EXPECT_TRUE(log.contains("needs an object"));
}

TEST(Database, AddressesChooseTheBackend) {
    TestPlatform platform;
    std::string error;
    // Leading space is trimmed, and a plain path opens a LocalBackend.
    auto local = Database::open(" " + (platform.dir / "my tree.json").string(), {}, &error);
    ASSERT_TRUE(local);
    EXPECT_NE(dynamic_cast<LocalBackend*>(&local->backend()), nullptr);
    // A file URL is percent-decoded: "my%20tree.json" names the file "my tree.json".
    auto fileUrl =
        Database::open("file://" + (platform.dir / "my%20tree.json").string(), {}, &error);
    ASSERT_TRUE(fileUrl);
    EXPECT_EQ(dynamic_cast<LocalBackend&>(fileUrl->backend()).file(),
              platform.dir / "my tree.json");
    // The scheme is matched without regard to case, and toString keeps the address as given.
    auto rest = Database::open("HTTPS://example.invalid/", {}, &error);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->reference("prod/News").toString(), "HTTPS://example.invalid/prod/News");
    // Each of these is refused: no address, another scheme, no host, a query, a remote file host,
    // or a relative file path. Each refusal fills the error text.
    for (const char* bad : {"", "ftp://host/x", "https://", "https://host/?q=1",
                            "file://elsewhere/x", "file:relative"}) {
        error.clear();
        EXPECT_FALSE(Database::open(bad, {}, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Database, ReferencesAndPersistenceSwitch) {
    TestPlatform platform;
    auto db = std::make_shared<Database>(std::make_shared<LocalBackend>(Json()));
    EXPECT_TRUE(db->setPersistenceEnabled(true));
    auto news = db->reference().child("prod").child("/wp//posts/post/");
    LogCapture log;
    // Persistence can be switched only before the first reference. Here the call fails, logs why,
    // and the setting stays on.
    EXPECT_FALSE(db->setPersistenceEnabled(false));
    EXPECT_TRUE(db->isPersistenceEnabled());
    EXPECT_TRUE(log.contains("before the first reference"));
    // Empty segments and the slashes around them are dropped from child paths.
    EXPECT_EQ(news.path(), "prod/wp/posts/post");
    EXPECT_EQ(news.key(), "post");
    EXPECT_EQ(news.parent().path(), "prod/wp/posts");
    EXPECT_EQ(news.root().key(), "");
    EXPECT_EQ(news, db->reference("prod/wp/posts/post"));
    EXPECT_EQ(news.toString(), "memory:#/prod/wp/posts/post");
    EXPECT_NE(news.toString(), news.parent().toString());
    // Ordering a query does not change the location it refers to.
    EXPECT_EQ(news.orderByChild("fields/data_inizio").ref(), news);
}

TEST(Database, TheProcessWideInstanceCanBeReplaced) {
    TestPlatform platform;
    auto mine = std::make_shared<Database>(std::make_shared<LocalBackend>(Json()));
    // setInstance answers the instance it replaced, so the test can put it back afterwards.
    auto previous = Database::setInstance(mine);
    EXPECT_EQ(Database::instance(), mine);
    Database::setInstance(previous);
    EXPECT_NE(Database::instance(), mine);
    Database::setInstance(previous); // leave what was there
}
