/*
 * Provides the task queues the program runs on: a timer set ordered by monotonic due time, a
 * hand-driven loop for tests, a real run loop, and a worker-thread pool. Each timer lives in a
 * shared entry, so a handle can cancel it just by clearing a flag; cancelled entries leave the
 * queue only when takeDue reaches them. Both loops take a posted task first and a due timer only
 * when none is waiting, one task per turn. Tasks run outside the loops' locks, so a task may post
 * work or add timers.
 */
#include "platform/Dispatch.h"

#include <algorithm>
#include <atomic>

namespace platform {

// Shared by the queue and every handle. active is atomic because a handle may cancel from any
// thread while a task reads the flag outside the lock.
struct TimerSet::Entry {
    Milliseconds interval{0};
    bool repeating = false;
    Task task;
    std::atomic<bool> active{true};
};

namespace {
// The handle only changes the entry's flag and never touches the queue.
class EntryTimer final : public Timer {
public:
    explicit EntryTimer(std::shared_ptr<TimerSet::Entry> e) : entry_(std::move(e)) {}
    void cancel() override { entry_->active = false; }
    bool isActive() const override { return entry_->active; }

private:
    std::shared_ptr<TimerSet::Entry> entry_;
};
} // namespace

TimerHandle TimerSet::add(MonotonicPoint due, Milliseconds interval, bool repeating, Task task) {
    auto entry = std::make_shared<Entry>();
    entry->interval = interval;
    entry->repeating = repeating;
    entry->task = std::move(task);
    {
        std::lock_guard lock(mutex_);
        queue_.emplace(due, entry);
    }
    return std::make_shared<EntryTimer>(entry);
}

std::optional<MonotonicPoint> TimerSet::nextDue() const {
    std::lock_guard lock(mutex_);
    // This is const, so cancelled entries are skipped rather than removed, and the first active
    // due time is reported.
    for (const auto& [due, entry] : queue_)
        if (entry->active) return due;
    return std::nullopt;
}

Task TimerSet::takeDue(MonotonicPoint now) {
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
        auto it = queue_.begin();
        // Cancelled entries at the front are erased here, so the queue shrinks only as scanning
        // reaches them.
        if (!it->second->active) {
            queue_.erase(it);
            continue;
        }
        // The front entry is the earliest active one, so if it is not yet due, no entry is.
        if (it->first > now) return {};
        auto entry = it->second;
        auto due = it->first;
        queue_.erase(it);
        if (entry->repeating) {
            // A repeating timer keeps its phase; a step that is zero would spin. Fire times
            // missed while the loop was busy are dropped: one late run, then the next one due
            // after now, instead of a burst of catch-up runs.
            auto step = std::max(entry->interval, Milliseconds(1));
            auto next = due + step;
            // Example: interval 10, due 100, now 135. next is 110, which is not after now, so it
            // moves by 10 × ((135 − 110) / 10 + 1) = 30 to 140.
            if (next <= now) next += step * ((now - next) / step + 1);
            queue_.emplace(next, entry);
        }
        // The task runs outside the lock and checks cancellation right before running.
        return [entry] {
            if (!entry->active) return;
            // A one-shot timer is marked inactive before it runs, so its handle reads inactive
            // during the run and after it.
            if (!entry->repeating) entry->active = false;
            entry->task();
        };
    }
    return {};
}

// --- ManualMainLoop ---

ManualMainLoop::ManualMainLoop(std::shared_ptr<FakeClock> clock)
    : clock_(std::move(clock)), owner_(std::this_thread::get_id()) {}

ManualMainLoop::~ManualMainLoop() = default;

void ManualMainLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

bool ManualMainLoop::isCurrent() const {
    return std::this_thread::get_id() == owner_;
}

TimerHandle ManualMainLoop::after(Milliseconds delay, Task task) {
    return timers_.add(clock_->monotonic() + delay, delay, false, std::move(task));
}

TimerHandle ManualMainLoop::every(Milliseconds interval, Task task) {
    return timers_.add(clock_->monotonic() + interval, interval, true, std::move(task));
}

// Keeps going until no posted task and no due timer is left, including ones that the tasks run
// here post or add. The clock does not move here and takeDue schedules a repeating timer after
// now, so a repeating timer runs at most once per call.
std::size_t ManualMainLoop::runPending() {
    std::size_t count = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (!tasks_.empty()) {
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
        }
        if (!task) task = timers_.takeDue(clock_->monotonic());
        if (!task) return count;
        task();
        ++count;
    }
}

void ManualMainLoop::advance(Milliseconds d) {
    // Moves the fake clock to each timer's due time in turn and runs what is due there, so each
    // task sees the time it was due at. Timers added by those tasks that fall before target are
    // found by the next nextDue call.
    const MonotonicPoint target = clock_->monotonic() + d;
    auto passTo = [this](MonotonicPoint t) {
        // The clock never moves backwards; a due time already past leaves it where it is.
        if (const auto now = clock_->monotonic(); t > now) clock_->advance(t - now);
    };
    runPending();
    for (;;) {
        auto next = timers_.nextDue();
        if (!next || *next > target) break;
        passTo(*next);
        runPending();
    }
    passTo(target);
    runPending();
}

bool ManualMainLoop::runUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
    // The deadline uses the real steady clock, not the fake one, so fake-clock timers do not
    // become due just because time passes while waiting.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runPending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // After the time-out, done is checked once more, so a condition met on the last pass still
        // counts.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // The short wait lets done be checked again even when other threads change its state
        // without posting anything.
        cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !tasks_.empty(); });
    }
}

// --- RunLoop ---

RunLoop::RunLoop() : clock_(std::make_shared<SystemClock>()), owner_(std::this_thread::get_id()) {}

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

bool RunLoop::isCurrent() const {
    // The lock is needed because run replaces owner_ from whichever thread calls it.
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == owner_;
}

TimerHandle RunLoop::after(Milliseconds delay, Task task) {
    auto handle = timers_.add(clock_->monotonic() + delay, delay, false, std::move(task));
    // Wakes a loop that is sleeping with an older, longer wait, so it works out the wait again for
    // the new timer.
    wake();
    return handle;
}

TimerHandle RunLoop::every(Milliseconds interval, Task task) {
    auto handle = timers_.add(clock_->monotonic() + interval, interval, true, std::move(task));
    wake();
    return handle;
}

void RunLoop::wake() {
    // Taking the loop's lock orders this after the loop's look at the timers: either the loop
    // sees the new timer, or it is already waiting and gets the notification.
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

void RunLoop::run() {
    {
        std::lock_guard lock(mutex_);
        // The thread that calls run becomes the owner in place of the constructing thread, and
        // quit_ is cleared so the loop can run again after a quit.
        owner_ = std::this_thread::get_id();
        quit_ = false;
    }
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            if (quit_) return;
            if (!tasks_.empty()) {
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
        }
        if (!task) task = timers_.takeDue(clock_->monotonic());
        if (task) {
            task();
            continue;
        }
        std::unique_lock lock(mutex_);
        // Checked again under the lock held for the wait, so a post or quit made after the first
        // check wakes the wait instead of being missed.
        if (quit_ || !tasks_.empty()) continue;
        auto next = timers_.nextDue();
        auto wait = std::chrono::milliseconds(50);
        if (next) {
            // Rounded up, so a timer due within the next millisecond is not polled in a spin.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - clock_->monotonic());
            // Examples: a timer due in 0.3 ms gives a 1 ms wait, an overdue one gives 0, and one
            // due in 2 s is capped at 50 ms.
            wait = std::clamp(left, std::chrono::milliseconds(0), wait);
        }
        cv_.wait_for(lock, wait);
    }
}

bool RunLoop::hasPendingTasks() const {
    std::lock_guard lock(mutex_);
    return !tasks_.empty();
}

void RunLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
}

// --- ThreadPoolQueue ---

namespace {
thread_local const ThreadPoolQueue* currentPool = nullptr;
}

ThreadPoolQueue::ThreadPoolQueue(unsigned threads) {
    // Zero threads is treated as one, so posted tasks still run.
    if (threads == 0) threads = 1;
    for (unsigned i = 0; i < threads; ++i)
        workers_.emplace_back([this] { work(); });
}

ThreadPoolQueue::~ThreadPoolQueue() {
    {
        std::lock_guard lock(mutex_);
        // A worker returns only when stopping and the queue is empty, so every queued task runs
        // before the workers are joined.
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_)
        t.join();
}

void ThreadPoolQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        // The check is made under the lock, so after stop a post is dropped and cannot slip in
        // between stop's swap and its wait.
        if (stopped_.load(std::memory_order_relaxed)) return;
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

void ThreadPoolQueue::stop() {
    std::deque<Task> dropped;
    {
        std::unique_lock lock(mutex_);
        stopped_.store(true, std::memory_order_relaxed);
        dropped.swap(tasks_);
        // The tasks' captures go outside the lock: their destructors may post.
        lock.unlock();
        dropped.clear();
        lock.lock();
        // The queued tasks were removed without running, so callers of waitIdle may now find the
        // pool idle.
        idle_.notify_all();
        // Waits only for tasks already running, because stop emptied the queue and later posts are
        // dropped.
        idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
    }
}

bool ThreadPoolQueue::stopRequested() {
    // Answers for the pool that runs the calling thread, so a long task can poll it to end early;
    // on any other thread it is false.
    return currentPool && currentPool->stopped_.load(std::memory_order_relaxed);
}

bool ThreadPoolQueue::isCurrent() const {
    return currentPool == this;
}

void ThreadPoolQueue::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

bool ThreadPoolQueue::idle() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty() && running_ == 0;
}

void ThreadPoolQueue::work() {
    // Tags this thread as belonging to this pool for isCurrent and stopRequested.
    currentPool = this;
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // The queue can be empty after the wait only when stopping, so a worker drains the
            // remaining tasks before it exits.
            if (tasks_.empty()) return; // stopping and drained
            task = std::move(tasks_.front());
            tasks_.pop_front();
            // running_ counts tasks taken but not yet finished, so the pool is idle only when none
            // is queued and none is running.
            ++running_;
        }
        task();
        {
            std::lock_guard lock(mutex_);
            --running_;
            // Idle waiters are woken only by the last task to finish while the queue is empty.
            if (tasks_.empty() && running_ == 0) idle_.notify_all();
        }
    }
}

} // namespace platform
