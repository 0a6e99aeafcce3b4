// The first synchronisation of a catalogue of 10,000 and of 50,000 events, from reading the
// tree's JSON file until the last event is stored and announced, beside the unavoidable work
// done the plain way in the same run: parsing the same text with the same JSON library and
// inserting the same rows (each event and its three picture entries) with prepared statements,
// committed in transactions of as many events as a run of ours holds at most. Prints the rates,
// their ratio and the growth from 10,000 to 50,000 events, and the memory the synchronisation
// takes against the byte size of the events' JSON text.
#include "BenchSupport.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "services/MyApp.h"
#include "sync/MySynchManager.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>

namespace fs = std::filesystem;
using platform::Json;

using bench::benchNow;
using bench::coursePost;
using bench::Home;

namespace {

using Clock = std::chrono::steady_clock;

// Every event is running or coming, so the first synchronisation stores all of them. The events
// listeners watch two windows, start date from today and end date from today: a running course
// (started, not ended) is reported by the end-date window only, a coming one by both.
// `reports` counts the child-added reports.
struct Catalogue {
    // The number of events in the catalogue, and also what each benchmark iteration adds to its
    // event total.
    int events = 0;
    // The benchmark of ours waits for this many EVENT_EVENTS_ADDED notifications. For 10,000
    // events there are 2,500 running and 7,500 coming ones, so it waits for 2,500 + 15,000 =
    // 17,500.
    int reports = 0;
    std::string text;            // the whole tree
    std::size_t eventsBytes = 0; // the text of the events node alone
};

// Every fourth event (i % 4 == 0) is running. Its i % 20 is 0, 4, 8, 12 or 16, so it started 1, 5,
// 9, 13 or 17 days ago, and it ends 30 days after its start, which is still ahead. The other
// events start 1 to 199 days ahead, because i % 200 is zero only for multiples of 200, and those
// are running ones.
Catalogue makeCatalogue(int n) {
    std::map<int, std::string> days;
    // Caches the text of each day offset, so dayText runs once per distinct offset instead of
    // twice per event. The returned reference stays valid because std::map never moves its nodes
    // when inserting.
    auto day = [&days](int offset) -> const std::string& {
        auto it = days.find(offset);
        if (it == days.end()) it = days.emplace(offset, bench::dayText(offset)).first;
        return it->second;
    };
    Catalogue c;
    c.events = n;
    Json events = Json::object();
    for (int i = 1; i <= n; ++i) {
        bool running = i % 4 == 0;
        int start = running ? -(i % 20) - 1 : i % 200;
        // Events are keyed by their number as text. The plain way binds that key as the first
        // column and builds its picture ids from it.
        events[std::to_string(i)] = coursePost(i, day(start), day(start + 30));
        c.reports += running ? 1 : 2;
    }
    // Measured before wrapping, so the memory report compares against the events node alone and
    // not against the enclosing prod/wp/posts/post path.
    c.eventsBytes = platform::json::dump(events).size();
    // The nested initialiser lists build {"prod":{"wp":{"posts":{"post": events}}}}, the path that
    // the plain way reads with tree["prod"]["wp"]["posts"]["post"].
    c.text = platform::json::dump(Json{{"prod", {{"wp", {{"posts", {{"post", events}}}}}}}});
    return c;
}

// Builds each size once per process and hands out a reference that stays valid, so both benchmarks
// and main share the same text and counts.
const Catalogue& catalogue(int n) {
    static std::map<int, Catalogue> made;
    auto it = made.find(n);
    if (it == made.end()) {
        it = made.emplace(n, makeCatalogue(n)).first;
        // What building the catalogue freed must not hide what the synchronisation takes.
        ::malloc_trim(0);
    }
    return it->second;
}

// Scans /proc/self/status for a line such as "VmRSS:   123456 kB". std::stol skips the leading
// blanks and stops at " kB", giving 123456. Answers 0 when no line has the field.
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// Starts a new high-water mark of the resident memory (Linux).
void resetPeakResident() {
    // Writing 5 to clear_refs resets the VmHWM peak to the current resident size, so the peak read
    // after the run covers only that run.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Holds totals over every iteration of one benchmark and size. The rate divides total events by
// total seconds, and is 0 before any time is added.
struct Result {
    double seconds = 0;
    long events = 0;
    double rate() const { return seconds > 0 ? double(events) / seconds : 0; }
};
// Keyed by event count; main pairs the two maps by that key.
std::map<int, Result> gBaseline, gOurs;
// Growth in MB over the resident size measured just before the run, keeping the largest seen over
// the iterations.
struct Memory {
    double peakGrowthMB = 0;
    double residentGrowthMB = 0;
};
std::map<int, Memory> gMemory;

// --- the plain way ---

// Days since 1970-01-01 of a "yyyyMMdd" text, times a day in milliseconds; -1 when unreadable.
long long plainDate(const std::string& t) {
    // Only the length is checked: a text of eight characters passes, and any other length gives
    // -1.
    if (t.size() != 8) return -1;
    int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(4, 2)), d = std::stoi(t.substr(6));
    // Counts years from March, so the leap day falls at the end of a year and January and February
    // belong to the year before. Trace for "19700101": y is 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4 × 146097 + 135080 − 719468 = 0 ms.
    y -= m <= 2;
    // For negative years, subtracting 399 first makes the division round down, so era stays right
    // before year 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Subtracting 719468 makes the first day of 1970 day 0, as the trace above shows; the day
    // count is then scaled to milliseconds.
    return (static_cast<long long>(era) * 146097 + doe - 719468) * 86400000LL;
}

// Answers "" when the key is missing or its value is no string. Otherwise it answers a pointer
// into the Json value, valid while that value lives unchanged.
const char* text(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ref<const std::string&>().c_str() : "";
}

// Parses the tree and inserts every event and its three picture entries; answers the time.
double plainSynchronisation(const Catalogue& c, const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, bench::kStorePragmas, nullptr, nullptr, nullptr);
    sqlite3_exec(db, bench::kRawEventsSchema, nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE DB_Media (mediaId TEXT, media_type TEXT, caption TEXT, data BLOB,"
                 " data_size TEXT, data_status TEXT, data_url TEXT, thumbnail_data BLOB,"
                 " thumbnail_status TEXT, thumbnail_url TEXT, thumbnail_width INTEGER,"
                 " thumbnail_height INTEGER);"
                 "CREATE UNIQUE INDEX m_id ON DB_Media (mediaId);",
                 nullptr, nullptr, nullptr);
    // Each statement is prepared once and reset after each step, so each event costs binds and
    // steps only, with no SQL parsing.
    sqlite3_stmt *begin = nullptr, *commit = nullptr, *event = nullptr, *media = nullptr;
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO DB_Events VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", -1, &event,
                       nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO DB_Media (mediaId, media_type, data_status, data_url,"
                       " thumbnail_status, thumbnail_url, thumbnail_width, thumbnail_height)"
                       " VALUES (?,'IMAGE','DATA_NOT_VALID',?,'DATA_NOT_VALID',?,0,0)",
                       -1, &media, nullptr);

    const auto started = Clock::now();
    // Parsing is inside the timed span, matching ours, which also starts from the file's text.
    Json tree = platform::json::parse(c.text);
    const Json& posts = tree["prod"]["wp"]["posts"]["post"];
    std::size_t inRun = 0;
    for (auto it = posts.begin(); it != posts.end(); ++it) {
        // A transaction opens before the first event of each run. BEGIN IMMEDIATE takes the write
        // lock at once.
        if (inRun == 0) {
            sqlite3_step(begin);
            sqlite3_reset(begin);
        }
        const Json& post = it.value();
        const Json& fields = post["fields"];
        const Json& image = post["image"];
        // Copies only those of the seven listed top-level keys that the post has; missing ones are
        // left out rather than stored as null.
        Json details = Json::object();
        for (const char* key : {"ID", "post_title", "post_content", "post_status", "post_date",
                                "post_modified", "guid"})
            if (auto v = post.find(key); v != post.end()) details[key] = *v;
        // These texts must outlive the sqlite3_step below, because SQLITE_STATIC tells SQLite not
        // to copy the bound bytes. They live until the end of the loop body.
        const std::string detailsText = platform::json::dump(details);
        const std::string fieldsText = platform::json::dump(fields);
        const std::string imageText = platform::json::dump(image);
        const std::string& key = it.key();
        sqlite3_bind_text(event, 1, key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(event, 2, text(post, "post_title"), -1, SQLITE_STATIC);
        sqlite3_bind_text(event, 3, text(fields, "location"), -1, SQLITE_STATIC);
        // Columns 4, 5 and 7 get the same constant text for every event.
        sqlite3_bind_text(event, 4, "Medico chirurgo,Infermiere", -1, SQLITE_STATIC);
        sqlite3_bind_text(event, 5, "Cardiologia,Medicina interna", -1, SQLITE_STATIC);
        sqlite3_bind_text(event, 6, text(fields, "utente"), -1, SQLITE_STATIC);
        sqlite3_bind_text(event, 7, "59a2104ef3237945cd8378a51f853ca8", -1, SQLITE_STATIC);
        sqlite3_bind_text(event, 8, detailsText.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(event, 9, fieldsText.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(event, 10, imageText.c_str(), -1, SQLITE_STATIC);
        // Columns 11 and 12 take the start and end dates in milliseconds from plainDate, or -1 for
        // a text that is not eight characters long.
        sqlite3_bind_int64(event, 11, plainDate(text(fields, "data_inizio")));
        sqlite3_bind_int64(event, 12, plainDate(text(fields, "data_fine")));
        sqlite3_step(event);
        sqlite3_reset(event);
        for (const char* size : {"medium", "medium_large", "large"}) {
            // Writes one row per size, three per event; for key "7" and size "large" the id is
            // "event_7_image_large". The same URL fills both data_url and thumbnail_url.
            const std::string id = "event_" + key + "_image_" + size;
            const char* url = text(image, size);
            sqlite3_bind_text(media, 1, id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(media, 2, url, -1, SQLITE_STATIC);
            sqlite3_bind_text(media, 3, url, -1, SQLITE_STATIC);
            sqlite3_step(media);
            sqlite3_reset(media);
        }
        // Commits every kRunLength events, so n events make n / kRunLength full transactions, plus
        // one for any remainder after the loop.
        if (++inRun == MySynchManager::kRunLength) {
            sqlite3_step(commit);
            sqlite3_reset(commit);
            inRun = 0;
        }
    }
    // Commits the last, partial run. When n is a multiple of kRunLength, no transaction is open
    // here and this step is skipped.
    if (inRun > 0) {
        sqlite3_step(commit);
        sqlite3_reset(commit);
    }
    // The stop time is taken before finalising and closing, so those are not counted.
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    for (auto* st : {begin, commit, event, media})
        sqlite3_finalize(st);
    sqlite3_close(db);
    return seconds;
}

// Each iteration makes its own Home and database file. Manual time reports only what
// plainSynchronisation measured, so building the catalogue and making the Home stay outside the
// time.
void BM_PlainBaseline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Catalogue& data = catalogue(n);
    Result& result = gBaseline[n];
    for (auto _ : state) {
        Home home;
        double seconds = plainSynchronisation(data, home.root / "plain.sqlite");
        state.SetIterationTime(seconds);
        result.seconds += seconds;
        result.events += n;
    }
    // The counter comes from the totals over all iterations, the same numbers main prints.
    state.counters["events_per_s"] = result.rate();
}

// --- ours ---

void BM_FirstSynchronisation(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Catalogue& data = catalogue(n);
    Result& result = gOurs[n];
    Memory& memory = gMemory[n];
    for (auto _ : state) {
        // Everything up to `started` is untimed setup: the file, a test platform with the bench
        // clock and the Europe/Rome zone, quiet logs and a reset app.
        Home home;
        const fs::path file = home.root / "catalogue.json";
        platform::writeFileAtomically(file, data.text);
        platform::ScopedPlatform scoped(
            platform::Platform::makeForTests(home.root, benchNow(), "Europe/Rome"));
        platform::setLogEnabled(false);
        MyApp::resetForTests();
        // Each EVENT_EVENTS_ADDED notification counts once, whatever its payload. The loop below
        // stops when the count reaches the catalogue's reports.
        std::atomic<int> added{0};
        auto token = platform::current().notifications->addObserver(
            "EVENT_EVENTS_ADDED", [&added](const Json&) { ++added; });
        auto& loop = *platform::current().manualLoop();
        ::malloc_trim(0);
        const long before = statusKilobytes("VmRSS");
        resetPeakResident();

        const auto started = Clock::now();
        // The timed span starts at opening the JSON file through the local backend. Installing the
        // database and calling MyApp::configure start the synchronisation, whose work runs while
        // the manual loop is driven.
        auto backend = std::make_shared<platform::rtdb::LocalBackend>(file, false);
        auto previous = platform::rtdb::Database::setInstance(
            std::make_shared<platform::rtdb::Database>(std::move(backend)));
        MyApp::configure();
        // Gives up after ten minutes. The check below then marks the run as failed instead of
        // treating the short count as finished.
        loop.runUntil([&] { return added.load() >= data.reports; }, std::chrono::minutes(10));
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

        const long peak = statusKilobytes("VmHWM");
        const long after = statusKilobytes("VmRSS");
        // Converts kB to MB: a peak 51,200 kB above the start is 50.0 MB. The largest value over
        // the iterations is kept.
        memory.peakGrowthMB = std::max(memory.peakGrowthMB, double(peak - before) / 1024.0);
        memory.residentGrowthMB =
            std::max(memory.residentGrowthMB, double(after - before) / 1024.0);
        // The iteration's time is still added to the totals after SkipWithError.
        if (added.load() < data.reports) state.SkipWithError("the synchronisation did not end");
        state.SetIterationTime(seconds);
        result.seconds += seconds;
        result.events += n;
        // Undoes the setup in reverse order (observer, app, database instance) before `scoped`
        // ends with the iteration.
        platform::current().notifications->removeObserver(token);
        MyApp::resetForTests();
        platform::rtdb::Database::setInstance(previous);
    }
    state.counters["events_per_s"] = result.rate();
    state.counters["peak_growth_MB"] = memory.peakGrowthMB;
}

// Registered and run in this order: both ways at 10,000 events, then both at 50,000, with fewer
// iterations at the larger size. With manual time, the reported times are those the iterations
// passed to SetIterationTime.
BENCHMARK(BM_PlainBaseline)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSynchronisation)
    ->Arg(10000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBaseline)
    ->Arg(50000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSynchronisation)
    ->Arg(50000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Pairs each size ours ran with the plain way's rate. gBaseline[n] makes an empty entry when
    // the plain way did not run at that size, and its rate of 0 skips the line.
    for (const auto& [n, ours] : gOurs) {
        const Result& plain = gBaseline[n];
        if (plain.rate() <= 0 || ours.rate() <= 0) continue;
        std::printf("first synchronisation, %d events: %.0f events/s; plain parse + prepared "
                    "inserts of the same rows (%zu events a transaction): %.0f events/s; ratio "
                    "%.2f (goal >= 0.50)\n",
                    n, ours.rate(), MySynchManager::kRunLength, plain.rate(),
                    ours.rate() / plain.rate());
    }
    if (gOurs.count(10000) && gOurs.count(50000) && gBaseline.count(10000) &&
        gBaseline.count(50000)) {
        // Microseconds per event come from the totals. For example, two iterations of 1.5 s at
        // 10,000 events give 3 s over 20,000 events, which is 150 us per event. The last figure,
        // (p5/o5)/(p1/o1), is our share of the plain rate at 50,000 over that share at 10,000;
        // above 1 means ours loses less as the catalogue grows.
        auto perEvent = [](const Result& r) { return 1e6 * r.seconds / double(r.events); };
        double o1 = perEvent(gOurs[10000]), o5 = perEvent(gOurs[50000]);
        double p1 = perEvent(gBaseline[10000]), p5 = perEvent(gBaseline[50000]);
        std::printf("growth 10000 -> 50000 events: ours %.0f -> %.0f us/event (x%.2f); plain "
                    "%.0f -> %.0f us/event (x%.2f); ratio at 50000 over ratio at 10000 %.2f\n",
                    o1, o5, o5 / o1, p1, p5, p5 / p1, (p5 / o5) / (p1 / o1));
    }
    for (const auto& [n, m] : gMemory) {
        // catalogue(n) is already built, so this only reads the cached size. For example, a 40 MB
        // peak growth over 10 MB of text prints 4.0.
        const double textMB = double(catalogue(n).eventsBytes) / (1024.0 * 1024.0);
        std::printf("memory, %d events: events' JSON text %.1f MB; peak RSS growth during the "
                    "first synchronisation %.1f MB = %.1f x the text; resident after %.1f MB = "
                    "%.1f x (goal <= 4 for both)\n",
                    n, textMB, m.peakGrowthMB, m.peakGrowthMB / textMB, m.residentGrowthMB,
                    m.residentGrowthMB / textMB);
    }
    benchmark::Shutdown();
    return 0;
}
