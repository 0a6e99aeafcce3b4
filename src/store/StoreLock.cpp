/*
 * Takes the process's shared recursive store mutex for a scope. Per thread, it counts nesting
 * depth and the time spent blocked; process-wide, it counts threads blocked on the lock, which
 * writers read through wanted() and giveWay().
 */
#include "store/StoreLock.h"

#include "services/MyApp.h"
#include "store/MyDBManager.h"

#include <thread>

namespace store {

namespace {
thread_local std::chrono::nanoseconds waited{0};
thread_local int held = 0;
} // namespace

std::atomic<int> StoreLock::waiters_{0};
std::atomic<int> StoreLock::readers_{0};

StoreLock::StoreLock() : mutex_(MyApp::dbManager()->dbSynchObject()) {
    // With no mutex from the manager, the lock does nothing and heldOnThisThread() stays false.
    if (!mutex_) return;
    ++held;
    // A take that succeeds at once, including a re-entrant one, counts neither as a waiter nor as
    // time waited.
    if (mutex_->try_lock()) return;
    const auto start = std::chrono::steady_clock::now();
    waiters_.fetch_add(1, std::memory_order_relaxed);
    mutex_->lock();
    waiters_.fetch_sub(1, std::memory_order_relaxed);
    waited += std::chrono::steady_clock::now() - start;
}

StoreLock::~StoreLock() {
    if (!mutex_) return;
    mutex_->unlock();
    --held;
}

bool StoreLock::heldOnThisThread() {
    return held > 0;
}

void StoreLock::giveWay(std::chrono::microseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (wanted() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

std::chrono::nanoseconds StoreLock::waitedOnThisThread() {
    return waited;
}

} // namespace store
