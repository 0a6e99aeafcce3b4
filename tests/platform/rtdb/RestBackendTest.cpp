// The RestBackend against the loopback server: protocol details, failures and persistence.
#include "RtdbTestSupport.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

using namespace rtdb_test;
using testing_support::LogCapture;

namespace {

// The '/', '+' and '=' make the encoded token differ from the raw one, so log checks search for
// the raw fragments "s3cret" and "T0ken".
const char* kToken = "s3cret-T0ken/+=";

// Three events: a before 20240105, b on it and c after it, so a startAt of 20240105 keeps b and c.
Json restEvents() {
    return Json::parse(R"({
        "a": {"fields": {"data_inizio": "20240101", "city": "Roma"}},
        "b": {"fields": {"data_inizio": "20240105"}},
        "c": {"fields": {"data_inizio": "20240110"}}
    })");
}

// Each test gets its own platform directory, cache path and server whose tree holds restEvents()
// under prod/events.
class RestBackendTest : public testing::Test {
protected:
    TestPlatform platform;
    std::filesystem::path cache = platform.dir / "cache";
    LoopbackServer server;

    RestBackendTest() { server.setTree(Json{{"prod", {{"events", restEvents()}}}}); }

    std::shared_ptr<Database> open(RestOptions options) {
        return std::make_shared<Database>(
            std::make_shared<RestBackend>(server.url(), std::move(options)));
    }
    std::shared_ptr<Database> open() { return open(fastOptions(cache)); }
    // A dynamic_cast to a reference throws std::bad_cast if the database holds a different
    // backend.
    RestBackend& backendOf(const std::shared_ptr<Database>& db) {
        return dynamic_cast<RestBackend&>(db->backend());
    }
};

} // namespace

TEST_F(RestBackendTest, StreamRequestCarriesTheQueryAndTheTokenNeverReachesTheLog) {
    LogCapture log;
    RestOptions options = fastOptions(cache);
    options.authToken = kToken;
    auto db = open(options);
    Recorder r;
    // b alone falls in the range: "20240101" sorts before the start, and "20240110" sorts after
    // the end because at the seventh character '1' is greater than '0'. The quote and ampersand in
    // endAt test the escaping.
    r.attach(db->reference("prod/events")
                 .orderByChild("fields/data_inizio")
                 .startAt("20240105")
                 .endAt("20240105\"&x"));
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 1; }));
    EXPECT_EQ(r.addedKeys(), (std::vector<std::string>{"b"}));
    ASSERT_FALSE(server.targets().empty());
    // The first target is the stream request. Each bound is JSON-quoted and then percent-encoded,
    // so the escaped quote in endAt appears as %5C%22 and the ampersand as %26, and the token is
    // sent as the auth parameter.
    EXPECT_EQ(server.targets()[0],
              "/prod/events.json?orderBy=%22fields%2Fdata_inizio%22&startAt=%2220240105%22"
              "&endAt=%2220240105%5C%22%26x%22&auth=s3cret-T0ken%2F%2B%3D");

    // Failures log the address too: still masked.
    server.failWith(401, R"({"error": "Permission denied s3cret-T0ken/+="})");
    std::optional<DatabaseError> readError;
    db->reference("prod/x").observeSingleValue([](const DataSnapshot&) {},
                                               [&](const DatabaseError& e) { readError = e; });
    ASSERT_TRUE(platform.waitFor([&] { return readError.has_value(); }));
    // The reconnection after the drop meets the 401 and cancels the listener, so the failing
    // address is logged a second time.
    server.dropStreams();
    // The recorder attached two observers, and each one receives its own cancellation.
    ASSERT_TRUE(platform.waitFor([&] { return r.cancelled.size() == 2; }));
    EXPECT_TRUE(log.contains("auth=<redacted>"));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("T0ken"), std::string::npos) << line;
    }
    EXPECT_EQ(readError->description().find("s3cret"), std::string::npos);
    EXPECT_EQ(r.cancelled[0].description().find("s3cret"), std::string::npos);
}

// With the server quiet, the only data is these raw bytes: a comment line, CRLF line endings, one
// payload split over two data lines, a keep-alive, and a patch with bare LF endings.
TEST_F(RestBackendTest, EventsSplitAcrossChunksAndDataLines) {
    server.setQuiet(true);
    auto db = open();
    Recorder r;
    r.attach(db->reference("prod/events"));
    // sendRaw reaches only streams already open, so it must wait for the stream to connect.
    ASSERT_TRUE(platform.waitFor([&] { return server.openStreamCount() == 1; }));
    std::string text = ": hello\r\nevent: put\r\ndata: {\"path\": \"/\",\r\ndata: \"data\": " +
                       restEvents().dump() + "}\r\n\r\nevent: keep-alive\r\ndata: null\r\n\r\n" +
                       "event: patch\ndata: {\"path\":\"/b\",\"data\":{\"x\":1}}\n\n";
    std::vector<std::string> pieces;
    // Seven-byte pieces cut lines and even the CRLF pairs across chunks.
    for (std::size_t at = 0; at < text.size(); at += 7)
        pieces.push_back(text.substr(at, 7));
    server.sendRaw(pieces);
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 3 && r.changed.size() == 1; }));
    EXPECT_EQ(r.addedKeys(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(r.changed[0].second,
              Json::parse(R"({"fields": {"data_inizio": "20240105"}, "x": 1})"));
}

// Patch keys holding slashes change nested fields. Within the startAt 20240105 query, b changes, a
// moves to 20240107 and enters, c is removed and d (20240106) is added.
TEST_F(RestBackendTest, PatchKeysMayBePaths) {
    auto db = open();
    Recorder r;
    r.attach(db->reference("prod/events").orderByChild("fields/data_inizio").startAt("20240105"));
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 2; }));
    server.sendRaw(
        {sseEvent("patch", Json{{"path", "/"},
                                {"data",
                                 {{"b/fields/city", "Milano"},
                                  {"a/fields/data_inizio", "20240107"},
                                  {"c", nullptr},
                                  {"d", {{"fields", {{"data_inizio", "20240106"}}}}}}}})});
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 4 && r.changed.size() == 1; }));
    // Added in query order: d (06) before a (07).
    EXPECT_EQ(r.addedKeys(), (std::vector<std::string>{"b", "c", "d", "a"}));
    EXPECT_EQ(r.changed[0].first, "b");
    EXPECT_EQ(r.changed[0].second,
              Json::parse(R"({"fields": {"data_inizio": "20240105", "city": "Milano"}})"));
}

// The writes made while deaf reach the client only through the first "put" after the reconnection
// that dropStreams forces.
TEST_F(RestBackendTest, ReconnectionCatchesUpWithWhatWasMissed) {
    auto db = open();
    Recorder r;
    r.attach(db->reference("prod/events"));
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 3; }));
    server.setDeaf(true); // changes the client cannot hear
    server.set("prod/events/a/fields/city", "Napoli");
    server.set("prod/events/new", Json{{"n", 1}});
    server.set("prod/events/b", nullptr);
    server.setDeaf(false);
    server.dropStreams();
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 4 && r.changed.size() == 1; }));
    EXPECT_EQ(r.added[3].first, "new");
    EXPECT_EQ(r.changed[0].first, "a");
    EXPECT_EQ(r.changed[0].second["fields"]["city"], "Napoli");
    // The initial stream plus at least one reconnection.
    EXPECT_GE(server.requestCount(), 2);
    EXPECT_TRUE(r.cancelled.empty());
}

// A 401 cancels after exactly one request, while a 503 is retried until the server answers again.
TEST_F(RestBackendTest, RefusalsStopWithoutRetryAndServerErrorsAreRetried) {
    auto db = open();
    server.failWith(401, R"({"error": "Permission denied"})");
    Recorder refused;
    refused.attach(db->reference("prod/events"));
    ASSERT_TRUE(platform.waitFor([&] { return refused.cancelled.size() == 2; }));
    EXPECT_EQ(refused.cancelled[0].code, ErrorCode::PermissionDenied);
    EXPECT_EQ(refused.cancelled[0].message, "HTTP 401: Permission denied");
    // The stream is gone, so nothing can ask again.
    EXPECT_EQ(backendOf(db).streamCount(), 0u);
    EXPECT_EQ(server.requestCount(), 1);

    server.failWith(503);
    Recorder retried;
    retried.attach(db->reference("prod/events"));
    // Four requests means the 503 was met at least three times without a cancellation.
    ASSERT_TRUE(platform.waitFor([&] { return server.requestCount() >= 4; }));
    server.failWith(0);
    ASSERT_TRUE(platform.waitFor([&] { return retried.added.size() == 3; }));
    EXPECT_TRUE(retried.cancelled.empty());
    // The refused listener is not revived by the later streams at the same location.
    EXPECT_EQ(refused.added.size(), 0u);
}

TEST_F(RestBackendTest, ServerCancelAndRevokedCredentialsStopTheStream) {
    auto db = open();
    // Both event types end the stream and pass the event's data string on as the error message.
    for (const char* type : {"cancel", "auth_revoked"}) {
        Recorder r;
        r.attach(db->reference("prod/events"));
        ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 3; }));
        server.sendRaw({sseEvent(type, Json("credential is no longer valid"))});
        ASSERT_TRUE(platform.waitFor([&] { return r.cancelled.size() == 2; })) << type;
        EXPECT_EQ(r.cancelled[0].code,
                  std::string(type) == "cancel" ? ErrorCode::Cancelled : ErrorCode::AuthRevoked);
        EXPECT_EQ(r.cancelled[0].message, "credential is no longer valid");
        EXPECT_EQ(backendOf(db).streamCount(), 0u);
    }
}

// The quiet server keeps the stream open but sends nothing, so the 100 ms silence timeout must
// cause a second request.
TEST_F(RestBackendTest, SilenceBringsAReconnection) {
    RestOptions options = fastOptions(cache);
    options.silenceTimeout = std::chrono::milliseconds(100);
    server.setQuiet(true);
    auto db = open(options);
    Recorder r;
    r.attach(db->reference("prod/events"));
    ASSERT_TRUE(platform.waitFor([&] { return server.requestCount() >= 2; }));
    server.setQuiet(false);
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 3; }));
}

// The 8000-character text makes the first "put" exceed the 4096-byte cap, so the listener is
// cancelled with nothing added, and a single read of the same location fails the same way.
TEST_F(RestBackendTest, AnEventAboveTheCapCancelsTheListener) {
    RestOptions options = fastOptions(cache);
    options.maxEventBytes = 4096;
    server.set("prod/events/big", Json{{"text", std::string(8000, 'x')}});
    auto db = open(options);
    Recorder r;
    r.attach(db->reference("prod/events"));
    ASSERT_TRUE(platform.waitFor([&] { return r.cancelled.size() == 2; }));
    EXPECT_EQ(r.cancelled[0].code, ErrorCode::TooLarge);
    EXPECT_TRUE(r.added.empty());
    EXPECT_EQ(backendOf(db).streamCount(), 0u);

    std::optional<DatabaseError> readError;
    db->reference("prod/events")
        .observeSingleValue([](const DataSnapshot&) {},
                            [&](const DatabaseError& e) { readError = e; });
    ASSERT_TRUE(platform.waitFor([&] { return readError.has_value(); }));
    EXPECT_EQ(readError->code, ErrorCode::TooLarge);
}

// The first session fills the cache while online. The second starts against a failing server and
// must show the cached data through a narrower query.
TEST_F(RestBackendTest, OfflineStartShowsTheDiskCacheThroughTodaysWindow) {
    RestOptions options = fastOptions(cache);
    options.authToken = kToken;
    {
        auto db = open(options);
        ASSERT_TRUE(db->setPersistenceEnabled(true));
        Recorder r;
        r.attach(
            db->reference("prod/events").orderByChild("fields/data_inizio").startAt("20240101"));
        ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 3; }));
        server.set("prod/events/c/fields/city", "Bari");
        ASSERT_TRUE(platform.waitFor([&] { return r.changed.size() == 1; }));
    } // closing writes the cache

    server.failWith(503); // offline from now on
    auto db = open(options);
    ASSERT_TRUE(db->setPersistenceEnabled(true));
    auto query =
        db->reference("prod/events").orderByChild("fields/data_inizio").startAt("20240105");
    Recorder r;
    r.attach(query);
    // Only b and c pass startAt 20240105, and c keeps the "Bari" change heard before closing.
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 2; }));
    EXPECT_EQ(r.addedKeys(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(r.added[1].second["fields"]["city"], "Bari");

    auto file = backendOf(db).cacheFile(query.spec());
    auto text = platform::readFile(file);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("s3cret"), std::string::npos);

    // Back online: only what differs arrives.
    server.set("prod/events/d", Json{{"fields", {{"data_inizio", "20240106"}}}});
    server.failWith(0);
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 3; }));
    EXPECT_EQ(r.added[2].first, "d");
    EXPECT_TRUE(r.changed.empty());
}

TEST_F(RestBackendTest, WithoutPersistenceNothingIsCached) {
    {
        auto db = open();
        Recorder r;
        r.attach(db->reference("prod/events"));
        ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 3; }));
    }
    // Not even the cache directory is created.
    EXPECT_FALSE(std::filesystem::exists(cache));
}

// Two references to the same location and query share one stream, while the ordered query needs
// its own, which gives two streams and two requests.
TEST_F(RestBackendTest, OneStreamPerLocationAndQueryStoppedWithItsLastListener) {
    auto db = open();
    auto& backend = backendOf(db);
    Recorder one, two, three;
    one.attach(db->reference("prod/events"));
    two.attach(db->reference("prod/events"));
    three.attach(
        db->reference("prod/events").orderByChild("fields/data_inizio").startAt("20240105"));
    ASSERT_TRUE(platform.waitFor(
        [&] { return one.added.size() == 3 && two.added.size() == 3 && three.added.size() == 2; }));
    EXPECT_EQ(backend.streamCount(), 2u);
    EXPECT_EQ(server.requestCount(), 2);
    db->removeObserver(one.addedHandle);
    db->removeObserver(one.changedHandle);
    db->removeObserver(two.addedHandle);
    // A stream stays open while any observer of its location and query remains, and closes with
    // the last one.
    EXPECT_EQ(backend.streamCount(), 2u);
    db->removeObserver(two.changedHandle);
    EXPECT_EQ(backend.streamCount(), 1u);
    server.set("prod/events/b/x", 1);
    ASSERT_TRUE(platform.waitFor([&] { return three.changed.size() == 1; }));
    EXPECT_TRUE(one.changed.empty());
    EXPECT_TRUE(two.changed.empty());
}

// The error code depends on the failure: 404 gives NotFound, 500 gives NetworkError, and a 200
// whose body is not JSON gives InvalidData.
TEST_F(RestBackendTest, SingleReadFailuresReachTheCancelCallback) {
    auto db = open();
    std::vector<DatabaseError> errors;
    auto read = [&] {
        db->reference("prod/events")
            .observeSingleValue([](const DataSnapshot&) { ADD_FAILURE() << "no value expected"; },
                                [&](const DatabaseError& e) { errors.push_back(e); });
    };
    server.failWith(404, R"({"error": "Not found"})");
    read();
    ASSERT_TRUE(platform.waitFor([&] { return errors.size() == 1; }));
    server.failWith(500);
    read();
    ASSERT_TRUE(platform.waitFor([&] { return errors.size() == 2; }));
    server.failWith(200, "{not json");
    read();
    ASSERT_TRUE(platform.waitFor([&] { return errors.size() == 3; }));
    EXPECT_EQ(errors[0].code, ErrorCode::NotFound);
    EXPECT_EQ(errors[1].code, ErrorCode::NetworkError);
    EXPECT_EQ(errors[2].code, ErrorCode::InvalidData);

    // Nothing listens on that port any more.
    int port = 0;
    {
        LoopbackServer gone;
        port = gone.port();
    }
    // The port came from a server already destroyed, so the connection attempt fails.
    auto unreachable = std::make_shared<Database>(std::make_shared<RestBackend>(
        "http://127.0.0.1:" + std::to_string(port), fastOptions(cache)));
    std::optional<DatabaseError> error;
    unreachable->reference("x").observeSingleValue([](const DataSnapshot&) {},
                                                   [&](const DatabaseError& e) { error = e; });
    ASSERT_TRUE(platform.waitFor([&] { return error.has_value(); }));
    EXPECT_EQ(error->code, ErrorCode::NetworkError);
}

// A token over plain HTTP to a loopback address raises no warning, but the same token to another
// host does, and the warning must not include it.
TEST(RestBackendAddress, ATokenOverPlainHttpToAnotherMachineIsWarnedAbout) {
    TestPlatform platform;
    LogCapture log;
    RestOptions options = fastOptions(platform.dir / "cache");
    options.authToken = kToken;
    RestBackend local("http://127.0.0.1:9/", options);
    EXPECT_FALSE(log.contains("unencrypted"));
    RestBackend remote("http://db.example.invalid", options);
    EXPECT_TRUE(log.contains("unencrypted"));
    EXPECT_FALSE(log.contains("s3cret"));
    EXPECT_EQ(local.requestUrl(QuerySpec{}, false), "http://127.0.0.1:9/.json");
    EXPECT_EQ(remote.locationText("a b/c"), "http://db.example.invalid/a b/c");
    // An empty orderBy with a bound is sent as orderBy="$key". The space is percent-encoded in the
    // request URL but left as typed in locationText.
    EXPECT_EQ(remote.requestUrl(QuerySpec{"a b/c", "", std::string("k"), {}}, false),
              "http://db.example.invalid/a%20b/c.json?orderBy=%22%24key%22&startAt=%22k%22");
}

// A fake clock controls the catch-up wait, so the test decides when the single reconnection
// happens.
TEST_F(RestBackendTest, AMalformedEventIsSkippedOnceToldAndCaughtUpByOneFullSnapshot) {
    RestOptions options = fastOptions(cache);
    options.reconnectDelay = std::chrono::milliseconds(300);
    options.reconnectDelayMax = std::chrono::milliseconds(2000);
    // The wait before catching up passes only when the test moves this clock.
    auto clock = std::make_shared<platform::FakeClock>();
    options.catchUpClock = clock;
    auto db = open(options);
    Recorder r;
    r.attach(db->reference("prod/events"));
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 3; }));
    LogCapture log;
    // Changes the client misses, then events it cannot read, then one it can.
    server.setDeaf(true);
    server.set("prod/events/missed", Json{{"n", 0}});
    server.setDeaf(false);
    // Three unreadable events: a truncated payload, a patch whose data is not an object, and data
    // that is not JSON.
    server.sendRaw({"event: put\ndata: {\"path\": \"/x\", \"data\": \n\n",
                    "event: patch\ndata: {\"path\": \"/\", \"data\": 7}\n\n",
                    "event: put\ndata: not json at all\n\n"});
    // Bytes that are not UTF-8 are no reason to drop an event.
    server.sendRaw({"event: put\ndata: {\"path\": \"/d\", \"data\": {\"t\": \"caf\xe9\"}}\n\n"});
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 4; }));
    EXPECT_EQ(r.added[3].first, "d");
    // The lone byte 0xE9 is not valid UTF-8, and it arrives as the replacement character U+FFFD,
    // encoded as EF BF BD.
    EXPECT_EQ(r.added[3].second["t"], "caf\xef\xbf\xbd");
    // Nor is the escape of a lone surrogate, as a browser writes a broken character.
    server.sendRaw({"event: put\ndata: {\"path\": \"/e\", \"data\": {\"t\": \"x\\ud800\"}}\n\n"});
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 5; }));
    EXPECT_EQ(r.added[4].first, "e");
    EXPECT_EQ(r.added[4].second["t"], "x\xef\xbf\xbd");
    EXPECT_EQ(server.requestCount(), 1) << "the stream goes on";

    EXPECT_FALSE(r.heardAdded("missed"));
    // The announced wait equals the 300 ms reconnectDelay.
    EXPECT_TRUE(log.contains("catching up in 300 ms"));

    // One reconnection, after the wait, brings what the skipped events may have held.
    clock->advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(platform.waitFor([&] { return r.heardAdded("missed"); }));
    // Advancing the clock by that delay brings exactly one more request, whose first "put"
    // includes the missed write.
    EXPECT_EQ(server.requestCount(), 2);
    std::size_t told = 0;
    for (const auto& line : log.lines())
        if (line.find("skipped a malformed") != std::string::npos) ++told;
    // Only the first skipped event is logged individually, and a single summary line counts all
    // three.
    EXPECT_EQ(told, 1u);
    EXPECT_TRUE(log.contains("3 malformed event(s) skipped"));
    EXPECT_TRUE(r.cancelled.empty());
}

TEST_F(RestBackendTest, APathWithEmptyOrDotSegmentsIsAMalformedEventNotAKey) {
    // No catching up while the test runs: every event reaches the one stream.
    RestOptions options = fastOptions(cache);
    // A five-minute delay keeps the catch-up reconnection from happening during the test.
    options.reconnectDelay = options.reconnectDelayMax = std::chrono::minutes(5);
    auto db = open(options);
    Recorder r;
    r.attach(db->reference("prod/events"));
    ASSERT_TRUE(platform.waitFor([&] { return r.added.size() == 3; }));
    LogCapture log;
    auto put = [](const std::string& path, int n) {
        return sseEvent("put", Json{{"path", path}, {"data", {{"n", n}}}});
    };
    auto patch = [](const std::string& path, const std::string& key, int n) {
        return sseEvent("patch", Json{{"path", path}, {"data", {{key, {{"n", n}}}}}});
    };
    const std::string malformed[] = {
        put("//9004//post_title", 1),
        put("//", 1),
        put("///", 1),
        put("//a", 1),
        put("/a//", 1),
        put("/a//b", 1),
        put("/..", 1),
        put("/x/../y", 1),
        put("/./z", 1),
        put("/a/.", 1),
        patch("//", "k", 1),
        patch("/a//b", "k", 1),
        patch("/../w", "k", 1),
        patch("/", "", 1),
        patch("/", "/", 1),
        patch("/", "a//b", 1),
        patch("/", "..", 1),
        patch("/", "p/./q", 1),
    };
    for (const auto& event : malformed)
        server.sendRaw({event});
    // Dots inside a key are no segment of their own; one slash may end a path or a key.
    server.sendRaw({put("/v1.2..3", 2), put("w/", 3), patch("/", "u/", 4), patch("/t/", "s", 5)});
    ASSERT_TRUE(platform.waitFor([&] { return r.heardAdded("t"); }));
    // None of the malformed events added a key; only the four accepted ones follow a, b and c, in
    // the order sent.
    EXPECT_EQ(r.addedKeys(), (std::vector<std::string>{"a", "b", "c", "v1.2..3", "w", "u", "t"}));
    EXPECT_EQ(r.added[5].second, Json({{"n", 4}}));
    EXPECT_EQ(r.added[6].second, Json({{"s", {{"n", 5}}}}));
    EXPECT_TRUE(r.changed.empty());
    EXPECT_TRUE(log.contains("skipped a malformed put event"));
    EXPECT_EQ(server.requestCount(), 1) << "the stream goes on";
}

// The cap counts unfinished events across all streams: 3000 bytes on each of two streams makes
// 6000, which exceeds 4096 together though neither stream does alone.
TEST_F(RestBackendTest, AllStreamsTogetherHoldAtMostOneCapOfUnfinishedEvents) {
    RestOptions options = fastOptions(cache);
    options.maxEventBytes = 4096;
    auto db = open(options);
    Recorder one, two;
    one.attach(db->reference("prod/events"));
    two.attach(db->reference("prod/events").orderByChild("fields/data_inizio").startAt("20240101"));
    ASSERT_TRUE(platform.waitFor([&] { return one.added.size() == 3 && two.added.size() == 3; }));
    LogCapture log;
    // An event that never ends, 3000 bytes on each stream: both cannot hold it.
    server.sendRaw({"event: put\ndata: {\"path\": \"/a\", \"data\": \"" + std::string(3000, 'x')});
    ASSERT_TRUE(platform.waitFor(
        [&] { return log.contains("unfinished events of all streams exceed 4096 bytes"); }));
    // Going over the shared cap is logged but cancels no listener, and both streams stay open.
    EXPECT_TRUE(one.cancelled.empty());
    EXPECT_TRUE(two.cancelled.empty());
    EXPECT_EQ(backendOf(db).streamCount(), 2u);
}
