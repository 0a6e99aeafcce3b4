/*
 * Exercises CurlHttpClient through its two entry points: the blocking readAll and the asynchronous
 * download, whose progress and completion callbacks must arrive on the main loop. A loopback
 * server supplies the HTTP cases, and a temporary resources folder with symbolic links pointing
 * inside and outside it supplies the bundle: cases. Each test drives the fixture's manual main
 * loop until a completion arrives; others install their own loop or pool to check cancellation,
 * shutdown and pool stop. Standalone tests cover progress percentages, URL redaction and encoding,
 * and the fake client.
 */
#include "LoopbackServer.h"
#include "platform/Platform.h"
#include "platform/http/BundleResource.h"
#include "platform/http/CurlHttpClient.h"
#include "support/FakeHttpClient.h"
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace platform::http;
using http_test::LoopbackServer;
namespace fs = std::filesystem;

namespace {

// The 1 MiB cap shared by the client and the oversized cases, which use one byte more, 1048577, so
// that only the cap turns them away.
constexpr std::int64_t kCap = 1024 * 1024;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What a download handed to its callbacks, and on which thread.
struct Outcome {
    std::vector<Progress> progress;
    std::optional<Result<Bytes>> result;
    // Set if any callback runs on a thread other than the one that started the download.
    bool offMainThread = false;
    // Set if a progress report arrives after the completion has been recorded.
    bool progressAfterCompletion = false;
};

class HttpClientTest : public ::testing::Test {
protected:
    // The constructor body runs after every member is built, so the temporary folder already
    // exists; link-out and dir-out point outside the resources folder, link-in stays inside it,
    // and large.bin is one byte over the cap.
    HttpClientTest() {
        writeText(resources() / "a.txt", "resource a");
        writeText(resources() / "sub" / "b.txt", "resource b");
        writeText(dir.path() / "secret.txt", "outside");
        fs::create_symlink(dir.path() / "secret.txt", resources() / "link-out.txt");
        fs::create_directory_symlink(dir.path(), resources() / "dir-out");
        fs::create_symlink(resources() / "a.txt", resources() / "link-in.txt");
        writeText(resources() / "large.bin", std::string(kCap + 1, 'L'));

        HttpOptions options;
        options.resources = resources();
        options.maxBytes = kCap;
        options.connectTimeout = 2s;
        client = std::make_unique<CurlHttpClient>(options);
    }

    fs::path resources() const { return dir.path() / "resources"; }
    platform::ManualMainLoop& loop() { return *scoped.get().manualLoop(); }

    // Starts a download that records into `out`.
    DownloadHandle start(HttpClient& c, const std::string& url, Outcome& out) {
        // The callbacks capture out by reference, so out must outlive them; the starting thread is
        // taken as the main thread.
        auto mainThread = std::this_thread::get_id();
        return c.download(
            url,
            [&out, mainThread](const Progress& p) {
                if (std::this_thread::get_id() != mainThread) out.offMainThread = true;
                if (out.result) out.progressAfterCompletion = true;
                out.progress.push_back(p);
            },
            [&out, mainThread](Result<Bytes> r) {
                if (std::this_thread::get_id() != mainThread) out.offMainThread = true;
                out.result = std::move(r);
            });
    }

    Outcome downloadAndWait(const std::string& url) {
        Outcome out;
        start(*client, url, out);
        // Drives the manual loop for up to 20 seconds until the completion has been recorded; the
        // two checks after it then cover every callback of the download.
        EXPECT_TRUE(loop().runUntil([&] { return out.result.has_value(); }, 20s)) << url;
        EXPECT_FALSE(out.offMainThread);
        EXPECT_FALSE(out.progressAfterCompletion);
        return out;
    }

    testing_support::LogCapture quiet; // failures are logged; keep them out of the test output
    testing_support::TempDir dir;
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path() / "home", testing_support::romeTime("2024-05-01 10:00:00"))};
    LoopbackServer server;
    std::unique_ptr<CurlHttpClient> client;
};

TEST_F(HttpClientTest, DownloadWithStatedLengthReportsProgressUpTo100ThenTheBody) {
    auto out = downloadAndWait(server.url("/ok"));
    ASSERT_TRUE(out.result->ok()) << out.result->error().message;
    EXPECT_EQ(toText(out.result->value()), LoopbackServer::okBody());
    ASSERT_FALSE(out.progress.empty());
    int last = -1;
    // Every report carries the stated length and a percentage that never goes down, and the last
    // one reaches 100.
    for (const auto& p : out.progress) {
        ASSERT_EQ(p.expected, std::optional<std::int64_t>(LoopbackServer::kOkSize));
        ASSERT_TRUE(p.percent());
        EXPECT_GE(*p.percent(), last);
        last = *p.percent();
    }
    EXPECT_EQ(last, 100);
}

TEST_F(HttpClientTest, DownloadWithoutStatedLengthReportsBytesButNoPercent) {
    auto out = downloadAndWait(server.url("/chunked"));
    ASSERT_TRUE(out.result->ok()) << out.result->error().message;
    EXPECT_EQ(toText(out.result->value()), std::string(LoopbackServer::kChunkedSize, 'c'));
    ASSERT_FALSE(out.progress.empty());
    // Without a stated length no report has a percentage, but the last one still counts every byte
    // received.
    for (const auto& p : out.progress)
        EXPECT_EQ(p.percent(), std::nullopt);
    EXPECT_EQ(out.progress.back().received,
              static_cast<std::int64_t>(LoopbackServer::kChunkedSize));
}

TEST_F(HttpClientTest, SuccessfulReads) {
    struct Case {
        std::string url;
        std::string body;
    };
    // Each address is read both ways and must give the same body; an encoded slash in a bundle
    // path is decoded, and a link to a file inside the folder is followed.
    const std::vector<Case> cases = {
        {server.url("/ok"), LoopbackServer::okBody()},
        {server.url("/empty"), ""},
        {server.url("/hop/3"), "arrived"}, // redirects within the bound are followed
        // A blank in the address is encoded as a browser would.
        {server.url("/echo/two words"), "path=/echo/two words"},
        {"bundle:a.txt", "resource a"},
        {"bundle:sub/b.txt", "resource b"},
        {"bundle:sub%2Fb.txt", "resource b"},
        {"bundle:link-in.txt", "resource a"},
    };
    for (const auto& c : cases) {
        auto read = client->readAll(c.url);
        ASSERT_TRUE(read.ok()) << c.url << ": " << read.error().message;
        EXPECT_EQ(toText(read.value()), c.body) << c.url;
        auto out = downloadAndWait(c.url);
        ASSERT_TRUE(out.result->ok()) << c.url << ": " << out.result->error().message;
        EXPECT_EQ(toText(out.result->value()), c.body) << c.url;
    }
}

// Every failure arrives as an error value, the same through both entry points.
TEST_F(HttpClientTest, FailuresAreErrorValues) {
    struct Case {
        std::string url;
        ErrorKind kind;
        int status = 0;
    };
    // /hop/3 succeeds in the other test while /hop/6 fails, so the redirect bound lies between
    // them; a redirect to a file or bundle address is refused like naming those schemes directly,
    // in either letter case.
    const std::vector<Case> cases = {
        {server.url("/missing"), ErrorKind::HttpStatus, 404},
        {server.url("/loop"), ErrorKind::TooManyRedirects},
        {server.url("/hop/6"), ErrorKind::TooManyRedirects},
        {server.url("/to-file"), ErrorKind::UnsupportedScheme},
        {server.url("/to-bundle"), ErrorKind::UnsupportedScheme},
        {"file:///etc/passwd", ErrorKind::UnsupportedScheme},
        {"FILE:///etc/passwd", ErrorKind::UnsupportedScheme},
        {"ftp://127.0.0.1/x", ErrorKind::UnsupportedScheme},
        {"", ErrorKind::InvalidUrl},
        {"no address at all", ErrorKind::InvalidUrl},
        {"http://", ErrorKind::InvalidUrl},
        {"http://127.0.0.1/a\nb", ErrorKind::InvalidUrl},
        {server.url("/big/" + std::to_string(kCap + 1)), ErrorKind::TooLarge},
        {server.url("/big-chunked/" + std::to_string(kCap + 1)), ErrorKind::TooLarge},
        {"http://127.0.0.1:" + std::to_string(http_test::closedPort()) + "/x",
         ErrorKind::ConnectFailed},
        {"bundle:../secret.txt", ErrorKind::OutsideResources},
        {"bundle:large.bin", ErrorKind::TooLarge},
        {"bundle:missing.txt", ErrorKind::NotFound},
    };
    for (const auto& c : cases) {
        auto read = client->readAll(c.url);
        ASSERT_FALSE(read.ok()) << c.url;
        EXPECT_EQ(read.error().kind, c.kind) << c.url << ": " << read.error().message;
        // Status stays 0 for every kind except the HTTP status failure.
        EXPECT_EQ(read.error().status, c.status) << c.url;
        EXPECT_FALSE(read.error().message.empty());

        auto out = downloadAndWait(c.url);
        ASSERT_FALSE(out.result->ok()) << c.url;
        EXPECT_EQ(out.result->error().kind, c.kind) << c.url << ": " << out.result->error().message;
        // An error page or a refused address reports no progress; a body cut at the cap may.
        if (c.kind != ErrorKind::TooLarge) {
            EXPECT_TRUE(out.progress.empty()) << c.url;
        }
    }
}

// The HTTP status becomes the generic code under the domain "platform.http"; other kinds map to -1
// minus their enum value, so a kind with value 3 would get -4. The logged line names the path and
// status but not the query holding the token.
TEST_F(HttpClientTest, ErrorsBecomeGenericErrorsAndLogWithoutTheQuery) {
    testing_support::LogCapture log;
    auto read = client->readAll(server.url("/missing?token=s3cret"));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().toGenericError(), (platform::GenericError{"platform.http", 404}));
    EXPECT_EQ(HttpError{ErrorKind::ConnectFailed}.toGenericError().code,
              -1 - static_cast<int>(ErrorKind::ConnectFailed));
    EXPECT_TRUE(log.contains("/missing: HTTP status 404"));
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos);
}

TEST(BundleResource, PathsCannotLeaveTheResourceFolder) {
    testing_support::TempDir dir;
    auto res = dir.path() / "res";
    writeText(res / "a.txt", "a");
    writeText(res / "sub" / "b.txt", "b");
    writeText(dir.path() / "secret.txt", "s");
    fs::create_symlink(dir.path() / "secret.txt", res / "link-out.txt");
    fs::create_directory_symlink(dir.path(), res / "dir-out");
    fs::create_directory_symlink(res / "sub", res / "sub-link");

    struct Case {
        std::string url;
        std::optional<ErrorKind> error; // nullopt: readable
    };
    // ".." is refused even where the path would end inside, escapes are decoded before the checks,
    // absolute paths are refused, and links are judged by where they land; a folder counts as not
    // found, and an empty path, an unfinished escape or an encoded NUL byte is an invalid URL.
    const std::vector<Case> cases = {
        {"bundle:a.txt", std::nullopt},
        {"BUNDLE:a.txt", std::nullopt},
        {"bundle:./sub/b.txt", std::nullopt},
        {"bundle:sub-link/b.txt", std::nullopt}, // a link that stays inside
        {"bundle:../secret.txt", ErrorKind::OutsideResources},
        {"bundle:sub/../../secret.txt", ErrorKind::OutsideResources},
        {"bundle:sub/../a.txt", ErrorKind::OutsideResources}, // ".." is refused outright
        {"bundle:%2e%2e/secret.txt", ErrorKind::OutsideResources},
        {"bundle:..%2Fsecret.txt", ErrorKind::OutsideResources},
        {"bundle:/etc/passwd", ErrorKind::OutsideResources},
        {"bundle:%2Fetc%2Fpasswd", ErrorKind::OutsideResources},
        {"bundle:///etc/passwd", ErrorKind::OutsideResources},
        {"bundle:link-out.txt", ErrorKind::OutsideResources},
        {"bundle:dir-out/secret.txt", ErrorKind::OutsideResources},
        {"bundle:missing.txt", ErrorKind::NotFound},
        {"bundle:sub", ErrorKind::NotFound}, // a folder is not a resource
        {"bundle:", ErrorKind::InvalidUrl},
        {"bundle:a%2", ErrorKind::InvalidUrl},
        {"bundle:a%00.txt", ErrorKind::InvalidUrl},
    };
    for (const auto& c : cases) {
        auto read = readBundleUrl(res, c.url, 1000);
        if (!c.error) {
            EXPECT_TRUE(read.ok()) << c.url << ": " << read.error().message;
        } else {
            ASSERT_FALSE(read.ok()) << c.url;
            EXPECT_EQ(read.error().kind, *c.error) << c.url << ": " << read.error().message;
        }
    }
}

// Cancelling once progress has arrived must close the connection, as the server sees, and
// runPending then flushes anything already posted so the test can confirm no completion or further
// progress runs.
TEST_F(HttpClientTest, CancelStopsTheTransferAndSilencesItsHandlers) {
    Outcome out;
    auto task = start(*client, server.url("/stall"), out);
    ASSERT_TRUE(loop().runUntil([&] { return !out.progress.empty(); }, 20s));
    task->cancel();
    EXPECT_TRUE(task->isCancelled());
    const auto reportsAtCancel = out.progress.size();
    // The connection is dropped, not left to run.
    ASSERT_TRUE(loop().runUntil([&] { return server.stallClientGone(); }, 20s));
    loop().runPending();
    EXPECT_FALSE(out.result.has_value());
    EXPECT_EQ(out.progress.size(), reportsAtCancel);
    task->cancel(); // idempotent
}

// A main loop that keeps posted tasks until the test runs them, so a test can act between the
// moment a completion is posted and the moment it would run.
class HoldingMainLoop final : public platform::MainLoop {
public:
    explicit HoldingMainLoop(std::shared_ptr<platform::MainLoop> timers)
        : timers_(std::move(timers)) {}
    // The task is queued under the lock, and waiters are woken only after it is released.
    void post(platform::Task task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        cv_.notify_all();
    }
    // owner_ is the thread that built the loop.
    bool isCurrent() const override { return std::this_thread::get_id() == owner_; }
    // Timers go to the wrapped loop; only posted tasks are held back.
    platform::TimerHandle after(platform::Milliseconds d, platform::Task t) override {
        return timers_->after(d, std::move(t));
    }
    platform::TimerHandle every(platform::Milliseconds d, platform::Task t) override {
        return timers_->every(d, std::move(t));
    }
    // Waits up to 20 seconds for at least n queued tasks; false means they never came.
    bool waitForPosts(std::size_t n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 20s, [&] { return tasks_.size() >= n; });
    }
    // The queue is swapped out under the lock and run outside it, so a task that posts again lands
    // in the next batch instead of blocking on the mutex.
    void runAll() {
        std::deque<platform::Task> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& t : tasks)
            t();
    }

private:
    std::shared_ptr<platform::MainLoop> timers_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<platform::Task> tasks_;
    std::thread::id owner_ = std::this_thread::get_id();
};

TEST_F(HttpClientTest, CancelAfterTheCompletionWasPostedStillSilencesIt) {
    for (bool cancel : {false, true}) {
        // Each pass builds a fresh held loop, which uses the fixture's loop for timers and becomes
        // the current platform's loop, so the client's completion waits until runAll; cancelling
        // between the post and the run must still keep the handler from running.
        auto held = std::make_shared<HoldingMainLoop>(scoped.get().mainLoop);
        auto p = platform::Platform::makeForTests(dir.path() / "held", platform::fromMillis(0));
        p.mainLoop = held;
        platform::ScopedPlatform inner(std::move(p));

        bool called = false;
        auto task =
            client->download(server.url("/empty"), nullptr, [&](Result<Bytes>) { called = true; });
        ASSERT_TRUE(held->waitForPosts(1)); // the empty body posts the completion alone
        if (cancel) task->cancel();
        held->runAll();
        EXPECT_EQ(called, !cancel);
    }
}

// Destroying the client while a download stalls must still deliver its completion, as a Cancelled
// error.
TEST_F(HttpClientTest, ShuttingDownEndsRunningDownloadsAsCancelled) {
    Outcome out;
    start(*client, server.url("/stall"), out);
    ASSERT_TRUE(loop().runUntil([&] { return server.stallStarted(); }, 20s));
    client.reset();
    ASSERT_TRUE(loop().runUntil([&] { return out.result.has_value(); }, 20s));
    ASSERT_FALSE(out.result->ok());
    EXPECT_EQ(out.result->error().kind, ErrorKind::Cancelled);
}

// A port on 127.0.0.1 that takes connections (the kernel completes them) and never answers.
class SilentListener {
public:
    // Port 0 lets the kernel choose a free port, which getsockname then reads back; a failure at
    // any step throws, and nothing ever accepts from the listening socket.
    SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on a loopback port");
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/silent"; }

private:
    int fd_;
    int port_ = 0;
};

// A quit stops the background pool and waits for the tasks running on it: a blocking read on
// one of them is abandoned, whether the server trickles its body or takes the request and says
// nothing, so the stop returns at once instead of after the server's or the time-outs' pace.
TEST_F(HttpClientTest, StoppingThePoolAbandonsABlockingRead) {
    SilentListener silent;
    struct Case {
        const char* name;
        std::string url;
        bool trickles;
    } cases[] = {
        {"trickling body", server.url("/stall"), true},
        {"no answer", silent.url(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpOptions options;
        options.resources = resources();
        auto reader = std::make_unique<CurlHttpClient>(options);
        // One worker thread, so the blocking read occupies the whole pool.
        platform::ThreadPoolQueue pool(1);
        std::atomic<bool> reading{false};
        std::promise<Result<Bytes>> read;
        auto result = read.get_future();
        pool.post([&] {
            reading = true;
            read.set_value(reader->readAll(c.url));
        });
        // In the trickling case the server must also have begun its body, so the stop meets a read
        // already in progress.
        ASSERT_TRUE(loop().runUntil(
            [&] { return reading && (!c.trickles || server.stallStarted()); }, 20s));

        // The stop runs on another thread so that a hang can be bounded at 20 seconds.
        auto stopping = std::async(std::launch::async, [&] { pool.stop(); });
        const bool stopped = stopping.wait_for(20s) == std::future_status::ready;
        if (!stopped) reader.reset(); // ends the read, so that the pool can be let go
        stopping.wait();
        EXPECT_TRUE(stopped) << "the stop waited for the read";
        const auto r = result.get();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, ErrorKind::Cancelled);
        // The connection is dropped, not left to run.
        if (c.trickles) {
            EXPECT_TRUE(loop().runUntil([&] { return server.stallClientGone(); }, 20s));
        }
    }
}

TEST(HttpProgress, PercentIsTruncatedAndBounded) {
    struct Case {
        std::int64_t received;
        std::optional<std::int64_t> expected;
        std::optional<int> percent;
    };
    // 199 of 200 is 99.5 percent and truncates to 99; more than expected still gives 100, an
    // expected length of 0 counts as complete, and an unknown length gives no percentage.
    for (const auto& c : std::vector<Case>{{0, 200, 0},
                                           {199, 200, 99},
                                           {200, 200, 100},
                                           {300, 200, 100},
                                           {0, 0, 100},
                                           {5, std::nullopt, std::nullopt}}) {
        EXPECT_EQ((Progress{c.received, c.expected}.percent()), c.percent)
            << c.received << "/" << c.expected.value_or(-1);
    }
}

TEST(HttpText, RedactAndEncode) {
    // Credentials, query and fragment are removed while the port stays; encoding keeps ASCII
    // letters, digits and - _ . ~ and writes "ù" as its two UTF-8 bytes.
    EXPECT_EQ(redactUrl("https://user:pw@host:8080/a/b.json?auth=t#f"),
              "https://host:8080/a/b.json");
    EXPECT_EQ(redactUrl("http://host"), "http://host");
    EXPECT_EQ(redactUrl("bundle:docs/a.pdf?x"), "bundle:docs/a.pdf");
    EXPECT_EQ(encodeComponent("Via Roma 1, Milano & più"),
              "Via%20Roma%201%2C%20Milano%20%26%20pi%C3%B9");
    EXPECT_EQ(encodeComponent("a-b_c.d~"), "a-b_c.d~");
}

TEST(FakeHttpClient, AnswersFromItsTableOnTheMainLoopAndHonoursCancel) {
    testing_support::TempDir dir;
    platform::ScopedPlatform scoped(platform::Platform::makeForTests(dir.path(), {}));
    auto& loop = *scoped.get().manualLoop();
    auto fake = std::make_shared<FakeHttpClient>();
    ScopedHttpClient shared(fake);
    ASSERT_EQ(HttpClient::shared(), fake);

    // respond fills the table, and an address not in it answers 404; while held, completions wait
    // for release, a download cancelled in the meantime is never answered, and all four requests,
    // both reads and both downloads, are recorded.
    fake->respond("http://x/a", toBytes("abc"));
    EXPECT_EQ(toText(HttpClient::shared()->readAll("http://x/a").value()), "abc");
    EXPECT_EQ(HttpClient::shared()->readAll("http://x/none").error().status, 404);

    fake->hold(true);
    std::vector<std::string> got;
    auto kept =
        fake->download("http://x/a", nullptr, [&](Result<Bytes> r) { got.push_back(toText(*r)); });
    auto dropped =
        fake->download("http://x/a", nullptr, [&](Result<Bytes>) { got.push_back("!"); });
    loop.runPending();
    EXPECT_TRUE(got.empty()); // nothing is delivered inside download() or while held
    dropped->cancel();
    fake->release();
    loop.runPending();
    EXPECT_EQ(got, std::vector<std::string>{"abc"});
    EXPECT_EQ(fake->requests().size(), 4u);
}

} // namespace

// A test or a window that ends while a completion still waits on its main loop must free the
// loop and everything the completion holds.
TEST_F(HttpClientTest, ACompletionLeftOnAnEndedLoopDoesNotKeepTheLoopAlive) {
    std::weak_ptr<platform::MainLoop> loopSeen;
    {
        platform::ScopedPlatform inner{platform::Platform::makeForTests(
            dir.path() / "inner", testing_support::romeTime("2024-05-01 10:00:00"))};
        loopSeen = inner.get().mainLoop;
        HttpOptions options;
        options.resources = resources();
        auto local = std::make_unique<CurlHttpClient>(options);
        Outcome out;
        auto handle = start(*local, "bundle:a.txt", out);
        local.reset(); // finishes the read, whose completion now waits on the loop, never run
        EXPECT_FALSE(out.result);
    }
    // The handle and the callbacks went out of scope with the inner platform, so the expired
    // pointer shows that the unrun completion forms no cycle keeping the loop alive.
    EXPECT_TRUE(loopSeen.expired());
}
