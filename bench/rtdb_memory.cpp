// Peak memory of the REST backend fed one event that never ends: on six streams at once, as the
// catalogue's synchronisation opens them, and on one single read. The figure is the peak growth
// of the resident size over the event size cap, measured in the same run.
#include "BenchSupport.h"
#include "Loopback.h"
#include "ProcessMemory.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/RestBackend.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rtdb = platform::rtdb;

namespace {

// 64 << 20 bytes, which is 64 MiB. It is the backend's event size cap, the unit of the server's
// stopping point (8 caps) and the divisor of every peak figure.
constexpr std::size_t kCap = std::size_t(64) << 20;

using bench::resetPeak;
using bench::statusKiB;

// Answers every stream with a "put" whose data never ends, and every single read with a body
// that never ends, until the client leaves. Counts the bytes sent.
class EndlessServer {
public:
    // One acceptor thread starts a new serving thread for each connection, so all six streams are
    // fed at once.
    EndlessServer() {
        listen_ = bench::listenOnLoopback(64, port_);
        acceptor_ = std::thread([this] { accept(); });
    }
    // The acceptor is joined first, so no thread is added to `served_` while the loop below joins
    // them. Each serving thread notices `stop_` within one 100 ms poll.
    ~EndlessServer() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        acceptor_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : served_)
            t.join();
        ::close(listen_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::size_t sent() const { return sent_; }

private:
    // `mutex_` guards `served_` between this thread and the destructor.
    void accept() {
        while (!stop_) {
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard lock(mutex_);
            served_.emplace_back([this, fd] { serve(fd); });
        }
    }
    void serve(int fd) {
        char buffer[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, std::size_t(n));
        }
        // A request that mentions "text/event-stream" gets a stream; anything else gets the
        // single-read answer.
        const bool stream = request.find("text/event-stream") != std::string::npos;
        // Both heads open a JSON string and never close it, so the event data or the body only
        // grows until the client gives up.
        std::string head = stream ? "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                    "Connection: close\r\n\r\nevent: put\ndata: {\"path\":\"/\","
                                    "\"data\":\""
                                  : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                    "Connection: close\r\n\r\n\"";
        // 256 KiB of 'x', sent over and over after the head.
        const std::string chunk(256 * 1024, 'x');
        bool first = true;
        while (!stop_) {
            const std::string& piece = first ? head : chunk;
            std::size_t at = 0;
            while (at < piece.size() && !stop_) {
                // The 100 ms poll lets a client that has stopped reading still see `stop_` take
                // effect. On timeout, `continue` rechecks the loop condition.
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                ssize_t n = ::send(fd, piece.data() + at, piece.size() - at, MSG_NOSIGNAL);
                // A failed send means the client has left, and this connection's thread ends.
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                at += std::size_t(n);
                sent_ += std::size_t(n);
            }
            first = false;
        }
        ::close(fd);
    }
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Atomic because every serving thread adds to it while the benchmark thread reads it through
    // `sent()`.
    std::atomic<std::size_t> sent_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> served_;
};

// Each benchmark's backend gets the 64 MiB cap and reconnect delays of 10 to 40 ms, so a dropped
// stream is reopened and fed again within the run.
rtdb::RestOptions options(const std::filesystem::path& root) {
    rtdb::RestOptions o;
    o.cacheDirectory = root / "cache";
    o.maxEventBytes = kCap;
    o.reconnectDelay = std::chrono::milliseconds(10);
    o.reconnectDelayMax = std::chrono::milliseconds(40);
    return o;
}

// A function-local static, filled by the benchmarks and printed by main after Shutdown.
std::map<std::string, double>& figures() {
    static std::map<std::string, double> f;
    return f;
}

// Six streams, as the catalogue's synchronisation opens them, each fed the endless event, until
// the server has sent eight caps' worth of it.
void BM_EndlessEventOnSixStreams(benchmark::State& state) {
    platform::setLogEnabled(false);
    bench::ScratchPlatform bp;
    double worst = 0;
    for (auto _ : state) {
        EndlessServer server;
        // RSS is read before the peak is reset, so growth is VmHWM minus this baseline, in KiB.
        const long start = statusKiB("VmRSS");
        resetPeak();
        int cancelled = 0;
        {
            // The block destroys the database and its handles before the peak is read and before
            // the server's destructor runs.
            auto db = std::make_shared<rtdb::Database>(
                std::make_shared<rtdb::RestBackend>(server.url(), options(bp.root())));
            std::vector<rtdb::Handle> handles;
            for (const char* location : {"prod/EventType", "prod/EventLeaders", "prod/Constants",
                                         "prod/Media", "prod/News", "prod/Events"})
                handles.push_back(db->reference(location).observe(
                    rtdb::EventType::ChildAdded, [](const rtdb::DataSnapshot&) {},
                    [&](const rtdb::DatabaseError&) { ++cancelled; }));
            // Stops once the server has sent 8 caps (512 MiB) or all six streams have reported an
            // error, with at most 120 s.
            bp.loop().runUntil([&] { return server.sent() >= 8 * kCap || cancelled == 6; },
                               std::chrono::seconds(120));
        }
        // KiB times 1024 gives bytes, divided by the cap: a growth of 98,304 KiB (96 MiB) gives
        // 1.5. The worst of the three iterations is kept.
        worst = std::max(worst, double(statusKiB("VmHWM") - start) * 1024 / double(kCap));
    }
    state.counters["peak/cap"] = worst;
    figures()["six streams"] = worst;
}
BENCHMARK(BM_EndlessEventOnSixStreams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One single read whose answer never ends, until it fails above the cap.
void BM_EndlessSingleRead(benchmark::State& state) {
    platform::setLogEnabled(false);
    bench::ScratchPlatform bp;
    double worst = 0;
    for (auto _ : state) {
        EndlessServer server;
        const long start = statusKiB("VmRSS");
        resetPeak();
        bool failed = false;
        {
            auto db = std::make_shared<rtdb::Database>(
                std::make_shared<rtdb::RestBackend>(server.url(), options(bp.root())));
            db->reference("prod/EventType")
                .observeSingleValue([](const rtdb::DataSnapshot&) {},
                                    [&](const rtdb::DatabaseError&) { failed = true; });
            // Runs until the error handler fires; the cap should make the single read fail.
            bp.loop().runUntil([&] { return failed; }, std::chrono::seconds(120));
        }
        // Runs callbacks queued while the database was torn down, before the result is checked.
        bp.loop().runPending();
        if (!failed) state.SkipWithError("the read never failed");
        worst = std::max(worst, double(statusKiB("VmHWM") - start) * 1024 / double(kCap));
    }
    state.counters["peak/cap"] = worst;
    figures()["single read"] = worst;
}
BENCHMARK(BM_EndlessSingleRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio times 64 gives MiB: 1.25 prints 80 MiB.
    for (const auto& [name, ratio] : figures())
        std::printf("endless event, %s: peak RSS growth %.0f MiB = %.2f x the cap of %zu MiB "
                    "(target 1.5)\n",
                    name.c_str(), ratio * double(kCap >> 20), ratio, kCap >> 20);
    return 0;
}
