#pragma once

#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

using Task = std::function<void()>;

// A place to run work: the main queue or a background queue.
class Queue {
public:
    virtual ~Queue() = default;
    virtual void post(Task task) = 0;
    // True when the calling thread is one this queue runs its work on.
    virtual bool isCurrent() const = 0;
};

// A cancellable timer. Cancelling is idempotent; after cancel() returns on the loop's thread the
// callback does not run again. Dropping the handle does not cancel.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
using TimerHandle = std::shared_ptr<Timer>;

// The main queue: tasks and timers all run on one thread.
class MainLoop : public Queue {
public:
    // Runs the task once after the delay.
    virtual TimerHandle after(Milliseconds delay, Task task) = 0;
    // Runs the task every interval until cancelled. Runs missed while the loop was busy are not
    // made up: the timer runs once late, then keeps its original phase.
    virtual TimerHandle every(Milliseconds interval, Task task) = 0;
};

// Shared timer bookkeeping for loops driven by a clock: timers due at an instant, fired in order.
class TimerSet {
public:
    struct Entry;
    // Times are on the monotonic clock: a wall clock set back or forward moves no timer.
    TimerHandle add(MonotonicPoint due, Milliseconds interval, bool repeating, Task task);
    // The earliest due instant, if any timer is active.
    std::optional<MonotonicPoint> nextDue() const;
    // Takes one timer due at or before now, reschedules it when repeating, and returns its task.
    Task takeDue(MonotonicPoint now);

private:
    mutable std::mutex mutex_;
    std::multimap<MonotonicPoint, std::shared_ptr<Entry>> queue_;
};

// A main loop pumped by the test: posted tasks run in runPending(); timers run when the fake
// clock passes their due time through advance().
class ManualMainLoop final : public MainLoop {
public:
    explicit ManualMainLoop(std::shared_ptr<FakeClock> clock);
    ~ManualMainLoop() override;

    void post(Task task) override;
    bool isCurrent() const override;
    TimerHandle after(Milliseconds delay, Task task) override;
    TimerHandle every(Milliseconds interval, Task task) override;

    // Runs posted tasks (and tasks they post) and due timers until nothing is ready. Returns the
    // number of tasks run.
    std::size_t runPending();
    // Moves the clock forward step by step, firing each timer at its own due time.
    void advance(Milliseconds d);
    // Pumps until the predicate holds or the wall-clock time-out passes (for work arriving from
    // other threads). Returns the predicate's last answer.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    FakeClock& clock() { return *clock_; }

private:
    std::shared_ptr<FakeClock> clock_;
    TimerSet timers_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> tasks_;
    std::thread::id owner_;
};

// A real main loop on std::thread primitives, run on the calling thread (tools, headless core).
class RunLoop final : public MainLoop {
public:
    RunLoop();
    void post(Task task) override;
    bool isCurrent() const override;
    TimerHandle after(Milliseconds delay, Task task) override;
    TimerHandle every(Milliseconds interval, Task task) override;

    // Runs until quit() is called.
    void run();
    void quit();
    // Tasks posted and not yet taken (timers not counted).
    bool hasPendingTasks() const;

private:
    void wake();
    std::shared_ptr<SystemClock> clock_;
    TimerSet timers_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> tasks_;
    bool quit_ = false;
    std::thread::id owner_;
};

// A concurrent queue: tasks run on a pool of worker threads.
class ThreadPoolQueue final : public Queue {
public:
    explicit ThreadPoolQueue(unsigned threads = 4);
    ~ThreadPoolQueue() override; // finishes queued work, then joins
    void post(Task task) override;
    bool isCurrent() const override;
    // Blocks until every posted task, including ones posted meanwhile, has finished.
    void waitIdle();
    // No task is queued or running now.
    bool idle() const;
    // Ends the pool's work for good: tasks not yet started are dropped (and so are those posted
    // from now on), and the call returns once the running ones have ended. Long tasks end early
    // by asking stopRequested() between steps they can stop after, leaving what they wrote whole.
    void stop();
    // True on a worker of a pool that is stopping: the task should end at its next safe point.
    static bool stopRequested();

private:
    void work();
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::atomic<bool> stopped_{false};
    std::vector<std::thread> workers_;
};

} // namespace platform
