/*
 * Drives timers on a FakeClock through ManualMainLoop, which runs due work only inside advance or
 * runPending, so each test moves time by hand. after and every return handles whose cancel stops
 * later runs. The tests fix exact one-shot firing, repeat phase, timers that follow time passed
 * rather than wall-clock jumps, missed repeats collapsing into one, and nested timers firing in
 * time order. ThreadPoolQueue and RunLoop are checked for running posted work and for knowing
 * their own threads.
 */
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::FakeClock;
using platform::ManualMainLoop;

// The timer is due at 300 ms: it does not fire after 299 and fires at 300. After that it never
// fires again and reports itself inactive.
TEST(ManualMainLoop, OneShotTimerFiresExactlyWhenTheClockPassesIt) {
    auto clock = std::make_shared<FakeClock>();
    ManualMainLoop loop(clock);
    int fired = 0;
    auto timer = loop.after(300ms, [&] { ++fired; });
    loop.advance(299ms);
    EXPECT_EQ(fired, 0);
    loop.advance(1ms);
    EXPECT_EQ(fired, 1);
    loop.advance(10s);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isActive());
}

TEST(ManualMainLoop, RepeatingTimerKeepsItsPhaseUntilCancelled) {
    auto clock = std::make_shared<FakeClock>();
    ManualMainLoop loop(clock);
    std::vector<std::int64_t> at;
    platform::TimerHandle timer;
    // The handle is assigned before any callback can run, because the manual loop fires only
    // inside advance. The callback can therefore cancel itself through the captured reference.
    timer = loop.every(1000ms, [&] {
        at.push_back(clock->nowMillis());
        if (at.size() == 3) timer->cancel();
    });
    loop.advance(10s);
    EXPECT_EQ(at, (std::vector<std::int64_t>{1000, 2000, 3000}));
}

TEST(ManualMainLoop, CancelBeforeDueRunsNothing) {
    auto clock = std::make_shared<FakeClock>();
    ManualMainLoop loop(clock);
    bool fired = false;
    auto timer = loop.after(300ms, [&] { fired = true; });
    loop.advance(100ms);
    timer->cancel();
    loop.advance(1s);
    EXPECT_FALSE(fired);
}

TEST(ManualMainLoop, TimersFollowTheTimeThatPassesNotTheWallClock) {
    // Only this test seeds the wall clock. Jumping it forward or back must not move any due time,
    // because timers follow monotonicMillis.
    auto clock = std::make_shared<FakeClock>(platform::fromMillis(1'700'000'000'000));
    ManualMainLoop loop(clock);
    const auto start = clock->now();
    int once = 0;
    std::vector<std::int64_t> ticks; // milliseconds passed at each tick
    const auto passedAtStart = clock->monotonicMillis();
    auto timer = loop.after(1000ms, [&] { ++once; });
    auto poll =
        loop.every(1000ms, [&] { ticks.push_back(clock->monotonicMillis() - passedAtStart); });

    // The user sets the clock forward ten minutes: nothing is due that was not.
    clock->jumpTo(start + 10min);
    loop.runPending();
    EXPECT_EQ(once, 0);
    EXPECT_TRUE(ticks.empty());
    loop.advance(999ms);
    EXPECT_EQ(once, 0);
    loop.advance(1ms);
    EXPECT_EQ(once, 1);

    // Set back an hour: the poll goes on at its pace.
    clock->jumpTo(start - 1h);
    loop.advance(2000ms);
    // The first tick came at 1000 ms, during the earlier seconds. Two more seconds after the
    // backward jump add 2000 and 3000, so the jump did not stall the poll.
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{1000, 2000, 3000}));
    EXPECT_EQ(clock->now(), start - 1h + 2s) << "the wall clock runs on from where it was set";
    poll->cancel();
}

// 100 tasks run on 3 threads. waitIdle blocks until all are done, so the counters are final when
// read. isCurrent is true inside every task and false on the test thread.
TEST(ThreadPoolQueue, RunsEveryTaskAndKnowsItsThreads) {
    platform::ThreadPoolQueue pool(3);
    std::atomic<int> count{0};
    std::atomic<int> onPool{0};
    for (int i = 0; i < 100; ++i)
        pool.post([&] {
            ++count;
            if (pool.isCurrent()) ++onPool;
        });
    pool.waitIdle();
    EXPECT_EQ(count, 100);
    EXPECT_EQ(onPool, 100);
    EXPECT_FALSE(pool.isCurrent());
}

TEST(ManualMainLoop, RepeatingTimerRunsOnceAfterALongStallAndKeepsItsPhase) {
    auto clock = std::make_shared<FakeClock>();
    ManualMainLoop loop(clock);
    std::vector<std::int64_t> at;
    auto timer = loop.every(1000ms, [&] { at.push_back(clock->nowMillis()); });
    // The loop was busy for 5.5 s: the missed runs collapse into one.
    clock->advance(5500ms);
    // After a 5.5 s stall there is one run at 5500 rather than five. The next run comes at 6000,
    // keeping the 1000 ms phase, rather than at 6500.
    loop.runPending();
    EXPECT_EQ(at, (std::vector<std::int64_t>{5500}));
    loop.advance(1000ms);
    EXPECT_EQ(at, (std::vector<std::int64_t>{5500, 6000}));
    timer->cancel();
}

TEST(ManualMainLoop, TimersSetByTimersFireInTimeOrder) {
    auto clock = std::make_shared<FakeClock>();
    ManualMainLoop loop(clock);
    std::vector<std::string> seen;
    // A timer added during advance is still run within the same advance, here due at 250 ms,
    // before the 300 ms timer. The posted work runs first, even though it was posted after both
    // timers.
    loop.after(200ms, [&] {
        seen.push_back("200");
        loop.after(50ms, [&] { seen.push_back("250:" + std::to_string(clock->nowMillis())); });
    });
    loop.after(300ms, [&] { seen.push_back("300"); });
    loop.post([&] { seen.push_back("posted"); });
    loop.advance(1s);
    EXPECT_EQ(seen, (std::vector<std::string>{"posted", "200", "250:250", "300"}));
}

// run blocks the test thread until quit. post and after are called from another thread, in that
// order, so 1 comes before 2. The loop still counts as current on the thread that ran it.
TEST(RunLoop, RunsWorkPostedFromOtherThreadsUntilQuit) {
    platform::RunLoop loop;
    std::vector<int> seen;
    std::thread other([&] {
        loop.post([&] { seen.push_back(1); });
        loop.after(0ms, [&] {
            seen.push_back(2);
            loop.quit();
        });
    });
    loop.run();
    other.join();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(loop.isCurrent());
}
