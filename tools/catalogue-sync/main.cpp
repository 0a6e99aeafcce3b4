// Runs the catalogue's core without screens: opens the configured database, synchronises it
// into the local store until the store is calm, and prints one line per entity with the number
// of rows the store file holds. A store file found damaged when it is counted is kept aside,
// rebuilt and synchronised again within the same time-out. Exits non-zero, with the reason,
// when the database cannot be read, a listener is cancelled or brings no first snapshot in
// time, a save fails, or the store is not calm in time.

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/PersistentStoreCoordinator.h"
#include "store/StoreLock.h"
#include "sync/CatalogueDatabase.h"
#include "sync/MyNetworkManager.h"
#include "util/MyUtils.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Fault points of the test build (tests/faults); the tool itself defines none and calls none.
extern "C" void catalogueSyncFaultPoint(const char* point) __attribute__((weak));

namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

void usage() {
    std::fprintf(stderr,
                 "usage: catalogue-sync [--timeout SECONDS] [--first-snapshot SECONDS]\n"
                 "                      [--calm MILLISECONDS] [--verbose]\n"
                 "  Synchronises the configured catalogue database into the local store and\n"
                 "  prints the number of rows the store file holds for every entity.\n"
                 "  --timeout         the longest the whole run may take (300)\n"
                 "  --first-snapshot  the longest the database may take to answer the first\n"
                 "                    read and to give every listener its first snapshot (60)\n"
                 "  --calm            the quiet time after the last store write that ends the\n"
                 "                    run (3000, as the app's first start)\n"
                 "  ECM_CATALOGUE_DATABASE_URL  a JSON file (path or file: URL) or an http(s)\n"
                 "                              database address; unset: the sample catalogue\n"
                 "  ECM_CATALOGUE_DATABASE_AUTH the database token (never printed)\n"
                 "  ECM_CATALOGUE_HOME          where the store and settings are written\n");
}

void faultPoint(const char* point) {
    if (catalogueSyncFaultPoint) catalogueSyncFaultPoint(point);
}

// A store file found damaged at the count is rebuilt at most this often in one run.
constexpr int kMostRebuilds = 3;

std::string listed(const std::vector<std::string>& locations) {
    std::string list;
    for (const auto& location : locations)
        list += (list.empty() ? "" : ", ") + location;
    return list;
}

std::optional<long> positive(const char* text) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || end == text || value <= 0) return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    long timeoutSeconds = 300;
    long firstSnapshotSeconds = 60;
    long calmMilliseconds = MyDBManager::kCalmMilliseconds;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        std::optional<long> value;
        if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
            continue;
        }
        if (i + 1 < argc) value = positive(argv[i + 1]);
        if (std::strcmp(argv[i], "--timeout") == 0 && value) {
            timeoutSeconds = *value;
        } else if (std::strcmp(argv[i], "--first-snapshot") == 0 && value) {
            firstSnapshotSeconds = *value;
        } else if (std::strcmp(argv[i], "--calm") == 0 && value) {
            calmMilliseconds = *value;
        } else {
            usage();
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
        ++i;
    }

    // Errors and warnings always reach stderr, each under its category; every line with --verbose.
    if (verbose) platform::setTraceEnabled(true);

    auto& services = platform::current();
    auto loop = std::dynamic_pointer_cast<platform::RunLoop>(services.mainLoop);
    if (!loop) {
        std::fprintf(stderr, "catalogue-sync: no main loop to run on\n");
        return 1;
    }

    auto opened = CatalogueDatabase::installConfigured();
    if (!opened.database) {
        std::fprintf(stderr, "catalogue-sync: cannot read the database: %s\n",
                     opened.error.c_str());
        return 2;
    }
    std::fprintf(stderr, "catalogue-sync: synchronising %s\n", opened.description.c_str());

    auto pool = std::dynamic_pointer_cast<platform::ThreadPoolQueue>(services.background);
    int status = 0;
    std::string problem;
    bool done = false;
    bool answered = false; // the first read came back
    platform::TimerHandle poll;
    auto finish = [&](int code, std::string why) {
        if (done) return;
        done = true;
        status = code;
        problem = std::move(why);
        if (poll) poll->cancel();
        loop->quit();
    };
    const auto deadline = SteadyClock::now() + std::chrono::seconds(timeoutSeconds);
    auto timeout = loop->after(std::chrono::seconds(timeoutSeconds), [&] {
        const std::string limit = std::to_string(timeoutSeconds) + " s";
        if (!answered) {
            finish(1, "nothing arrived from the database within " + limit);
            return;
        }
        if (auto failure = MyApp::coreDataManager()->saveFailure()) {
            finish(1, "cannot save to the store: " + *failure);
            return;
        }
        auto waiting = platform::rtdb::Database::instance()->waitingLocations();
        if (!waiting.empty())
            finish(1, "nothing arrived within " + limit + " from " + listed(waiting));
        else
            finish(1, "the store was not calm after " + limit);
    });
    const auto firstSnapshotLimit = std::chrono::seconds(firstSnapshotSeconds);
    // Since when some listener has been waiting for its first snapshot.
    std::optional<SteadyClock::time_point> waitingSince = SteadyClock::now();
    auto firstRead = loop->after(firstSnapshotLimit, [&] {
        finish(1, "cannot read the database: no answer within " +
                      std::to_string(firstSnapshotSeconds) + " s");
    });

    auto watch = [&] {
        faultPoint("look");
        auto network = MyApp::networkManager();
        auto core = MyApp::coreDataManager();
        if (auto cancelled = network->cancelledListener()) {
            finish(1, "a listener was cancelled: " + *cancelled);
            return;
        }
        if (auto failure = core->saveFailure()) {
            finish(1, "cannot save to the store: " + *failure);
            return;
        }
        auto waiting = platform::rtdb::Database::instance()->waitingLocations();
        if (waiting.empty()) {
            waitingSince.reset();
        } else {
            // Listeners attached again (a store rebuilt after damage) get the limit afresh.
            if (!waitingSince) waitingSince = SteadyClock::now();
            if (SteadyClock::now() - *waitingSince < firstSnapshotLimit) return;
            finish(1, "no first snapshot within " + std::to_string(firstSnapshotSeconds) +
                          " s from " + listed(waiting));
            return;
        }
        // A snapshot that arrived is not stored yet while its callbacks wait on this loop or its
        // records on the pool; a busy machine may leave them there longer than the calm time.
        // The pool first: a task it ends may post to this loop, which runs nothing else now.
        if (pool && !pool->idle()) return;
        if (loop->hasPendingTasks()) return;
        auto quiet = MyUtils::getCurrentTimestampNumber() - MyApp::dbManager()->lastWriteTime();
        if (quiet > calmMilliseconds) finish(0, {});
    };

    // A first read tells an unreachable or refusing database apart from an empty one.
    loop->post([&] {
        platform::rtdb::Database::instance()
            ->reference("prod/EventType")
            .observeSingleValue(
                [&](const platform::rtdb::DataSnapshot&) {
                    firstRead->cancel();
                    if (done) return;
                    answered = true;
                    faultPoint("configure");
                    MyApp::configure();
                    poll = loop->every(milliseconds(100), watch);
                },
                [&](const platform::rtdb::DatabaseError& error) {
                    finish(1, "cannot read the database: " + error.description());
                });
    });

    std::vector<std::pair<const char*, long long>> counts;
    for (int rebuilds = 0;; ++rebuilds) {
        loop->run();

        // Let the listeners' last background work end, then tell what the file holds. A run
        // that failed stops them first: what they still hold would only be stored to be thrown
        // away.
        if (status != 0) MyApp::networkManager()->removeAllHandlers();
        if (pool) pool->waitIdle();
        if (status != 0) break;
        auto core = MyApp::coreDataManager();
        if (auto failure = core->saveFailure()) {
            status = 1;
            problem = "cannot save to the store: " + *failure;
        } else if (core->hasUnsavedChanges()) {
            status = 1;
            problem = "changes were left unsaved";
        } else if (core->failedSaveCount() > 0) {
            status = 1;
            problem = std::to_string(core->failedSaveCount()) + " save(s) failed";
        }
        if (status != 0) break;

        {
            // A catalogue with nothing to store never opened the store: its file is made now,
            // so that it is counted empty instead of missing.
            store::StoreLock lock;
            core->persistentStoreCoordinator();
        }
        faultPoint("count");
        const auto file = core->storeFile();
        counts.clear();
        std::optional<store::StoreError> unread;
        std::string unreadEntity;
        for (const char* entity : {"DB_Events", "DB_EventType", "DB_EventLeaders", "DB_News",
                                   "DB_Constants", "DB_Media"}) {
            store::StoreError error;
            auto rows = store::PersistentStoreCoordinator::countRowsInFile(file, entity, &error);
            if (!rows) {
                unread = error;
                unreadEntity = entity;
                break;
            }
            counts.emplace_back(entity, *rows);
        }
        if (!unread) break;
        const std::string why =
            "cannot read " + unreadEntity + " from the store: " + unread->message;
        // Damage that landed after the last write is mended as damage met during the run is:
        // the file is kept aside and the listeners fill a new one, within the same time-out.
        const bool damaged = store::PersistentStoreCoordinator::faultOf(*unread) ==
                             store::PersistentStoreCoordinator::Fault::Corrupt;
        if (!damaged || rebuilds >= kMostRebuilds || SteadyClock::now() >= deadline) {
            status = 1;
            problem = why;
            break;
        }
        std::fprintf(stderr, "catalogue-sync: %s; keeping the file aside and synchronising again\n",
                     why.c_str());
        done = false;
        core->storeFileDamaged(*unread);
        poll = loop->every(milliseconds(100), watch);
    }
    timeout->cancel();
    firstRead->cancel();

    if (status == 0) {
        for (const auto& [entity, rows] : counts)
            std::printf("%s %lld\n", entity, rows);
    } else {
        std::fprintf(stderr, "catalogue-sync: %s\n", problem.c_str());
    }
    std::fflush(stdout);
    // Detach the listeners before the process ends, so that no stream outlives its database.
    MyApp::networkManager()->removeAllHandlers();
    if (pool) pool->waitIdle();
    return status;
}
