/*
 * Tests the store facade that MyApp::dbManager returns: initialize creates its six managers,
 * isCalm reports a quiet store, and its lock can be taken again on one thread while it keeps other
 * threads out. The fixture's clock is set by hand, so every time step is exact and no test sleeps.
 * isCalm turns true only when more than 3000 ms have passed since the last stamped save. It
 * answers true once per quiet spell, and setting the wall clock forward or back does not change
 * how much quiet time has passed.
 */
#include "StoreFixture.h"
#include "store/MyConstantsDBManager.h"
#include "store/MyEventLeadersDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/MyMediaDBManager.h"
#include "store/MyNewsDBManager.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

class StoreFacade : public StoreFixture {
protected:
    // Sets the clock to start_ plus the offset, not forward by it, so advanceTo(3001) after
    // advanceTo(3000) moves time by one millisecond.
    void advanceTo(std::int64_t msAfterStart) {
        clock().set(start_ + std::chrono::milliseconds(msAfterStart));
    }
    platform::TimePoint start_ = testing_support::romeTime("2024-05-15 10:00:00");
};

TEST_F(StoreFacade, InitializeCreatesTheSixManagersOnce) {
    auto m = MyApp::dbManager();
    EXPECT_EQ(m->eventsDBManager(), nullptr);
    m->initialize();
    EXPECT_NE(m->constantsDBManager(), nullptr);
    EXPECT_NE(m->mediaDBManager(), nullptr);
    EXPECT_NE(m->eventsDBManager(), nullptr);
    EXPECT_NE(m->newsDBManager(), nullptr);
    EXPECT_NE(m->eventLeadersDBManager(), nullptr);
    EXPECT_NE(m->eventTypesDBManager(), nullptr);
    EXPECT_EQ(m->dbSynchObject(), m->dbSynchObject());
    EXPECT_TRUE(log_.contains("MyDBManager:initialize"));
}

TEST_F(StoreFacade, CalmExactlyOnceAfterMoreThan3000QuietMilliseconds) {
    auto m = MyApp::dbManager();
    advanceTo(100000);
    EXPECT_FALSE(m->isCalm()) << "not before initialize";
    // The clock is already 100000 ms past the old start, so start_ is moved to now and the later
    // offsets count from the moment initialize runs.
    start_ = clock().now();
    m->initialize();
    advanceTo(0);
    EXPECT_FALSE(m->isCalm());
    // At exactly 3000 ms of quiet there is still no calm; one more millisecond brings it, so the
    // bound is strictly more than 3000 ms.
    advanceTo(3000);
    EXPECT_FALSE(m->isCalm());
    advanceTo(3001);
    EXPECT_TRUE(m->isCalm());
    // A true answer is given once: a poll one millisecond later is false again, and it stays false
    // however long the quiet lasts.
    advanceTo(3002);
    EXPECT_FALSE(m->isCalm());
    advanceTo(60000);
    EXPECT_FALSE(m->isCalm());
}

TEST_F(StoreFacade, StoreManagerSavesPostponeTheCalmButTheResignActiveSaveDoesNot) {
    auto m = MyApp::dbManager();
    m->initialize();
    advanceTo(2000);
    m->constantsDBManager()->insertUpdateConstant(
        "FAD_WEBSITE",
        {{"details", {{"constantId", "FAD_WEBSITE"}, {"value", "https://fad.example"}}}});
    // The insert at 2000 ms stamps the quiet time again, so 5000 ms is only 3000 ms after it.
    advanceTo(5000);
    EXPECT_FALSE(m->isCalm()) << "3000 ms after the store manager's save";
    // The resign-active save writes pending rows without stamping.
    MyApp::coreDataManager()->createEntity("DB_EventType");
    MyApp::coreDataManager()->saveForced();
    // 5001 ms is 3001 ms after the insert's stamp, so calm comes even though saveForced ran after
    // the insert.
    advanceTo(5001);
    EXPECT_TRUE(m->isCalm());
}

TEST_F(StoreFacade, TheCalmWaitIgnoresTheWallClockBeingSetEitherWay) {
    auto m = MyApp::dbManager();
    m->initialize();
    // Set forward: no false calm before the quiet time has passed.
    clock().jumpTo(clock().now() + std::chrono::minutes(10));
    EXPECT_FALSE(m->isCalm());
    // Under 10 ms of quiet right after a ten-minute jump: the jump adds nothing to the quiet time.
    EXPECT_LT(m->quietMilliseconds(), 10);
    // Set back an hour: the wait ends when the quiet time has passed, not an hour later.
    clock().jumpTo(clock().now() - std::chrono::hours(1));
    // After the jump back, 3000 ms of advance is still not more than 3000, and the next
    // millisecond gives calm, so the jump took nothing away either.
    clock().advance(std::chrono::milliseconds(3000));
    EXPECT_FALSE(m->isCalm());
    clock().advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(m->isCalm());
}

TEST_F(StoreFacade, ConcurrentPollsReportCalmToOneCallerOnly) {
    auto m = MyApp::dbManager();
    m->initialize();
    advanceTo(3001);
    std::atomic<int> yes{0};
    std::vector<std::thread> pollers;
    for (int i = 0; i < 4; ++i)
        pollers.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
                if (m->isCalm()) ++yes;
        });
    for (auto& t : pollers)
        t.join();
    // Four threads poll 50 times each once the store is quiet; out of the 200 polls exactly one
    // gets true.
    EXPECT_EQ(yes.load(), 1);
}

TEST_F(StoreFacade, StoreLockIsHeldAcrossNestedCallsAndKeepsOtherThreadsOut) {
    auto m = db();
    auto lock = m->dbSynchObject();
    std::atomic<bool> writerDone{false};
    std::thread writer;
    {
        // While this thread holds the facade's lock, the upsert below runs on the same thread, and
        // the writer thread's upsert stays blocked until this scope ends.
        std::lock_guard held(*lock);
        // Re-entry on the same thread: a whole upsert runs while the lock is held here.
        m->eventTypesDBManager()->insertUpdateEventType(
            "t1", {{"details", {{"id", "t1"}, {"name", "FAD"}}}});
        writer = std::thread([&] {
            m->eventTypesDBManager()->insertUpdateEventType(
                "t2", {{"details", {{"id", "t2"}, {"name", "RES"}}}});
            writerDone = true;
        });
        // The writer cannot get past the lock while it is held; the read sees only our row.
        EXPECT_EQ(m->eventTypesDBManager()->getAllEventTypes().size(), 1u);
        EXPECT_FALSE(writerDone.load());
    }
    // Joining after the scope has released the lock lets the writer finish, and then both event
    // types are stored.
    writer.join();
    EXPECT_EQ(m->eventTypesDBManager()->getAllEventTypes().size(), 2u);
}
