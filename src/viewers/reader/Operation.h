#pragma once

#include <atomic>
#include <memory>

class OperationQueue;

// A unit of work for an OperationQueue. Subclasses implement main(); they may extend cancel(),
// which any thread may call, and should look at isCancelled() while they work.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum class QueuePriority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    virtual ~Operation() = default;
    virtual void main() = 0;
    // Marks the operation cancelled. A queue never starts a cancelled operation.
    virtual void cancel();

    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }

    // Set before the operation is queued.
    QueuePriority queuePriority() const { return priority_.load(); }
    void setQueuePriority(QueuePriority p) { priority_.store(p); }
    // Kept for callers that rank work by it; desktop threads all run at the process's priority.
    double threadPriority() const { return threadPriority_.load(); }
    void setThreadPriority(double p) { threadPriority_.store(p); }

private:
    friend class OperationQueue;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> queued_{false};
    std::atomic<QueuePriority> priority_{QueuePriority::Normal};
    std::atomic<double> threadPriority_{0.5};
};
