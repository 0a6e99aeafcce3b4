/*
 * Cancels renders across threads: a mutex guards the cancelled state and the attached abort flags.
 * cancel() raises every attached flag, and attach() refuses once cancelled, so no render can
 * attach after cancel() has run.
 */
#include "platform/pdf/CancelToken.h"

#include <algorithm>
#include <atomic>

namespace platform::pdf {

void CancelToken::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // The renderer polls the flag from its own thread without a lock.
    for (int* flag : flags_)
        std::atomic_ref<int>(*flag).store(1, std::memory_order_relaxed);
}

bool CancelToken::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool CancelToken::attach(int* abortFlag) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    flags_.push_back(abortFlag);
    return true;
}

void CancelToken::detach(int* abortFlag) {
    std::lock_guard lock(mutex_);
    // Drops every entry equal to the pointer.
    flags_.erase(std::remove(flags_.begin(), flags_.end(), abortFlag), flags_.end());
}

} // namespace platform::pdf
