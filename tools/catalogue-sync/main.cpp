// Runs the catalogue's core without screens: opens the configured database, synchronises it
// into the local store until the store is calm, and prints one line per entity with its row
// count. Exits non-zero when the database cannot be opened or read, a listener is cancelled,
// or the store is not calm in time.

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "sync/CatalogueDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: catalogue-sync [--timeout SECONDS] [--verbose]\n"
                 "  Synchronises the configured catalogue database into the local store and\n"
                 "  prints the row count of every entity.\n"
                 "  ECM_CATALOGUE_DATABASE_URL  a JSON file (path or file: URL) or an http(s)\n"
                 "                              database address; unset: the sample catalogue\n"
                 "  ECM_CATALOGUE_DATABASE_AUTH the database token (never printed)\n"
                 "  ECM_CATALOGUE_HOME          where the store and settings are written\n");
}

// Keeps the lines that report a failure (the run ends with the first); prints the others, and
// with --verbose every line (trace lines come only then).
class FailureLog {
public:
    explicit FailureLog(bool verbose) : verbose_(verbose) {}
    void take(const std::string& line) {
        const bool failure = line.find(" with error: ") != std::string::npos;
        if (verbose_ || !failure) std::fprintf(stderr, "%s\n", line.c_str());
        if (!failure) return;
        std::lock_guard lock(mutex_);
        failures_.push_back(line);
    }
    std::vector<std::string> failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }

private:
    bool verbose_;
    mutable std::mutex mutex_;
    std::vector<std::string> failures_;
};

} // namespace

int main(int argc, char** argv) {
    long timeoutSeconds = 300;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            char* end = nullptr;
            timeoutSeconds = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || timeoutSeconds <= 0) {
                usage();
                return 2;
            }
        } else {
            usage();
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }

    if (verbose) platform::setTraceEnabled(true);
    auto failureLog = std::make_shared<FailureLog>(verbose);
    platform::setLogSink([failureLog](const std::string& line) { failureLog->take(line); });

    auto& services = platform::current();
    auto loop = std::dynamic_pointer_cast<platform::RunLoop>(services.mainLoop);
    if (!loop) {
        std::fprintf(stderr, "catalogue-sync: no main loop to run on\n");
        return 1;
    }

    auto opened = CatalogueDatabase::installConfigured();
    if (!opened.database) {
        std::fprintf(stderr, "catalogue-sync: cannot open the database %s: %s\n",
                     opened.description.c_str(), opened.error.c_str());
        return 2;
    }
    std::fprintf(stderr, "catalogue-sync: synchronising %s\n", opened.description.c_str());

    int status = 0;
    std::string problem;
    platform::TimerHandle poll;
    auto finish = [&](int code, std::string why) {
        status = code;
        problem = std::move(why);
        if (poll) poll->cancel();
        loop->quit();
    };
    auto timeout = loop->after(std::chrono::seconds(timeoutSeconds), [&] {
        finish(1, "the store was not calm after " + std::to_string(timeoutSeconds) + " s");
    });

    // A first read tells an unreachable or refusing database apart from an empty one.
    loop->post([&] {
        platform::rtdb::Database::instance()
            ->reference("prod/EventType")
            .observeSingleValue(
                [&](const platform::rtdb::DataSnapshot&) {
                    MyApp::configure();
                    poll = loop->every(std::chrono::seconds(1), [&] {
                        if (!failureLog->failures().empty()) {
                            finish(1, failureLog->failures().front());
                        } else if (MyApp::dbManager()->isCalm()) {
                            finish(0, {});
                        }
                    });
                },
                [&](const platform::rtdb::DatabaseError& error) {
                    finish(1, "cannot read the database: " + error.description());
                });
    });
    loop->run();
    timeout->cancel();

    if (status != 0) {
        std::fprintf(stderr, "catalogue-sync: %s\n", problem.c_str());
    } else {
        auto core = MyApp::coreDataManager();
        for (const char* entity : {"DB_Events", "DB_EventType", "DB_EventLeaders", "DB_News",
                                   "DB_Constants", "DB_Media"}) {
            auto rows = core->fetchAllEntitiesOfType(entity);
            if (!rows) {
                std::fprintf(stderr, "catalogue-sync: cannot read %s from the store\n", entity);
                status = 1;
                continue;
            }
            std::printf("%s %zu\n", entity, rows->size());
        }
    }
    std::fflush(stdout);
    // Let the listeners' last background work end before the process does.
    if (auto pool = std::dynamic_pointer_cast<platform::ThreadPoolQueue>(services.background)) {
        pool->waitIdle();
    }
    platform::setLogSink({});
    return status;
}
