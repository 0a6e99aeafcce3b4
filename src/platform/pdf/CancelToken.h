#pragma once

#include <mutex>
#include <vector>

namespace platform::pdf {

// Cancels renders from any thread. A render running with the token stops at its next check and
// answers ErrorKind::Cancelled; one started after cancel() does not start. Not reusable.
class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void cancel();
    bool isCancelled() const;

    // Used by the renderer: the abort flag of a render in flight, set when the token is
    // cancelled. attach() answers false (and keeps nothing) when the token is already cancelled.
    bool attach(int* abortFlag);
    void detach(int* abortFlag);

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::vector<int*> flags_;
};

} // namespace platform::pdf
