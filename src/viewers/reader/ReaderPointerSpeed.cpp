/*
 * Keeps the last eight samples of a pointer and measures its speed from the oldest sample within
 * 100 ms of the newest one.
 */
#include "viewers/reader/ReaderPointerSpeed.h"

#include <algorithm>

void ReaderPointerSpeed::add(double position, std::int64_t millis) {
    samples_.emplace_back(position, millis);
    if (samples_.size() > 8) samples_.erase(samples_.begin());
}

double ReaderPointerSpeed::speed() const {
    if (samples_.size() < 2) return 0;
    const auto& newest = samples_.back();
    auto oldest = samples_.front();
    // Samples at 0, 50, 120 and 200 ms give 120 as the oldest, so dt = 80. If only the newest
    // sample is that recent, the speed is 0.
    for (const auto& sample : samples_)
        if (newest.second - sample.second <= 100) {
            oldest = sample;
            break;
        }
    const std::int64_t dt = std::max<std::int64_t>(1, newest.second - oldest.second);
    return (newest.first - oldest.first) / static_cast<double>(dt);
}
