/*
 * Worker threads made on demand share one mutex and two condition variables: wake_ rouses workers
 * to take the next operation, and idle_ rouses callers of waitUntilAllOperationsAreFinished.
 * addOperation puts operations in waiting_. A worker moves the best one to running_ in takeNext,
 * runs main() without the lock, then marks it finished and drops it from running_.
 */
#include "viewers/reader/OperationQueue.h"

#include "platform/Log.h"

#include <algorithm>
#include <exception>

// A limit of zero or below becomes 1.
OperationQueue::OperationQueue(std::string name, int maxConcurrent)
    : name_(std::move(name)), maxConcurrent_(std::max(1, maxConcurrent)) {}

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Waiting operations are dropped without being marked finished. Workers leave only from
        // their wait, so join() lets running operations end first.
        waiting_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    // The flag lives on the operation, so an operation enters at most one queue, once.
    if (!operation || operation->queued_.exchange(true)) return;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // With a limit of 4, the first add finds no thread for one operation and starts one; a
        // second add while that runs finds 1 thread for 2 operations and starts another.
        waiting_.push_back(std::move(operation));
        // Threads start on demand, up to the limit, and then stay for the queue's life.
        if (static_cast<int>(threads_.size()) < maxConcurrent_ &&
            threads_.size() < waiting_.size() + running_.size())
            threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Operation>> all(waiting_.begin(), waiting_.end());
    all.insert(all.end(), running_.begin(), running_.end());
    return all;
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return waiting_.size() + running_.size();
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(mutex_);
        suspended_ = suspended;
    }
    wake_.notify_all();
    // Waiters are woken too, because a suspended queue counts as done once nothing runs.
    idle_.notify_all();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

void OperationQueue::cancelAllOperations() {
    // Operations' cancel() may take other locks (a cache's), so it runs outside the queue's.
    for (const auto& op : operations())
        op->cancel();
    // Idle workers wake and run takeNext, which drops the cancelled waiting operations and may
    // signal idle_.
    wake_.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return running_.empty() && (waiting_.empty() || suspended_); });
}

std::shared_ptr<Operation> OperationQueue::takeNext() {
    // Drop what was cancelled while it waited: it finishes without running.
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if ((*it)->isCancelled()) {
            (*it)->finished_.store(true);
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    if (suspended_ || waiting_.empty() || static_cast<int>(running_.size()) >= maxConcurrent_)
        return nullptr;
    auto best = waiting_.begin();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if ((*it)->queuePriority() > (*best)->queuePriority()) best = it;
    auto op = *best;
    waiting_.erase(best);
    op->executing_.store(true);
    running_.push_back(op);
    return op;
}

void OperationQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<Operation> op;
        // Checked under the lock; when there is nothing to take, waiters on idle_ recheck their
        // condition.
        wake_.wait(lock, [&] {
            if (stopping_) return true;
            op = takeNext();
            if (!op) idle_.notify_all();
            return op != nullptr;
        });
        if (!op) return; // stopping
        lock.unlock();
        // An exception is logged, and the operation still counts as finished.
        try {
            op->main();
        } catch (const std::exception& e) {
            platform::log("OperationQueue " + name_ + ": an operation failed: " + e.what());
        } catch (...) {
            platform::log("OperationQueue " + name_ + ": an operation failed");
        }
        lock.lock();
        op->executing_.store(false);
        op->finished_.store(true);
        running_.erase(std::find(running_.begin(), running_.end(), op));
        idle_.notify_all();
        // The last reference may go here; release it outside the lock.
        lock.unlock();
        op.reset();
        lock.lock();
    }
}
