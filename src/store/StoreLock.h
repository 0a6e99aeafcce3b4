#pragma once

#include <memory>
#include <mutex>

namespace store {

// Holds the process's store lock (the store facade's re-entrant `dbSynchObject`, reached through
// MyApp) for a scope. Re-entrant: store operations nest.
class StoreLock {
public:
    StoreLock();
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    std::shared_ptr<std::recursive_mutex> mutex_;
};

} // namespace store
