// First attach of a 10,000-child node through each backend, beside parsing the same JSON alone.
// The listener reads every child's value, as the app's do: a backend that hands values over
// unread pays for reading them there.
#include "BenchSupport.h"
#include "Loopback.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "platform/rtdb/RestBackend.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::Json;
namespace rtdb = platform::rtdb;

namespace {
using bench::kFrameMs;

// Number of children in the node; `attach` waits for exactly this many ChildAdded calls, and each
// children/s counter uses it as the work done per iteration.
constexpr int kChildren = 10000;

// An events node shaped like the catalogue's.
const std::string& nodeText() {
    // Built once, on the first call, and shared by the parse benchmark, the file written for the
    // local backend and the stream server's body, so every path reads the same text.
    static const std::string text = [] {
        Json node = Json::object();
        for (int i = 0; i < kChildren; ++i) {
            // Keys run from 100000 to 109999, so every child id has six digits.
            std::string id = std::to_string(100000 + i);
            // The fields' `data_inizio` is "2024" followed by `1000 + i % 300`: i = 0 gives
            // "20241000", and i = 299 gives "20241299".
            node[id] = {{"details",
                         {{"ID", 100000 + i},
                          {"post_title", "Corso di aggiornamento " + id},
                          {"post_status", "publish"},
                          {"post_modified", "2024-01-05 10:00:00"}}},
                        {"fields",
                         {{"tipologia_evento", Json::array({"FAD"})},
                          {"data_inizio", "2024" + std::to_string(1000 + i % 300)},
                          {"data_fine", "20241231"},
                          {"citta", "Roma"},
                          {"crediti_ecm", "12"}}},
                        {"image", {{"medium", "https://example.invalid/" + id + ".jpg"}}}};
        }
        // Serialised here, once, so no benchmark's figure includes the cost of dumping.
        return platform::json::dump(node);
    }();
    return text;
}

// Observes ChildAdded on prod/events and pumps the manual main loop until every child has arrived
// or 60 s pass. It returns the count so the caller can tell a timeout from a full attach.
int attach(const std::shared_ptr<rtdb::Database>& db, platform::ManualMainLoop& loop) {
    // The observer's callbacks run while `loop.runUntil` pumps this thread, so a plain int is
    // enough here.
    int received = 0;
    db->reference("prod/events")
        .observe(rtdb::EventType::ChildAdded, [&](const rtdb::DataSnapshot& snapshot) {
            // Forces each child's value to be read, so a backend that hands values over unread
            // pays for reading them inside the measured attach.
            benchmark::DoNotOptimize(snapshot.value().size());
            ++received;
        });
    // On timeout this returns fewer than kChildren, and the caller reports "children missing".
    loop.runUntil([&] { return received == kChildren; }, std::chrono::seconds(60));
    return received;
}

// Answers every request with one event stream holding a "put" of the whole node.
class StreamServer {
public:
    // `listenOnLoopback` fills `port_`, which `url()` reports. `body_` is complete before the
    // thread starts, so `serve` reads it without a lock.
    StreamServer() {
        listen_ = bench::listenOnLoopback(16, port_);
        // One HTTP response that carries a single server-sent event: a "put" at path "/" whose
        // data is the whole node.
        body_ = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n"
                "event: put\ndata: {\"path\":\"/\",\"data\":" +
                nodeText() + "}\n\n";
        // Started last, so `listen_`, `port_` and `body_` are all set before `serve` reads them.
        thread_ = std::thread([this] { serve(); });
    }
    // Setting `stop_` and shutting down the listening socket makes a blocked `accept` fail, so
    // `serve` returns. The join comes before `close`, so the descriptor is not closed while the
    // thread may still use it.
    ~StreamServer() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    // Handles one connection at a time. It reads the request header, sends the whole body, then
    // holds the connection open until the client closes it or `stop_` is set.
    void serve() {
        while (!stop_) {
            int fd = ::accept(listen_, nullptr, nullptr);
            // `accept` fails once the destructor has shut the socket down, and that ends the
            // thread.
            if (fd < 0) return;
            char buffer[4096];
            std::string request;
            // Reads until the blank line that ends the header. EOF or an error stops the reading
            // early, and the body is still sent.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, std::size_t(n));
            }
            std::size_t sent = 0;
            // Loops because `send` may write only part of the body. MSG_NOSIGNAL turns a peer that
            // has gone into an error return instead of SIGPIPE.
            while (sent < body_.size()) {
                ssize_t n = ::send(fd, body_.data() + sent, body_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += std::size_t(n);
            }
            // Keep the stream open until the client leaves.
            while (!stop_) {
                pollfd p{fd, POLLIN, 0};
                // The 100 ms poll timeout means `stop_` is rechecked at least that often. A read
                // of 0 or less means the client closed the connection or it failed.
                if (::poll(&p, 1, 100) > 0 && ::read(fd, buffer, sizeof buffer) <= 0) break;
            }
            ::close(fd);
        }
    }
    int listen_ = -1;
    int port_ = 0;
    std::string body_;
    // Atomic because the destructor writes it on one thread while `serve` reads it on the server
    // thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The baseline: parsing the same text alone, with no backend, listener or main loop.
void BM_ParseOnly(benchmark::State& state) {
    const auto& text = nodeText();
    for (auto _ : state) {
        Json node = platform::json::parse(text);
        benchmark::DoNotOptimize(node.size());
    }
    // An iteration-invariant rate multiplies kChildren by the iteration count and divides by the
    // time, giving children per second; the reporter compares these rates across benchmarks.
    state.counters["children/s"] =
        benchmark::Counter(double(kChildren), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalFirstAttach(benchmark::State& state) {
    platform::setLogEnabled(false);
    bench::ScratchPlatform bp;
    auto file = bp.root() / "tree.json";
    // Wraps the node under prod/events, the path that `attach` observes.
    platform::writeFileAtomically(file, "{\"prod\":{\"events\":" + nodeText() + "}}");
    // Each iteration builds a new Database and LocalBackend, so every pass is a first attach,
    // including loading the file.
    for (auto _ : state) {
        // Loading the file is part of a first attach on a fresh start.
        auto db =
            std::make_shared<rtdb::Database>(std::make_shared<rtdb::LocalBackend>(file, false));
        if (attach(db, bp.loop()) != kChildren) state.SkipWithError("children missing");
    }
    state.counters["children/s"] =
        benchmark::Counter(double(kChildren), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LocalFirstAttach)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestFirstAttach(benchmark::State& state) {
    platform::setLogEnabled(false);
    bench::ScratchPlatform bp;
    // One server serves every iteration; each new RestBackend opens its own request and receives
    // the whole node again.
    StreamServer server;
    for (auto _ : state) {
        rtdb::RestOptions options;
        options.cacheDirectory = bp.root() / "cache";
        auto db = std::make_shared<rtdb::Database>(
            std::make_shared<rtdb::RestBackend>(server.url(), options));
        if (attach(db, bp.loop()) != kChildren) state.SkipWithError("children missing");
    }
    state.counters["children/s"] =
        benchmark::Counter(double(kChildren), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RestFirstAttach)->Unit(benchmark::kMillisecond)->UseRealTime();

// A year of the archive read for the first time from a file catalogue of 50,000 courses (about
// one in eight in the year): the longest the main thread is busy in one go, from the read's call
// until its answer has been handed over, against one 16 ms frame. The answer's records are read
// off the main thread, as the app's year read does.
constexpr int kYearCourses = 50000;
// One figure per iteration: the longest single stretch the main thread spent on the read. Finalize
// takes their median and worst.
std::vector<double> gYearPass;

void BM_LocalFirstYearRead(benchmark::State& state) {
    platform::setLogEnabled(false);
    bench::ScratchPlatform bp;
    Json posts = Json::object();
    for (int i = 0; i < kYearCourses; ++i) {
        Json post = bench::coursePost(100000 + i, "", "");
        char day[16];
        // Year is 2019 + i % 8, month is 1 + i % 12, day is 1 + i % 28. For i = 4 this gives
        // "20230505". Only i % 8 == 4 lands in 2023, so one course in eight.
        std::snprintf(day, sizeof day, "%04d%02d%02d", 2019 + i % 8, 1 + i % 12, 1 + i % 28);
        post["fields"]["data_inizio"] = day;
        post["fields"]["data_fine"] = day;
        posts[std::to_string(100000 + i)] = std::move(post);
    }
    // This backend takes the tree as Json, so no file is written or loaded.
    auto db = std::make_shared<rtdb::Database>(std::make_shared<rtdb::LocalBackend>(
        Json{{"prod", {{"wp", {{"posts", {{"post", std::move(posts)}}}}}}}}));
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    for (auto _ : state) {
        std::atomic<bool> answered{false};
        std::atomic<std::size_t> records{0};
        double longest = 0;
        // `longest` first holds the time the `observeSingleValue` call itself took on this thread;
        // the loop below can only raise it.
        const auto call = Clock::now();
        // The start and end bounds are eight-digit strings, the same shape as the `data_inizio`
        // values set above.
        db->reference("prod/wp/posts/post")
            .orderByChild("fields/data_inizio")
            .startAt("20230101")
            .endAt("20231231")
            .observeSingleValue(
                [&](const rtdb::DataSnapshot& snapshot) {
                    // The value handler only posts. The snapshot is captured by value into a
                    // background task, which reads the records off the main thread. `records` and
                    // `answered` are atomics because that task writes them.
                    platform::current().background->post([&, snapshot] {
                        records = snapshot.value().size();
                        answered = true;
                    });
                },
                [&](const rtdb::DatabaseError&) { answered = true; });
        longest = ms(Clock::now() - call);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        // Each pass runs the main-loop tasks pending at that moment and is timed on its own. The
        // yield lets the background task progress between passes.
        while (!answered && Clock::now() < deadline) {
            const auto pass = Clock::now();
            bp.loop().runPending();
            longest = std::max(longest, ms(Clock::now() - pass));
            std::this_thread::yield();
        }
        if (records.load() == 0) state.SkipWithError("the year was never answered");
        gYearPass.push_back(longest);
    }
    // After all iterations, waits for the background pool to go idle before `bp` is destroyed; the
    // wait applies only when the background queue is a ThreadPoolQueue.
    if (auto pool =
            std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background))
        pool->waitIdle();
}
BENCHMARK(BM_LocalFirstYearRead)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a file catalogue of 50,000 courses as the app does (the tree read aside), beside the
// same file read at once: the calling thread's time, against one 16 ms frame.
std::map<bool, std::vector<double>> gOpenCall;

// Argument 0 reads the file at once; argument 1 sets `loadAside`. Only the LocalBackend
// constructor's time goes into `gOpenCall`.
void BM_LocalOpenLargeFile(benchmark::State& state) {
    const bool aside = state.range(0) != 0;
    platform::setLogEnabled(false);
    bench::ScratchPlatform bp;
    const auto file = bp.root() / "catalogue.json";
    {
        // The scope frees the 50,000-post Json before the iterations start. Every post uses
        // `dayText(i % 300)` as both its start and its end.
        Json posts = Json::object();
        for (int i = 0; i < kYearCourses; ++i)
            posts[std::to_string(100000 + i)] =
                bench::coursePost(100000 + i, bench::dayText(i % 300), bench::dayText(i % 300));
        platform::writeFileAtomically(
            file, platform::json::dump(Json{{"prod", {{"wp", {{"posts", {{"post", posts}}}}}}}}));
    }
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        rtdb::LocalOptions options;
        // With watching off, only the load itself is measured.
        options.watch = false;
        options.loadAside = aside;
        const auto call = Clock::now();
        auto backend = std::make_shared<rtdb::LocalBackend>(file, options);
        gOpenCall[aside].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - call).count());
        // Until it holds the tree, outside the figure.
        std::atomic<bool> read{false};
        // A single read of prod/wp waits until the backend holds the tree, so no iteration
        // overlaps the previous load.
        std::make_shared<rtdb::Database>(backend)->reference("prod/wp").observeSingleValue(
            [&read](const rtdb::DataSnapshot&) { read = true; }, {});
        bp.loop().runUntil([&read] { return read.load(); }, std::chrono::seconds(60));
        if (!read) state.SkipWithError("the tree was never read");
    }
}
// Registers two runs, aside:0 and aside:1, three iterations each.
BENCHMARK(BM_LocalOpenLargeFile)
    ->ArgName("aside")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Prints each backend's rate as a share of the parse rate measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints the table first, then keeps the children/s value of each iteration run by function
    // name, so the aside argument or any other suffix is dropped from the key.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            auto it = run.counters.find("children/s");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                rates_[run.run_name.function_name] = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!gYearPass.empty()) {
            auto sorted = gYearPass;
            std::sort(sorted.begin(), sorted.end());
            // The middle element of the sorted list: with 5 iterations, index 2.
            const double median = sorted[sorted.size() / 2];
            std::printf("first read of an archive year, %d courses in a file catalogue: longest "
                        "main-thread pass %.1f ms (worst %.1f); one frame %.0f ms; ratio %.2f "
                        "(goal <= 1)\n",
                        kYearCourses, median, sorted.back(), kFrameMs, median / kFrameMs);
        }
        // Printed only when the aside run took place. The read-at-once figure shows 0.0 if that
        // run was filtered out.
        if (gOpenCall.count(true)) {
            // Takes the vector by value and sorts the copy, so `gOpenCall` keeps its order.
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            const double aside = median(gOpenCall[true]);
            std::printf("opening a file catalogue of %d courses: the calling thread %.1f ms "
                        "(read at once %.1f ms); one frame %.0f ms; ratio %.2f (goal <= 1)\n",
                        kYearCourses, aside,
                        gOpenCall.count(false) ? median(gOpenCall[false]) : 0.0, kFrameMs,
                        aside / kFrameMs);
        }
        // Operator[] inserts 0 when the parse run is absent, and then no ratios are printed.
        double parse = rates_["BM_ParseOnly"];
        if (parse <= 0) return;
        // Each ratio is the backend's rate divided by the parse rate: 5,000 against 20,000
        // children/s prints 0.25.
        for (const char* name : {"BM_LocalFirstAttach", "BM_RestFirstAttach"})
            if (rates_.count(name))
                std::printf("%s: %.0f children/s = %.2f x parsing alone (%.0f children/s)\n", name,
                            rates_[name], rates_[name] / parse, parse);
    }

private:
    std::map<std::string, double> rates_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Exits with 1 when arguments are left over that Google Benchmark did not take.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
