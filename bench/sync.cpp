// The first synchronisation of a 10,000-event catalogue, from the attaching of the listeners
// until the last event is stored and announced, beside raw SQLite inserting and committing one
// event row at a time with the store's pragmas in the same run. Prints events per second, the
// ratio to the raw rate, and the peak resident memory of the process.
#include "BenchSupport.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "services/MyApp.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using platform::Json;

using bench::benchNow;
using bench::coursePost;
using bench::dayText;
using bench::Home;

namespace {

constexpr int kEvents = 10000;

// Every event is running or coming, so the first synchronisation stores all of them. Courses
// that are running (started, not ended) are reported by the end-date window only; coming ones
// by both windows, as the listeners are specified: `reports` counts the child-added reports.
struct Catalogue {
    Json tree;
    int reports = 0;
    Catalogue() {
        Json events = Json::object();
        for (int i = 1; i <= kEvents; ++i) {
            bool running = i % 4 == 0;
            int start = running ? -(i % 20) - 1 : i % 200;
            events[std::to_string(i)] = coursePost(i, dayText(start), dayText(start + 30));
            reports += running ? 1 : 2;
        }
        tree = Json{{"prod", {{"wp", {{"posts", {{"post", events}}}}}}}};
    }
};

const Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

// Starts a new high-water mark of the resident memory (Linux).
void resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

double gRawRate = 0;
double gSyncRate = 0;
double gPeakMegabytes = 0;

void BM_RawInsertCommit(benchmark::State& state) {
    bench::rawInsertCommit(state);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawInsertCommit)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

void BM_FirstSynchronisation(benchmark::State& state) {
    const Catalogue& data = catalogue();
    long peakKilobytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Home home;
        platform::ScopedPlatform scoped(
            platform::Platform::makeForTests(home.root, benchNow(), "Europe/Rome"));
        platform::setLogEnabled(false);
        MyApp::resetForTests();
        auto backend = std::make_shared<platform::rtdb::LocalBackend>(data.tree);
        auto previous = platform::rtdb::Database::setInstance(
            std::make_shared<platform::rtdb::Database>(backend));
        std::atomic<int> added{0};
        auto token = platform::current().notifications->addObserver(
            "EVENT_EVENTS_ADDED", [&added](const Json&) { ++added; });
        auto& loop = *platform::current().manualLoop();
        resetPeakResident();
        state.ResumeTiming();

        MyApp::configure();
        loop.runUntil([&] { return added.load() >= data.reports; }, std::chrono::minutes(10));

        state.PauseTiming();
        peakKilobytes = std::max(peakKilobytes, peakResidentKilobytes());
        if (added.load() < data.reports) state.SkipWithError("the synchronisation did not end");
        platform::current().notifications->removeObserver(token);
        MyApp::resetForTests();
        platform::rtdb::Database::setInstance(previous);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["events_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kEvents), benchmark::Counter::kIsRate);
    // The process's peak during the synchronisation: the cloud tree held by the local backend
    // and its query views, the store and the queues.
    state.counters["peak_rss_MB"] = static_cast<double>(peakKilobytes) / 1024.0;
    gPeakMegabytes = static_cast<double>(peakKilobytes) / 1024.0;
}
BENCHMARK(BM_FirstSynchronisation)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Reports the rates and their ratio after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto it = run.counters.find("rows_per_s");
            if (it != run.counters.end()) gRawRate = it->second.value;
            it = run.counters.find("events_per_s");
            if (it != run.counters.end()) gSyncRate = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (gRawRate > 0 && gSyncRate > 0) {
        std::printf("first synchronisation: %.0f events/s; raw insert-and-commit: %.0f rows/s; "
                    "ratio %.2f (goal >= 0.50); peak RSS during the synchronisation %.1f MB\n",
                    gSyncRate, gRawRate, gSyncRate / gRawRate, gPeakMegabytes);
    }
    benchmark::Shutdown();
    return 0;
}
