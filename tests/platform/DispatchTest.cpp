#include "platform/Dispatch.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::FakeClock;
using platform::ManualMainLoop;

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
