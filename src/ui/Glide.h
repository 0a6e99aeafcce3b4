#pragma once

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Platform.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace ui {

// What a flick leaves behind: the offset glides on from where the finger let go and slows
// down exponentially, as on a phone. Lists and the reader's grid glide the same way.
class Glide {
public:
    // How long the speed takes to fall to about a third, in milliseconds.
    static constexpr double kTimeConstant = 400.0;

    // Where a glide from `from` at `velocity` (offset units a millisecond) comes to rest.
    static double restingOffset(double from, double velocity) {
        return from + velocity * kTimeConstant;
    }

    // Starts at the clock's now; `tick` runs once a frame until the glide is dropped.
    Glide(double from, double velocity, platform::Task tick)
        : from_(from), velocity_(velocity), start_(platform::current().clock->monotonic()),
          ticks_(platform::current().mainLoop->every(platform::Milliseconds(16), std::move(tick))) {
    }
    ~Glide() {
        if (ticks_) ticks_->cancel();
    }
    Glide(const Glide&) = delete;
    Glide& operator=(const Glide&) = delete;

    struct Step {
        double offset;
        bool atRest; // less than half a unit is left to go
    };
    // Where the glide is now.
    Step now() const {
        const double t = std::chrono::duration<double, std::milli>(
                             platform::current().clock->monotonic() - start_)
                             .count();
        const double distance = velocity_ * kTimeConstant;
        const double left = std::abs(distance) * std::exp(-t / kTimeConstant);
        if (left < 0.5) return {from_ + distance, true};
        return {from_ + distance * (1 - std::exp(-t / kTimeConstant)), false};
    }

private:
    double from_;
    double velocity_;
    platform::MonotonicPoint start_;
    platform::TimerHandle ticks_;
};

} // namespace ui
