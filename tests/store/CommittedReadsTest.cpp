// Reads beside the writer at the same time: a short one never waits behind a long one, a read
// whose reader is gone stops before the next row, and the store closes only when every read has
// given its connection back. The listed archive year is what the full read of the year gives.
#include "StoreFixture.h"
#include "store/DB_Events.h"
#include "store/MyEventsDBManager.h"
#include "store/StoreLock.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <vector>

using platform::Json;

namespace {

// A latch the test opens: the thread that reaches it waits there.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false, open = false;
    void arriveAndWait() {
        std::unique_lock lock(mutex);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void waitReached() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return reached; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

// The default SQLite file system, but each file's close first reports how many reads the store
// counts under way: what a store close that waits for them may rely on at that moment.
struct CloseWatch {
    static inline std::function<void()> onClose;
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs vfs{};
    // Each file's own methods, kept after the real file's state, and one watched copy of each.
    static inline std::mutex mutex;
    static inline std::map<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>> watched;

    static const sqlite3_io_methods*& original(sqlite3_file* f) {
        return *reinterpret_cast<const sqlite3_io_methods**>(reinterpret_cast<char*>(f) +
                                                             real->szOsFile);
    }
    static int close(sqlite3_file* f) {
        if (onClose) onClose();
        f->pMethods = original(f);
        return f->pMethods->xClose(f);
    }
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
        const int rc = real->xOpen(real, name, f, flags, out);
        if (!f->pMethods) return rc;
        original(f) = f->pMethods;
        std::lock_guard lock(mutex);
        auto& copy = watched[f->pMethods];
        if (!copy) {
            copy = std::make_unique<sqlite3_io_methods>(*f->pMethods);
            copy->xClose = close;
        }
        f->pMethods = copy.get();
        return rc;
    }
    CloseWatch() {
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "close-watch";
        vfs.szOsFile = real->szOsFile + int(sizeof(void*));
        vfs.xOpen = open;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~CloseWatch() {
        onClose = nullptr;
        sqlite3_vfs_register(real, 1);
        sqlite3_vfs_unregister(&vfs);
    }
};

} // namespace

class CommittedReads : public StoreFixture {
protected:
    std::shared_ptr<MyEventsDBManager> events() { return db()->eventsDBManager(); }
    void store(int id, const std::string& start, const std::string& end = "",
               const std::string& status = "publish") {
        Json post{{"ID", id},
                  {"post_title", "Corso " + std::to_string(id)},
                  {"post_status", status},
                  {"fields", {{"data_inizio", start}, {"data_fine", end}, {"citta", "Roma"}}}};
        events()->insertUpdateEvent(std::to_string(id), post);
    }
    void storeMany(int count) {
        MyCoreDataManager::SaveGroup group;
        for (int id = 1; id <= count; ++id)
            store(id, "20990101");
    }
    // Scans the events' details texts, calling `onRow` with the number of rows seen so far.
    bool scan(const std::function<void(int)>& onRow, std::stop_token stop = {}) {
        int seen = 0;
        return core()->forEachCommittedTextsOfType(
            DB_Events::entityDescription().name(), {"json_details"}, std::nullopt,
            [&](std::span<const std::optional<std::string_view>>) { onRow(++seen); }, 0,
            std::move(stop));
    }
    static std::vector<std::string> ids(const MyEventList& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e->details.eventId);
        return out;
    }
};

TEST_F(CommittedReads, AShortReadDoesNotWaitBehindALongOneUnderWay) {
    storeMany(300);
    Gate gate;
    auto longRead = std::async(std::launch::async, [&] {
        return scan([&](int seen) {
            if (seen == 10) gate.arriveAndWait();
        });
    });
    gate.waitReached();
    EXPECT_EQ(core()->persistentStoreCoordinator()->readsUnderWay(), 1u);
    // What a list opened meanwhile reads on the main thread.
    auto shortRead = std::async(
        std::launch::async, [&] { return events()->getListedEventsAvailable(std::size_t{400}); });
    const bool answered = shortRead.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    gate.release();
    ASSERT_TRUE(answered) << "the short read waited for the long one";
    auto few = shortRead.get();
    ASSERT_TRUE(few.has_value());
    EXPECT_EQ(few->size(), 300u);
    EXPECT_TRUE(longRead.get());
    EXPECT_EQ(core()->persistentStoreCoordinator()->readsUnderWay(), 0u);
}

TEST_F(CommittedReads, AStopAskedForEndsTheReadBeforeTheNextRowAndNothingIsReadAgain) {
    storeMany(50);
    {
        std::stop_source stop;
        int rows = 0;
        EXPECT_FALSE(scan(
            [&](int seen) {
                rows = seen;
                if (seen == 3) stop.request_stop();
            },
            stop.get_token()))
            << "a stopped read is no whole read";
        EXPECT_EQ(rows, 3);
    }
    // The list's read: stopped before it starts, beside the writer or through the lock, it
    // gives nothing and does not fall back to a read through the lock.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(events()->getListedEventsAvailable(stopped.get_token()).empty());
    {
        store::StoreLock lock;
        EXPECT_TRUE(events()->getListedEventsAvailable(stopped.get_token()).empty());
        EXPECT_EQ(events()->getListedEventsAvailable().size(), 50u);
    }
    EXPECT_EQ(events()->getListedEventsAvailable().size(), 50u);
}

TEST_F(CommittedReads, AConnectionCountsAsLentUntilItIsClosed) {
    storeMany(3);
    CloseWatch watch; // read connections opened from here on are watched
    auto coordinator = core()->persistentStoreCoordinator();
    std::vector<std::size_t> underWayAtClose;
    CloseWatch::onClose = [&] { underWayAtClose.push_back(coordinator->readsUnderWay()); };
    // Three reads, one inside the other: two connections are kept for later reads, and the
    // outer one, handed back last, is closed.
    EXPECT_TRUE(scan([&](int seen) {
        if (seen != 1) return;
        EXPECT_TRUE(scan([&](int inner) {
            if (inner == 1) {
                EXPECT_TRUE(scan([](int) {}));
            }
        }));
    }));
    CloseWatch::onClose = nullptr;
    ASSERT_FALSE(underWayAtClose.empty()) << "no connection was closed";
    for (std::size_t underWay : underWayAtClose)
        EXPECT_EQ(underWay, 1u) << "a connection was counted back before it was closed";
    EXPECT_EQ(coordinator->readsUnderWay(), 0u);
}

TEST_F(CommittedReads, ClosingTheStoreWaitsForAReadUnderWayAndReadsAfterwardsFailCleanly) {
    storeMany(20);
    Gate gate;
    auto read = std::async(std::launch::async, [&] {
        return scan([&](int seen) {
            if (seen == 1) gate.arriveAndWait();
        });
    });
    gate.waitReached();
    auto coordinator = core()->persistentStoreCoordinator();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        coordinator->removeStore();
        closed = true;
    });
    // Once the close has begun (a new read is refused), it waits for the read still under way.
    auto refused = [&] {
        return coordinator
            ->selectCommittedTexts(DB_Events::entityDescription(), {0}, std::nullopt, 1,
                                   [](auto) {})
            .has_value();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!refused() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(refused()) << "the close never began";
    EXPECT_FALSE(closed.load()) << "the store closed under a read";
    gate.release();
    EXPECT_TRUE(read.get()) << "the read under way ends whole";
    closer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_EQ(coordinator->readsUnderWay(), 0u);
    EXPECT_TRUE(refused());
}

TEST_F(CommittedReads, TheListedYearIsTheFullReadOfTheYearInListForm) {
    store(1, "20230310", "20230312");
    store(2, "20231230", "20240620");   // not over yet
    store(3, "20230601", "", "draft");  // not listed
    store(4, "20230701", "", "future"); // listed
    store(5, "20220701", "20220702");   // another year
    store(6, "20231231");               // over, no end date
    store(7, "2023-13-45");             // a date that does not read
    const auto full = events()->getAllEventsByYear(2023);
    std::vector<std::string> fullIds;
    for (const auto& e : full)
        fullIds.push_back(e.details.eventId);
    ASSERT_EQ(fullIds, (std::vector<std::string>{"1", "4", "6"}));
    EXPECT_EQ(ids(events()->getListedEventsByYear(2023)), fullIds);
    ASSERT_TRUE(events()->getListedEventsByYear(2023, std::size_t{6}).has_value());
    EXPECT_EQ(ids(*events()->getListedEventsByYear(2023, std::size_t{6})), fullIds);
    EXPECT_FALSE(events()->getListedEventsByYear(2023, std::size_t{2}).has_value())
        << "more rows than that lie in the year";
    {
        store::StoreLock lock;
        EXPECT_EQ(ids(events()->getListedEventsByYear(2023)), fullIds);
    }
}
