// The store against raw SQLite in the same run: events upserted per second with a save after
// every upsert, and the read of the available events of a 10,000-event store. Prints the two
// ratios at the end.
#include "BenchSupport.h"
#include "model/RecordConversion.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventsDBManager.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sqlite3.h>

namespace fs = std::filesystem;
using platform::Json;

namespace {

// A course starting startOffset days from the pinned day, lasting two days; one in ten is a
// draft, which the available events leave out.
Json post(long long id, int startOffset) {
    // The course lasts from day `startOffset` to `startOffset + 2`. Ids divisible by 10 get
    // "post_status" set to "draft": 1,000 of the 10,000 in TenThousand.
    Json event =
        bench::coursePost(id, bench::dayText(startOffset), bench::dayText(startOffset + 2));
    if (id % 10 == 0) event["post_status"] = "draft";
    return event;
}

// The app's store in a fresh folder, with logging off so that the figures measure the store.
struct AppStore {
    // Declared before `scoped` because the platform is built on `home.root`; members are destroyed
    // in reverse order, so the platform ends before the home folder.
    bench::Home home;
    platform::ScopedPlatform scoped{
        platform::Platform::makeForTests(home.root, bench::benchNow(), "Europe/Rome")};
    std::shared_ptr<MyEventsDBManager> events;
    // Resets the app, initialises the database and loads the DB_Events entities, so the figures
    // exclude that first load.
    AppStore() {
        platform::setLogEnabled(false);
        MyApp::resetForTests();
        MyApp::dbManager()->initialize();
        events = MyApp::dbManager()->eventsDBManager();
        MyApp::coreDataManager()->fetchAllEntitiesOfType("DB_Events");
    }
    // The body runs before the members are destroyed, so the app lets go of the store while the
    // platform and folder still exist.
    ~AppStore() { MyApp::resetForTests(); }
    fs::path file() const { return platform::current().paths->documents() / "MyDataBase.sqlite"; }
};

void BM_StoreUpsertEvent(benchmark::State& state) {
    AppStore store;
    Json event = post(0, 10);
    long long id = 0;
    // Each iteration uses a new id, so every call inserts a new row rather than updating one.
    for (auto _ : state) {
        event["ID"] = ++id;
        benchmark::DoNotOptimize(store.events->insertUpdateEvent(std::to_string(id), event));
    }
    // Produces the items_per_second counter that the reporter keeps for the upsert ratio.
    state.SetItemsProcessed(state.iterations());
}
// Rates by wall-clock time: a commit waits for the disk, not only for the processor.
BENCHMARK(BM_StoreUpsertEvent)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_RawInsertCommit(benchmark::State& state) {
    bench::rawInsertCommit(state);
}
BENCHMARK(BM_RawInsertCommit)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// 10,000 events starting from 200 days ago to 200 days ahead: about half are available.
struct TenThousand : AppStore {
    // The start offset is `id % 400 - 200`: id 1 gives -199, id 200 gives 0, id 399 gives 199, id
    // 400 gives -200. Rows are created directly in the core data manager and saved once at the
    // end.
    TenThousand() {
        auto core = MyApp::coreDataManager();
        for (long long id = 1; id <= 10000; ++id) {
            MyEvent e;
            e.setFromOnlineDictionary(post(id, static_cast<int>(id % 400) - 200));
            auto row = std::dynamic_pointer_cast<DB_Events>(core->createEntity("DB_Events"));
            row->setEventId(e.details.eventId);
            row->setJson_details(e.details.getJson(DATA_FOR_DATABASE));
            row->setJson_fields(e.customFields.getJson(DATA_FOR_DATABASE));
            row->setJson_images(e.images.getJson(DATA_FOR_DATABASE));
            row->setTitle(e.details.title);
            row->setStart_date(e.customFields.getStartDate_asDate());
            row->setEnd_date(e.customFields.getEndDate_asDate());
        }
        core->saveForced();
    }
};

void BM_StoreReadAvailable(benchmark::State& state) {
    TenThousand store;
    std::size_t n = 0;
    for (auto _ : state) {
        auto events = store.events->getAllEventsAvailable();
        n = events.size();
        benchmark::DoNotOptimize(events);
    }
    // The count from the last iteration, so it can be checked against the raw scan's count.
    state.counters["events"] = static_cast<double>(n);
}
BENCHMARK(BM_StoreReadAvailable)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RawScanAvailable(benchmark::State& state) {
    TenThousand store;
    sqlite3* db = nullptr;
    sqlite3_open(store.file().c_str(), &db);
    sqlite3_exec(db, bench::kStorePragmas, nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT json_details, json_fields, json_images FROM DB_Events"
                       " WHERE start_date >= ? OR end_date >= ?",
                       -1, &select, nullptr);
    auto& p = platform::current();
    // The start of today in milliseconds, bound to both placeholders.
    std::int64_t today = platform::toMillis(p.calendar->startOfDay(p.clock->now()));
    std::size_t n = 0;
    // The view points into SQLite's row buffer and is parsed before the next step.
    auto text = [&](int column) {
        return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
                                static_cast<std::size_t>(sqlite3_column_bytes(select, column)));
    };
    for (auto _ : state) {
        std::vector<std::array<Json, 3>> events;
        sqlite3_bind_int64(select, 1, today);
        sqlite3_bind_int64(select, 2, today);
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::array<Json, 3> parts{platform::json::parse(text(0)),
                                      platform::json::parse(text(1)),
                                      platform::json::parse(text(2))};
            auto status = platform::json::stringAt(parts[0], "post_status");
            if (status == "publish" || status == "future") events.push_back(std::move(parts));
        }
        // Resets the statement so the next iteration can bind and run it again.
        sqlite3_reset(select);
        n = events.size();
        benchmark::DoNotOptimize(events);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.counters["events"] = static_cast<double>(n);
}
BENCHMARK(BM_RawScanAvailable)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Keeps the median of each benchmark's repetitions so that the ratios can be printed after the
// table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> perSecond, seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // Only the median of the five repetitions is kept; the benchmarks report aggregates
            // only.
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            const std::string& name = r.run_name.function_name;
            if (auto it = r.counters.find("items_per_second"); it != r.counters.end())
                perSecond[name] = it->second;
            // Both read benchmarks report in milliseconds, so the read ratio compares like units.
            seconds[name] = r.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& ps = reporter.perSecond;
    auto& s = reporter.seconds;
    // Upsert ratio: 40,000 against 80,000 items/s prints 0.50.
    if (ps.count("BM_StoreUpsertEvent") && ps.count("BM_RawInsertCommit"))
        std::printf("upsert rate, store / raw SQLite: %.2f (goal: at least 0.50)\n",
                    ps["BM_StoreUpsertEvent"] / ps["BM_RawInsertCommit"]);
    // Read ratio: 12 ms against 6 ms prints 2.00.
    if (s.count("BM_StoreReadAvailable") && s.count("BM_RawScanAvailable"))
        std::printf("available-events read time, store / raw scan: %.2f (goal: at most 2.00)\n",
                    s["BM_StoreReadAvailable"] / s["BM_RawScanAvailable"]);
    benchmark::Shutdown();
    return 0;
}
