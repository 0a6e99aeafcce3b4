// How long a screen waits during the first synchronisation. The core starts on a 10,000-event
// tree; from just before it is configured until the last event is stored, a probe is posted to
// the main queue every 5 ms (5 ms after the previous one ended) and reads the store the way the
// event list does: the events available from today, then those of one kind. A probe's delay is
// how late it started on the main queue plus how long it was blocked on the store lock; its
// own reading time is reported apart, beside the same read on the idle store after the
// synchronisation (the baseline).
#include "BenchSupport.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventFilterManager.h"
#include "services/MyEventsManager.h"
#include "store/StoreLock.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using platform::Json;
using Clock = std::chrono::steady_clock;
using bench::millis;

namespace {

constexpr int kEvents = 10000;
constexpr const char* kKind = "59a2104ef3237945cd8378a51f853ca8"; // the posts' "categoria"

struct Catalogue {
    std::string text;
    int reports = 0;
};

const Catalogue& catalogue() {
    static const Catalogue c = [] {
        std::vector<std::string> days;
        for (int d = -21; d <= 230; ++d)
            days.push_back(bench::dayText(d));
        auto day = [&days](int offset) { return days[static_cast<std::size_t>(offset + 21)]; };
        Catalogue out;
        Json events = Json::object();
        for (int i = 1; i <= kEvents; ++i) {
            bool running = i % 4 == 0;
            int start = running ? -(i % 20) - 1 : i % 200;
            events[std::to_string(i)] = bench::coursePost(i, day(start), day(start + 30));
            out.reports += running ? 1 : 2;
        }
        out.text = platform::json::dump(Json{{"prod", {{"wp", {{"posts", {{"post", events}}}}}}}});
        return out;
    }();
    return c;
}

// The event list's read: available events, then one kind.
std::size_t readLikeTheList() {
    auto events = MyApp::dataManager()->eventsManager()->getAllEventsAvailable();
    MyEventFilterManager filter;
    filter.setFilter_EventType({kKind});
    return filter.getEventsFiltered(events, std::string(), true, true, true, true, true).size();
}

struct Figures {
    std::vector<double> delays, reads, late, blocked;
    double idleRead = 0, syncSeconds = 0, configureMs = 0;
    int probes = 0;
};
Figures gFigures;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void BM_ProbesDuringFirstSynchronisation(benchmark::State& state) {
    const Catalogue& data = catalogue();
    for (auto _ : state) {
        bench::Home home;
        const auto file = home.root / "catalogue.json";
        platform::writeFileAtomically(file, data.text);
        platform::ScopedPlatform scoped(
            platform::Platform::makeForTests(home.root, bench::benchNow(), "Europe/Rome"));
        platform::setLogEnabled(false);
        MyApp::resetForTests();
        std::atomic<int> added{0};
        auto token = platform::current().notifications->addObserver(
            "EVENT_EVENTS_ADDED", [&added](const Json&) { ++added; });
        auto& loop = *platform::current().manualLoop();
        auto previous =
            platform::rtdb::Database::setInstance(std::make_shared<platform::rtdb::Database>(
                std::make_shared<platform::rtdb::LocalBackend>(file, false)));

        // The prober posts the next probe 5 ms after the previous one ended.
        std::mutex mutex;
        std::condition_variable cv;
        bool probeDone = true, stop = false;
        std::thread prober([&] {
            std::unique_lock lock(mutex);
            while (!stop) {
                cv.wait(lock, [&] { return probeDone || stop; });
                if (stop) break;
                probeDone = false;
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const auto posted = Clock::now();
                platform::current().mainLoop->post([&, posted] {
                    const auto started = Clock::now();
                    const auto waitedBefore = store::StoreLock::waitedOnThisThread();
                    if (MyApp::dataManager()) benchmark::DoNotOptimize(readLikeTheList());
                    const auto ended = Clock::now();
                    const auto waited = store::StoreLock::waitedOnThisThread() - waitedBefore;
                    gFigures.delays.push_back(millis(started - posted) + millis(waited));
                    gFigures.reads.push_back(millis(ended - started - waited));
                    gFigures.late.push_back(millis(started - posted));
                    gFigures.blocked.push_back(millis(waited));
                    ++gFigures.probes;
                    std::lock_guard done(mutex);
                    probeDone = true;
                    cv.notify_all();
                });
                lock.lock();
            }
        });

        const auto started = Clock::now();
        MyApp::configure();
        gFigures.configureMs = std::max(gFigures.configureMs, millis(Clock::now() - started));
        loop.runUntil([&] { return added.load() >= data.reports; }, std::chrono::minutes(5));
        gFigures.syncSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        {
            std::lock_guard lock(mutex);
            stop = true;
            cv.notify_all();
        }
        prober.join();
        loop.runPending(); // a probe posted last
        if (added.load() < data.reports) state.SkipWithError("the synchronisation did not end");

        // The same read on the store at rest.
        std::vector<double> idle;
        for (int i = 0; i < 5; ++i) {
            const auto t = Clock::now();
            benchmark::DoNotOptimize(readLikeTheList());
            idle.push_back(millis(Clock::now() - t));
        }
        gFigures.idleRead = percentile(idle, 0.5);

        platform::current().notifications->removeObserver(token);
        MyApp::resetForTests();
        platform::rtdb::Database::setInstance(previous);
    }
    state.counters["probes"] = gFigures.probes;
    state.counters["worst_delay_ms"] = percentile(gFigures.delays, 1.0);
    state.counters["p99_delay_ms"] = percentile(gFigures.delays, 0.99);
}
BENCHMARK(BM_ProbesDuringFirstSynchronisation)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto& f = gFigures;
    if (f.probes > 0) {
        std::printf("probes during the first synchronisation of %d events (%.1f s, %d probes; "
                    "configure itself %.1f ms): delay worst %.1f ms (goal <= 16), p99 %.1f ms "
                    "(goal <= 8), median %.2f ms; the list's read during it: median %.1f ms, "
                    "worst %.1f ms, on the store at rest %.1f ms (ratio %.2f); start worst %.1f "
                    "median %.2f ms, "
                    "wait for the store worst %.1f median %.2f ms\n",
                    kEvents, f.syncSeconds, f.probes, f.configureMs, percentile(f.delays, 1.0),
                    percentile(f.delays, 0.99), percentile(f.delays, 0.5), percentile(f.reads, 0.5),
                    percentile(f.reads, 1.0), f.idleRead,
                    percentile(f.reads, 1.0) / std::max(f.idleRead, 1e-9), percentile(f.late, 1.0),
                    percentile(f.late, 0.5), percentile(f.blocked, 1.0),
                    percentile(f.blocked, 0.5));
    }
    benchmark::Shutdown();
    return 0;
}
