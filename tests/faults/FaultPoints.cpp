// Linked into the test build of catalogue-sync: what happens at the tool's fault points.
// ECM_TEST_HOLD_FIRST_LOOK=<ms>: the background threads are kept busy from the configuration
// to the tool's first look at the store; that look then waits on the main loop until no
// listener waits for its first snapshot and no store write has come for that long, as when the
// main thread is kept from running while a snapshot arrives: the snapshot's records are still
// on their way to the store when the tool looks.
// ECM_TEST_DAMAGE_BEFORE_COUNT=1: before the tool's first count the store file is damaged on
// disk (every page after the first, the schema, overwritten), as by another program once the
// last write has landed.

#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "util/MyUtils.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>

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
        const auto since =
            MyUtils::getCurrentTimestampNumber() - MyApp::dbManager()->lastWriteTime();
        if (loaded && since > quiet) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "fault point: the first look was held in vain\n");
}

void damageBeforeCount() {
    static bool damaged = false;
    const char* damage = std::getenv("ECM_TEST_DAMAGE_BEFORE_COUNT");
    if (damaged || !damage || std::strcmp(damage, "1") != 0) return;
    damaged = true;
    const std::filesystem::path file = MyApp::coreDataManager()->storeFile();
    // Everything the log holds goes into the file first, so that every row lies in the pages
    // overwritten below and no reader finds a newer copy in the log.
    sqlite3* db = nullptr;
    int logged = -1, copied = -1;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
    }
    if (rc != SQLITE_OK || logged != copied)
        std::fprintf(stderr, "fault point: checkpoint before the damage failed: %s\n",
                     db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    std::error_code ec;
    const auto size = std::int64_t(std::filesystem::file_size(file, ec));
    if (ec || size <= kFirstPage) {
        std::fprintf(stderr, "fault point: no store pages to damage in %s\n", file.c_str());
        return;
    }
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(kFirstPage);
    const std::string junk(std::size_t(size - kFirstPage), '\x5a');
    out.write(junk.data(), std::streamsize(junk.size()));
}

} // namespace

extern "C" void catalogueSyncFaultPoint(const char* point);

extern "C" void catalogueSyncFaultPoint(const char* point) {
    if (std::strcmp(point, "configure") == 0) occupyPool();
    if (std::strcmp(point, "look") == 0) holdFirstLook();
    if (std::strcmp(point, "count") == 0) damageBeforeCount();
}
