// The first synchronisation of a 10,000-event catalogue, from the attaching of the listeners
// until the last event is stored and announced, beside raw SQLite inserting and committing one
// event row at a time with the store's pragmas in the same run. Prints events per second, the
// ratio to the raw rate, and the peak resident memory of the process.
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
#include <random>
#include <sqlite3.h>
#include <string>

namespace fs = std::filesystem;
using platform::Json;

namespace {

constexpr int kEvents = 10000;

struct Home {
    fs::path root;
    Home() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("ecm-bench-sync-" + std::to_string(rd()));
        fs::create_directories(root);
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

platform::TimePoint benchNow() {
    platform::LocalCalendar calendar("Europe/Rome", "it_IT");
    return *calendar.parseFixed("2024-05-15 10:00:00", "yyyy-MM-dd HH:mm:ss");
}

std::string dayText(int offsetDays) {
    platform::LocalCalendar calendar("Europe/Rome", "it_IT");
    return calendar.formatFixed(calendar.addDays(benchNow(), offsetDays), "yyyyMMdd");
}

// A realistic event: a paragraph of description, course fields and three picture sizes.
Json post(int id, const std::string& start, const std::string& end) {
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "Il corso approfondisce la diagnosi e la gestione clinica del paziente. ";
    const std::string pic = "https://example.invalid/p/" + std::to_string(id);
    return Json{{"ID", id},
                {"post_title", "Corso di aggiornamento " + std::to_string(id)},
                {"post_content", text},
                {"post_status", "publish"},
                {"post_date", "2024-01-10 09:00:00"},
                {"post_modified", "2024-02-01 12:00:00"},
                {"guid", "https://example.invalid/?p=" + std::to_string(id)},
                {"image",
                 {{"medium", pic + "-m.jpg"},
                  {"medium_large", pic + "-ml.jpg"},
                  {"large", pic + "-l.jpg"}}},
                {"fields",
                 {{"data_inizio", start},
                  {"data_fine", end},
                  {"citta", "Roma"},
                  {"provincia", "RM"},
                  {"location", "Aula Magna"},
                  {"categoria", {"59a2104ef3237945cd8378a51f853ca8"}},
                  {"professione", {"Medico chirurgo", "Infermiere"}},
                  {"specializzazioni", {"Cardiologia", "Medicina interna"}},
                  {"crediti_ecm", "12"},
                  {"id_ecm", "1234-56789"},
                  {"utente", "42"},
                  {"img_evento", ""}}}};
}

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
            events[std::to_string(i)] = post(i, dayText(start), dayText(start + 30));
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
    Home home;
    sqlite3* db = nullptr;
    sqlite3_open((home.root / "raw.sqlite").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(
        db,
        "CREATE TABLE DB_Events (eventId TEXT, title TEXT, location TEXT, professions TEXT,"
        " specializations TEXT, eventLeaderId TEXT, eventTypeId TEXT, json_details TEXT,"
        " json_fields TEXT, json_images TEXT, start_date INTEGER, end_date INTEGER);"
        "CREATE UNIQUE INDEX e_id ON DB_Events (eventId);"
        "CREATE INDEX e_s ON DB_Events (start_date); CREATE INDEX e_e ON DB_Events (end_date);",
        nullptr, nullptr, nullptr);
    sqlite3_stmt *begin = nullptr, *insert = nullptr, *commit = nullptr;
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO DB_Events VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                       nullptr);
    Json event = post(0, dayText(10), dayText(12));
    const std::string details = platform::json::dump(event);
    const std::string fields = platform::json::dump(event["fields"]);
    const std::string images = platform::json::dump(event["image"]);
    long long id = 0;
    for (auto _ : state) {
        std::string key = std::to_string(++id);
        sqlite3_step(begin);
        sqlite3_reset(begin);
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, "Corso", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "Aula Magna", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, "Medico chirurgo,Infermiere", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, "Cardiologia,Medicina interna", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, "42", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, "59a2104ef3237945cd8378a51f853ca8", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, details.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 9, fields.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 10, images.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 11, 1718000000000 + id);
        sqlite3_bind_int64(insert, 12, 1718200000000 + id);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_step(commit);
        sqlite3_reset(commit);
    }
    sqlite3_finalize(begin);
    sqlite3_finalize(insert);
    sqlite3_finalize(commit);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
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
