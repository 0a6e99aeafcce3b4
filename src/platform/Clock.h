#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {

using TimePoint = std::chrono::system_clock::time_point;
using Milliseconds = std::chrono::milliseconds;

// Milliseconds since 1 January 1970 UTC, truncated.
std::int64_t toMillis(TimePoint t);
TimePoint fromMillis(std::int64_t ms);

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    std::int64_t nowMillis() const { return toMillis(now()); }
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// A clock that moves only when told; thread-safe.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = fromMillis(0)) : now_(start) {}
    TimePoint now() const override;
    void set(TimePoint t);
    void advance(std::chrono::nanoseconds d);

private:
    mutable std::mutex mutex_;
    TimePoint now_;
};

} // namespace platform
