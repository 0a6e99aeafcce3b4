#pragma once

#include "viewers/reader/Operation.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs operations on threads of its own, at most `maxConcurrent` at a time, higher queue
// priority first and in the order added within one priority. Whether an operation was cancelled
// is checked under the queue's lock when it is taken off the queue, so a cancelled operation
// never starts; cancel() itself is called outside that lock. A suspended queue starts nothing
// new. Destroying the queue drops what has not started and waits for what runs.
class OperationQueue {
public:
    explicit OperationQueue(std::string name, int maxConcurrent = 1);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const { return name_; }

    // Ignored for null and for an operation that was queued before.
    void addOperation(std::shared_ptr<Operation> operation);
    // The operations waiting or running, waiting ones first.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    void setSuspended(bool suspended);
    bool isSuspended() const;
    void cancelAllOperations();
    // Blocks until nothing waits (unsuspended) or runs.
    void waitUntilAllOperationsAreFinished();

private:
    void work();
    std::shared_ptr<Operation> takeNext(); // under mutex_

    const std::string name_;
    const int maxConcurrent_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<Operation>> waiting_;
    std::vector<std::shared_ptr<Operation>> running_;
    std::vector<std::thread> threads_;
    bool suspended_ = false;
    bool stopping_ = false;
};
