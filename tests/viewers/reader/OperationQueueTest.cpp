/*
 * Tests OperationQueue and CostCache. Step runs an optional body and then records its id in a
 * shared Recorder, so the recorded order shows which operations ran and in what sequence; an
 * operation that never starts records nothing. The queue tests hold work back, with suspension, a
 * mutex or a condition variable, so that what they count does not depend on timing. The cache test
 * traces costs against a limit of 10.
 */
#include "viewers/reader/OperationQueue.h"

#include "viewers/reader/CostCache.h"

#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Guarded by a mutex because operations record from the queue's own threads while the test reads.
class Recorder {
public:
    void add(int v) {
        std::lock_guard lock(mutex_);
        order_.push_back(v);
    }
    std::vector<int> order() const {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> order_;
};

class Step : public Operation {
public:
    Step(Recorder& r, int id, std::function<void()> body = {})
        : r_(r), id_(id), body_(std::move(body)) {}
    void main() override {
        if (body_) body_();
        r_.add(id_);
    }

private:
    Recorder& r_;
    int id_;
    std::function<void()> body_;
};

TEST(OperationQueue, RunsByPriorityThenInOrderAndNeverStartsCancelledWork) {
    Recorder r;
    OperationQueue queue("q");
    // Suspended first so all six are queued before any starts; otherwise the first could run at
    // once and the order would depend on timing.
    queue.setSuspended(true);
    using P = Operation::QueuePriority;
    std::vector<std::shared_ptr<Operation>> ops;
    const std::pair<int, P> plan[] = {{1, P::Low},  {2, P::Normal}, {3, P::Low},
                                      {4, P::High}, {5, P::Normal}, {6, P::Normal}};
    for (auto [id, p] : plan) {
        auto op = std::make_shared<Step>(r, id);
        op->setQueuePriority(p);
        ops.push_back(op);
        queue.addOperation(op);
    }
    queue.addOperation(ops[0]); // a second add is ignored
    queue.addOperation(nullptr);
    // Still six: neither the repeated add nor the null add changed the count.
    EXPECT_EQ(queue.operationCount(), 6u);
    ops[4]->cancel(); // waiting work that is cancelled may leave the queue at any time
    queue.waitUntilAllOperationsAreFinished(); // suspended: returns with work waiting
    EXPECT_TRUE(r.order().empty());

    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // High first (4), then Normal in the order added without the cancelled 5 (2, 6), then Low (1,
    // 3).
    EXPECT_EQ(r.order(), (std::vector<int>{4, 2, 6, 1, 3}));
    for (const auto& op : ops)
        EXPECT_TRUE(op->isFinished());
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, RunsOneAtATimeAndCancelsWhatWaits) {
    Recorder r;
    OperationQueue queue("q");
    std::mutex gate;
    // The main thread holds the gate, so a started body blocks until the unlock below, keeping the
    // first running while the second waits.
    std::unique_lock hold(gate);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    auto body = [&] {
        const int now = ++running;
        most = std::max(most.load(), now);
        std::lock_guard wait(gate);
        --running;
    };
    auto first = std::make_shared<Step>(r, 1, body);
    auto second = std::make_shared<Step>(r, 2, body);
    queue.addOperation(first);
    queue.addOperation(second);
    queue.cancelAllOperations(); // the first may already run; the second never starts
    hold.unlock();
    queue.waitUntilAllOperationsAreFinished();
    // A peak of one shows a queue created without a width runs one operation at a time.
    EXPECT_LE(most.load(), 1);
    EXPECT_TRUE(second->isCancelled());
    // The order is either empty or just 1.
    for (int id : r.order())
        EXPECT_EQ(id, 1);
}

TEST(OperationQueue, SeveralAtATimeWhenAllowed) {
    Recorder r;
    OperationQueue queue("wide", 3);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    for (int i = 0; i < 3; ++i)
        queue.addOperation(std::make_shared<Step>(r, i, [&] {
            const int now = ++running;
            most = std::max(most.load(), now);
            std::unique_lock lock(m);
            // The third body to arrive releases all three; with fewer than three running at once,
            // none would wake and the wait below would hang rather than fail.
            if (now == 3) {
                release = true;
                cv.notify_all();
            }
            cv.wait(lock, [&] { return release; }); // all three must be in at once to finish
        }));
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(most.load(), 3);
    EXPECT_EQ(r.order().size(), 3u);
}

TEST(CostCache, EvictsTheLeastRecentlyUsedBeyondTheLimit) {
    CostCache<std::string, int> cache("c", 10);
    cache.setObject("a", 1, 4);
    cache.setObject("b", 2, 4);
    EXPECT_EQ(cache.objectForKey("a"), 1); // now newer than b
    // a 4 + b 4 + c 4 = 12 > 10; b is the least recently used since a was just read.
    cache.setObject("c", 3, 4);            // 12 > 10: b goes
    EXPECT_EQ(cache.objectForKey("b"), std::nullopt);
    EXPECT_EQ(cache.objectForKey("a"), 1);
    // a 4 + c 4 = 8.
    EXPECT_EQ(cache.totalCost(), 8u);
    cache.setObject("a", 9, 2); // replacing frees the old cost
    // a now costs 2, plus c's 4 = 6.
    EXPECT_EQ(cache.totalCost(), 6u);
    EXPECT_EQ(cache.objectForKey("a"), 9);
    cache.setObject("huge", 0, 11); // costlier than the limit: not kept, nothing evicted
    EXPECT_EQ(cache.objectForKey("huge"), std::nullopt);
    EXPECT_EQ(cache.objectForKey("a"), 9);
    EXPECT_EQ(cache.totalCost(), 6u);
    cache.removeObjectForKey("c");
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
}

} // namespace
