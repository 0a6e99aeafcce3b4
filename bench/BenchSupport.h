#pragma once
// What the benchmarks share: a scratch folder (with the test services on it), a pinned day, a
// course post of realistic size, and raw SQLite inserting and committing event rows one at a time
// with the store's pragmas (their common baseline).
#include "platform/Json.h"
#include "platform/LocalCalendar.h"
#include "platform/Platform.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace bench {

// One frame at 60 Hz: what the main thread may take in one go.
inline constexpr double kFrameMs = 16.0;

inline double millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The middle of the figures (the upper one of an even count); 0 without any.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Home {
    std::filesystem::path root;
    Home() {
        std::random_device rd;
        root = std::filesystem::temp_directory_path() / ("ecm-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(root);
    }
    ~Home() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
};

// A scratch folder with the test services installed on it: a main loop run by hand, a clock at
// the epoch.
struct ScratchPlatform {
    Home home;
    platform::ScopedPlatform scoped{
        platform::Platform::makeForTests(home.root, platform::fromMillis(0))};
    const std::filesystem::path& root() const { return home.root; }
    platform::ManualMainLoop& loop() { return *scoped.get().manualLoop(); }
};

inline platform::TimePoint benchNow() {
    platform::LocalCalendar calendar("Europe/Rome", "it_IT");
    return *calendar.parseFixed("2024-05-15 10:00:00", "yyyy-MM-dd HH:mm:ss");
}

// The "yyyyMMdd" text of the day offsetDays away from benchNow().
inline std::string dayText(int offsetDays) {
    platform::LocalCalendar calendar("Europe/Rome", "it_IT");
    return calendar.formatFixed(calendar.addDays(benchNow(), offsetDays), "yyyyMMdd");
}

// A published course: a paragraph of description, course fields and three picture sizes.
inline platform::Json coursePost(long long id, const std::string& start, const std::string& end) {
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "Il corso approfondisce la diagnosi e la gestione clinica del paziente. ";
    const std::string pic = "https://example.invalid/p/" + std::to_string(id);
    return platform::Json{{"ID", id},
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

inline constexpr const char* kStorePragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";

// The events table of the raw baselines, shaped like the store's, with the store's indexes.
inline constexpr const char* kRawEventsSchema =
    "CREATE TABLE DB_Events (eventId TEXT, title TEXT, location TEXT, professions TEXT,"
    " specializations TEXT, eventLeaderId TEXT, eventTypeId TEXT, json_details TEXT,"
    " json_fields TEXT, json_images TEXT, start_date INTEGER, end_date INTEGER);"
    "CREATE UNIQUE INDEX e_id ON DB_Events (eventId);"
    "CREATE INDEX e_s ON DB_Events (start_date); CREATE INDEX e_e ON DB_Events (end_date);";

// One event row inserted and committed per iteration into a table shaped like the store's.
inline void rawInsertCommit(benchmark::State& state) {
    Home home;
    sqlite3* db = nullptr;
    sqlite3_open((home.root / "raw.sqlite").c_str(), &db);
    sqlite3_exec(db, kStorePragmas, nullptr, nullptr, nullptr);
    sqlite3_exec(db, kRawEventsSchema, nullptr, nullptr, nullptr);
    sqlite3_stmt *begin = nullptr, *insert = nullptr, *commit = nullptr;
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO DB_Events VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                       nullptr);
    platform::Json event = coursePost(0, dayText(10), dayText(12));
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
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(insert);
        sqlite3_step(commit);
        sqlite3_reset(commit);
    }
    sqlite3_finalize(begin);
    sqlite3_finalize(insert);
    sqlite3_finalize(commit);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

} // namespace bench
