#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {

using TimePoint = std::chrono::system_clock::time_point;
using MonotonicPoint = std::chrono::steady_clock::time_point;
using Milliseconds = std::chrono::milliseconds;

// Milliseconds since 1 January 1970 UTC, truncated.
std::int64_t toMillis(TimePoint t);
TimePoint fromMillis(std::int64_t ms);

class Clock {
public:
    virtual ~Clock() = default;
    // The wall clock: dates and the stamps kept in stores and files. The user may set it back
    // or forward at any time.
    virtual TimePoint now() const = 0;
    // Time that only passes, whatever is done to the wall clock: every wait, time-out and
    // quiet time is measured on it.
    virtual MonotonicPoint monotonic() const = 0;
    std::int64_t nowMillis() const { return toMillis(now()); }
    std::int64_t monotonicMillis() const {
        return std::chrono::duration_cast<Milliseconds>(monotonic().time_since_epoch()).count();
    }
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    MonotonicPoint monotonic() const override { return std::chrono::steady_clock::now(); }
};

// A clock that moves only when told; thread-safe.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = fromMillis(0)) : now_(start) {}
    TimePoint now() const override;
    MonotonicPoint monotonic() const override;
    // Time passes until the wall clock reads t; a t in the past only sets the wall clock back.
    void set(TimePoint t);
    // Time passes: both clocks move.
    void advance(std::chrono::nanoseconds d);
    // The user sets the wall clock to t; no time passes.
    void jumpTo(TimePoint t);

private:
    mutable std::mutex mutex_;
    TimePoint now_;
    // Far from zero, so that times subtracted from it stay positive.
    MonotonicPoint monotonic_{std::chrono::hours(24 * 365)};
};

} // namespace platform
