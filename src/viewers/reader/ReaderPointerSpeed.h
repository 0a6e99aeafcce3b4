#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The speed of a dragging pointer along one axis, from its recent positions: the pages and the
// thumbnail grid tell a flick from a drag by it.
class ReaderPointerSpeed {
public:
    // Faster than this, in points per millisecond, a release is a flick.
    static constexpr double kFlick = 0.5;

    // A position on the axis at a time in milliseconds (the platform clock).
    void add(double position, std::int64_t millis);
    // Points per millisecond over the last tenth of a second (positive: towards larger
    // positions); 0 with fewer than two positions.
    double speed() const;

private:
    std::vector<std::pair<double, std::int64_t>> samples_;
};
