/*
 * Converts between wall-clock time points and millisecond counts, and runs a test clock whose wall
 * and monotonic readings move only when told. One mutex guards both readings, so readers see them
 * change together.
 */
#include "platform/Clock.h"

namespace platform {

std::int64_t toMillis(TimePoint t) {
    return std::chrono::duration_cast<Milliseconds>(t.time_since_epoch()).count();
}

TimePoint fromMillis(std::int64_t ms) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(Milliseconds(ms)));
}

TimePoint FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

MonotonicPoint FakeClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

void FakeClock::set(TimePoint t) {
    std::lock_guard lock(mutex_);
    // Only a forward move adds to monotonic time, so setting an earlier time never runs the
    // monotonic clock backwards.
    if (t > now_) monotonic_ += std::chrono::duration_cast<MonotonicPoint::duration>(t - now_);
    now_ = t;
}

void FakeClock::advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(mutex_);
    now_ += std::chrono::duration_cast<TimePoint::duration>(d);
    // A negative d moves only the wall clock back, so monotonic time never decreases.
    if (d > d.zero()) monotonic_ += std::chrono::duration_cast<MonotonicPoint::duration>(d);
}

void FakeClock::jumpTo(TimePoint t) {
    std::lock_guard lock(mutex_);
    now_ = t;
}

} // namespace platform
