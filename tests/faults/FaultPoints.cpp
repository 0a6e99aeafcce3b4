// Linked into the test build of catalogue-sync: what happens at the tool's fault points.
// ECM_TEST_HOLD_FIRST_LOOK=<ms>: the background threads are kept busy from the configuration
// to the tool's first look at the store; that look then waits on the main loop until no
// listener waits for its first snapshot and no store write has come for that long, as when the
// main thread is kept from running while a snapshot arrives: the snapshot's records are still
// on their way to the store when the tool looks.
// ECM_TEST_DAMAGE_BEFORE_COUNT=1: before the tool's first count the store file is damaged on
// disk, as by another program once the last write has landed (the log is copied into the file
// first, so that the damage is not hidden by a newer copy of a page there).
// ECM_TEST_DAMAGE_DURING_RUN=<bytes>: the store file is damaged on disk at the first look at
// which it holds at least that many bytes, while the run goes on.
// ECM_TEST_DAMAGE_AT=<fraction>[,<fraction>…]: where the damage goes: a page of random bytes at
// each fraction of the file's size (never in the first page, the schema). Unset: every page
// after the first overwritten.
// ECM_TEST_SETTINGS_UNWRITABLE=1: from the configuration on, every write of the settings file
// fails as in a folder that has turned read-only.

#include "platform/Platform.h"
#include "platform/Settings.h"
#include "platform/rtdb/Database.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kFirstPage = 4096; // the schema, left readable

std::mutex poolMutex;
std::condition_variable poolReleased;
bool released = false;

void occupyPool() {
    if (!std::getenv("ECM_TEST_HOLD_FIRST_LOOK")) return;
    // More tasks than the pool has threads: the work posted after them waits for the release.
    for (int i = 0; i < 16; ++i)
        platform::current().background->post([] {
            std::unique_lock lock(poolMutex);
            poolReleased.wait_for(lock, std::chrono::seconds(60), [] { return released; });
        });
}

void holdFirstLook() {
    static bool held = false;
    const char* hold = std::getenv("ECM_TEST_HOLD_FIRST_LOOK");
    if (held || !hold) return;
    held = true;
    {
        std::lock_guard lock(poolMutex);
        released = true;
    }
    poolReleased.notify_all();
    const std::int64_t quiet = std::atoll(hold);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        const bool loaded = platform::rtdb::Database::instance()->waitingLocations().empty();
        const auto since = MyApp::dbManager()->quietMilliseconds();
        if (loaded && since > quiet) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "fault point: the first look was held in vain\n");
}

// The fractions of ECM_TEST_DAMAGE_AT; empty: the whole file.
std::vector<double> damagePoints() {
    std::vector<double> points;
    const char* at = std::getenv("ECM_TEST_DAMAGE_AT");
    if (!at) return points;
    std::stringstream list(at);
    std::string item;
    while (std::getline(list, item, ','))
        points.push_back(std::atof(item.c_str()));
    return points;
}

void damage(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::int64_t(std::filesystem::file_size(file, ec));
    if (ec || size <= kFirstPage) {
        std::fprintf(stderr, "fault point: no store pages to damage in %s\n", file.c_str());
        return;
    }
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto points = damagePoints();
    if (points.empty()) {
        out.seekp(kFirstPage);
        const std::string junk(std::size_t(size - kFirstPage), '\x5a');
        out.write(junk.data(), std::streamsize(junk.size()));
        return;
    }
    for (double point : points) {
        const auto at = std::clamp(std::int64_t(double(size) * point), kFirstPage,
                                   std::max(kFirstPage, size - kFirstPage));
        // The same bytes at the same place in every run.
        std::mt19937 random{static_cast<std::uint32_t>(at)};
        std::string junk(std::size_t(kFirstPage), '\0');
        for (auto& c : junk)
            c = char(random() & 0xff);
        out.seekp(at);
        out.write(junk.data(), std::streamsize(junk.size()));
        std::fprintf(stderr, "fault point: %zu random bytes written at %lld of %lld\n", junk.size(),
                     static_cast<long long>(at), static_cast<long long>(size));
    }
}

void damageBeforeCount() {
    static bool damaged = false;
    const char* when = std::getenv("ECM_TEST_DAMAGE_BEFORE_COUNT");
    if (damaged || !when || std::strcmp(when, "1") != 0) return;
    damaged = true;
    const std::filesystem::path file = MyApp::coreDataManager()->storeFile();
    // Everything the log holds goes into the file first, so that every row lies in the pages
    // damaged below and no reader finds a newer copy in the log.
    sqlite3* db = nullptr;
    int logged = -1, copied = -1;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        // A connection that has read nothing has no log open yet, and its checkpoint would copy
        // nothing while saying it copied all.
        rc = sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
    }
    if (rc != SQLITE_OK || logged < 0 || logged != copied)
        std::fprintf(stderr, "fault point: checkpoint before the damage failed: %s\n",
                     db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    damage(file);
}

void failSettingsWrites() {
    const char* when = std::getenv("ECM_TEST_SETTINGS_UNWRITABLE");
    if (!when || std::strcmp(when, "1") != 0) return;
    auto& settings = platform::current().settings;
    platform::SettingsDisk disk;
    disk.write = [](const std::filesystem::path& file,
                    std::string_view) -> std::optional<std::string> {
        return "cannot create " + file.string() + ".tmp: Read-only file system";
    };
    settings = std::make_shared<platform::Settings>(settings->file(), disk);
}

void damageDuringRun() {
    static bool damaged = false;
    const char* bytes = std::getenv("ECM_TEST_DAMAGE_DURING_RUN");
    if (damaged || !bytes) return;
    const std::filesystem::path file = MyApp::coreDataManager()->storeFile();
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || std::int64_t(size) < std::atoll(bytes)) return;
    damaged = true;
    damage(file);
}

} // namespace

extern "C" void catalogueSyncFaultPoint(const char* point);

extern "C" void catalogueSyncFaultPoint(const char* point) {
    if (std::strcmp(point, "configure") == 0) {
        occupyPool();
        failSettingsWrites();
    }
    if (std::strcmp(point, "look") == 0) {
        holdFirstLook();
        damageDuringRun();
    }
    if (std::strcmp(point, "count") == 0) damageBeforeCount();
}
