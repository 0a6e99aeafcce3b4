#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace store {

// Holds the process's store lock (the store facade's re-entrant `dbSynchObject`, reached through
// MyApp) for a scope. Re-entrant: store operations nest. Its place in the lock order:
// docs/code-map.md.
class StoreLock {
public:
    StoreLock();
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Marks a read of many rows that takes the lock row by row (the event lists). A long writer
    // does not start on the next record while one is under way, so the screen that reads does
    // not wait behind a whole synchronisation run, nor behind one record per row.
    class Reading {
    public:
        Reading() { readers_.fetch_add(1, std::memory_order_relaxed); }
        ~Reading() { readers_.fetch_sub(1, std::memory_order_relaxed); }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
    };

    // Whether another thread waits for the store lock or reads many rows: a long writer lets it
    // go first.
    static bool wanted() {
        return waiters_.load(std::memory_order_relaxed) > 0 ||
               readers_.load(std::memory_order_relaxed) > 0;
    }
    // Waits while the store is wanted, at most `patience`, so that a writer still moves on
    // (one record) however long the readers keep at it. Call it without holding the lock.
    static void giveWay(std::chrono::microseconds patience = std::chrono::milliseconds(16));
    // Whether the calling thread holds the store lock (it may have written rows that only its
    // connection sees until the commit).
    static bool heldOnThisThread();
    // How long the calling thread has been blocked on the store lock since it started.
    static std::chrono::nanoseconds waitedOnThisThread();

private:
    std::shared_ptr<std::recursive_mutex> mutex_;
    static std::atomic<int> waiters_;
    static std::atomic<int> readers_;
};

} // namespace store
