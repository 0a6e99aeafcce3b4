// Runs the catalogue's core without screens: opens the configured database, synchronises it
// into the local store until the store is calm, checks the whole store file and prints one line
// per entity with the number of rows it holds. A store file found damaged by that check is kept
// aside, rebuilt and synchronised again within the same time-out. A store filled and checked
// whole counts as the app's first update, so the app's first start does not wait for one of its
// own. Exits non-zero, with the reason, when the database cannot be read, a listener is
// cancelled or brings no first snapshot in time, a save fails, or the store is not calm in time.

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/Settings.h"
#include "platform/rtdb/Database.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "store/PersistentStoreCoordinator.h"
#include "store/StoreLock.h"
#include "sync/CatalogueDatabase.h"
#include "sync/MyNetworkManager.h"
#include "util/MyUtils.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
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

// A store file found damaged by the final check is rebuilt at most this often in one run.
constexpr int kMostRebuilds = 3;

// The folder that keeps `folder` from taking a new file, with the reason: the folder itself,
// or the nearest folder above it when it cannot be made. Nothing when a file can be made in it.
std::optional<std::pair<std::filesystem::path, std::string>>
unwritable(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        auto above = folder;
        std::error_code missing;
        while (above.has_parent_path() && above != above.parent_path() &&
               !std::filesystem::exists(above, missing))
            above = above.parent_path();
        return std::pair{above, ec.message()};
    }
    std::string probe = (folder / ".catalogue-sync-XXXXXX").string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return std::pair{folder, std::string(std::strerror(errno))};
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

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

struct Options {
    long timeoutSeconds = 300;
    long firstSnapshotSeconds = 60;
    long calmMilliseconds = MyDBManager::kCalmMilliseconds;
    bool verbose = false;
};

// The options, or the status to exit with (the usage was printed).
std::optional<Options> parseOptions(int argc, char** argv, int& exitStatus) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::optional<long> value;
        if (std::strcmp(argv[i], "--verbose") == 0) {
            options.verbose = true;
            continue;
        }
        if (i + 1 < argc) value = positive(argv[i + 1]);
        if (std::strcmp(argv[i], "--timeout") == 0 && value) {
            options.timeoutSeconds = *value;
        } else if (std::strcmp(argv[i], "--first-snapshot") == 0 && value) {
            options.firstSnapshotSeconds = *value;
        } else if (std::strcmp(argv[i], "--calm") == 0 && value) {
            options.calmMilliseconds = *value;
        } else {
            usage();
            exitStatus = std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
            return std::nullopt;
        }
        ++i;
    }
    return options;
}

constexpr const char* kEntities[] = {"DB_Events", "DB_EventType", "DB_EventLeaders",
                                     "DB_News",   "DB_Constants", "DB_Media"};

// One run of the tool: synchronise until calm, check and count the file, rebuild it when the
// check finds it damaged, report.
class SyncRun {
public:
    explicit SyncRun(const Options& options) : options_(options) {}
    SyncRun(const SyncRun&) = delete;
    SyncRun& operator=(const SyncRun&) = delete;

    int execute() {
        if (!open()) return status_;
        start();
        for (int rebuilds = 0;; ++rebuilds) {
            loop_->run();
            if (!settle()) break;
            auto unreadable = checkAndCount();
            if (!unreadable) {
                recordFilled();
                break;
            }
            if (!rebuild(*unreadable, rebuilds)) break;
        }
        return report();
    }

private:
    // Options: the loop to run on and the configured database.
    bool open() {
        auto& services = platform::current();
        loop_ = std::dynamic_pointer_cast<platform::RunLoop>(services.mainLoop);
        if (!loop_) {
            std::fprintf(stderr, "catalogue-sync: no main loop to run on\n");
            status_ = 1;
            return false;
        }
        // Every save would fail in a folder that cannot be written, each with its own line,
        // and the first update could not be recorded: the folder is named once, up front.
        for (const auto& folder :
             {services.paths->documents(), services.settings->file().parent_path()}) {
            if (auto why = unwritable(folder)) {
                std::fprintf(stderr, "catalogue-sync: cannot write in the data folder %s: %s\n",
                             why->first.c_str(), why->second.c_str());
                status_ = 1;
                return false;
            }
        }
        auto opened = CatalogueDatabase::installConfigured();
        if (!opened.database) {
            std::fprintf(stderr, "catalogue-sync: cannot read the database: %s\n",
                         opened.error.c_str());
            status_ = 2;
            return false;
        }
        std::fprintf(stderr, "catalogue-sync: synchronising %s\n", opened.description.c_str());
        pool_ = std::dynamic_pointer_cast<platform::ThreadPoolQueue>(services.background);
        return true;
    }

    // Run: the time-outs, then a first read that tells an unreachable or refusing database
    // apart from an empty one before the listeners attach.
    void start() {
        deadline_ = SteadyClock::now() + std::chrono::seconds(options_.timeoutSeconds);
        timeout_ =
            loop_->after(std::chrono::seconds(options_.timeoutSeconds), [this] { timedOut(); });
        waitingSince_ = SteadyClock::now();
        firstRead_ = loop_->after(std::chrono::seconds(options_.firstSnapshotSeconds), [this] {
            finish(1, "cannot read the database: no answer within " +
                          std::to_string(options_.firstSnapshotSeconds) + " s");
        });
        loop_->post([this] {
            platform::rtdb::Database::instance()
                ->reference("prod/EventType")
                .observeSingleValue(
                    [this](const platform::rtdb::DataSnapshot&) {
                        firstRead_->cancel();
                        if (done_) return;
                        answered_ = true;
                        faultPoint("configure");
                        MyApp::configure();
                        watchUntilCalm();
                    },
                    [this](const platform::rtdb::DatabaseError& error) {
                        finish(1, "cannot read the database: " + error.description());
                    });
        });
    }

    void finish(int code, std::string why) {
        if (done_) return;
        done_ = true;
        status_ = code;
        problem_ = std::move(why);
        if (poll_) poll_->cancel();
        loop_->quit();
    }

    void timedOut() {
        const std::string limit = std::to_string(options_.timeoutSeconds) + " s";
        if (!answered_) {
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
    }

    // Calm: looked at every 100 ms until the store has been quiet for the calm time.
    void watchUntilCalm() {
        done_ = false;
        poll_ = loop_->every(milliseconds(100), [this] { look(); });
    }

    void look() {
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
        const auto firstSnapshotLimit = std::chrono::seconds(options_.firstSnapshotSeconds);
        auto waiting = platform::rtdb::Database::instance()->waitingLocations();
        if (waiting.empty()) {
            waitingSince_.reset();
        } else {
            // Listeners attached again (a store rebuilt after damage) get the limit afresh.
            if (!waitingSince_) waitingSince_ = SteadyClock::now();
            if (SteadyClock::now() - *waitingSince_ < firstSnapshotLimit) return;
            finish(1, "no first snapshot within " + std::to_string(options_.firstSnapshotSeconds) +
                          " s from " + listed(waiting));
            return;
        }
        // A snapshot that arrived is not stored yet while its callbacks wait on this loop or its
        // records on the pool; a busy machine may leave them there longer than the calm time.
        // The pool first: a task it ends may post to this loop, which runs nothing else now.
        if (pool_ && !pool_->idle()) return;
        if (loop_->hasPendingTasks()) return;
        auto quiet = MyApp::dbManager()->quietMilliseconds();
        if (quiet > options_.calmMilliseconds) finish(0, {});
    }

    // Lets the listeners' last background work end; false when the run failed. A run that
    // failed stops them first: what they still hold would only be stored to be thrown away.
    bool settle() {
        if (status_ != 0) MyApp::networkManager()->removeAllHandlers();
        if (pool_) pool_->waitIdle();
        if (status_ != 0) return false;
        auto core = MyApp::coreDataManager();
        if (auto failure = core->saveFailure()) {
            status_ = 1;
            problem_ = "cannot save to the store: " + *failure;
        } else if (core->hasUnsavedChanges()) {
            status_ = 1;
            problem_ = "changes were left unsaved";
        } else if (core->failedSaveCount() > 0) {
            status_ = 1;
            problem_ = std::to_string(core->failedSaveCount()) + " save(s) failed";
        }
        return status_ == 0;
    }

    // Final check: the whole file is checked, then its rows counted, through a connection of
    // its own; the error when it cannot be read.
    std::optional<store::StoreError> checkAndCount() {
        auto core = MyApp::coreDataManager();
        {
            // A catalogue with nothing to store never opened the store: its file is made now,
            // so that it is counted empty instead of missing.
            store::StoreLock lock;
            core->persistentStoreCoordinator();
        }
        faultPoint("count");
        const std::vector<std::string> entities(std::begin(kEntities), std::end(kEntities));
        store::StoreError error;
        auto rows = store::PersistentStoreCoordinator::countRowsInCheckedFile(core->storeFile(),
                                                                              entities, &error);
        if (!rows) return error;
        counts_.clear();
        for (std::size_t i = 0; i < entities.size(); ++i)
            counts_.emplace_back(kEntities[i], (*rows)[i]);
        return std::nullopt;
    }

    // Rebuild: damage that landed after the last write, or that the store's own operations did
    // not meet, is mended as damage met during the run is: the file is kept aside and the
    // listeners fill a new one, within the same time-out. False when the run ends here.
    bool rebuild(const store::StoreError& error, int rebuilds) {
        const std::string why = "cannot read the store: " + error.message;
        const bool damaged = store::PersistentStoreCoordinator::faultOf(error) ==
                             store::PersistentStoreCoordinator::Fault::Corrupt;
        if (!damaged || rebuilds >= kMostRebuilds || SteadyClock::now() >= deadline_) {
            status_ = 1;
            problem_ = why;
            return false;
        }
        std::fprintf(stderr, "catalogue-sync: %s; keeping the file aside and synchronising again\n",
                     why.c_str());
        MyApp::coreDataManager()->storeFileDamaged(error);
        watchUntilCalm();
        return true;
    }

    // A store the tool filled, calm and checked whole, is what the app's first start waits
    // for: that start need not wait for a first update of its own. Unrecorded, the run failed.
    void recordFilled() {
        if (auto error =
                platform::current().settings->saveString(MyApp::kKeyFirstOpeningDone, "YES")) {
            status_ = 1;
            problem_ = "cannot record the first update in the settings: " + *error;
        }
    }

    // Report: the counts, or the reason.
    int report() {
        if (timeout_) timeout_->cancel();
        if (firstRead_) firstRead_->cancel();
        if (status_ == 0) {
            for (const auto& [entity, rows] : counts_)
                std::printf("%s %lld\n", entity, rows);
        } else {
            std::fprintf(stderr, "catalogue-sync: %s\n", problem_.c_str());
        }
        std::fflush(stdout);
        // Detach the listeners before the process ends, so that no stream outlives its database.
        MyApp::networkManager()->removeAllHandlers();
        if (pool_) pool_->waitIdle();
        return status_;
    }

    const Options options_;
    std::shared_ptr<platform::RunLoop> loop_;
    std::shared_ptr<platform::ThreadPoolQueue> pool_;
    int status_ = 0;
    std::string problem_;
    bool done_ = false;
    bool answered_ = false; // the first read came back
    platform::TimerHandle poll_;
    platform::TimerHandle timeout_;
    platform::TimerHandle firstRead_;
    SteadyClock::time_point deadline_;
    // Since when some listener has been waiting for its first snapshot.
    std::optional<SteadyClock::time_point> waitingSince_;
    std::vector<std::pair<const char*, long long>> counts_;
};

} // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    auto options = parseOptions(argc, argv, exitStatus);
    if (!options) return exitStatus;
    // Errors and warnings always reach stderr, each under its category; every line with --verbose.
    if (options->verbose) platform::setTraceEnabled(true);
    SyncRun run(*options);
    return run.execute();
}
