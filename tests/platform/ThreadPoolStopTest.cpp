// A quit stops the background pool: what has not started is dropped, what runs is asked to end
// and is waited for, and nothing posted afterwards runs.

#include "platform/Dispatch.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

TEST(ThreadPoolStop, DropsWaitingWorkAndWaitsForTheRunningTask) {
    platform::ThreadPoolQueue pool(1);
    std::promise<void> started;
    std::atomic<bool> sawStop{false};
    std::atomic<int> stepsAfterStop{0};
    std::atomic<int> laterRuns{0};
    // A long task that checks for the stop between its steps, as the synchronisation does.
    pool.post([&] {
        started.set_value();
        while (!platform::ThreadPoolQueue::stopRequested()) {
            std::this_thread::yield();
        }
        sawStop = true;
        ++stepsAfterStop;
    });
    // Queued behind it on the only worker: never started.
    auto dropped = std::make_shared<int>(0);
    std::weak_ptr<int> droppedAlive = dropped;
    pool.post([&, dropped] { ++laterRuns; });
    dropped.reset();
    started.get_future().wait();

    pool.stop();
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(stepsAfterStop, 1);
    EXPECT_TRUE(pool.idle());
    // The dropped task's captures are gone with it.
    EXPECT_TRUE(droppedAlive.expired());

    pool.post([&] { ++laterRuns; });
    pool.waitIdle();
    EXPECT_EQ(laterRuns, 0);
}

TEST(ThreadPoolStop, StopIsAskedOnlyOnTheStoppingPoolsWorkers) {
    platform::ThreadPoolQueue stopping(1);
    platform::ThreadPoolQueue other(1);
    EXPECT_FALSE(platform::ThreadPoolQueue::stopRequested());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<bool> otherSaw;
    std::promise<void> otherRunning;
    other.post([&] {
        otherRunning.set_value();
        released.wait();
        otherSaw.set_value(platform::ThreadPoolQueue::stopRequested());
    });
    otherRunning.get_future().wait();
    stopping.stop();
    release.set_value();
    EXPECT_FALSE(otherSaw.get_future().get());
    EXPECT_FALSE(platform::ThreadPoolQueue::stopRequested());
}

} // namespace
