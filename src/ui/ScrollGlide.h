#pragma once

#include "ui/Glide.h"

#include <functional>
#include <optional>

namespace ui {

// A scrolled view's offset carried on by a flick: the glide starts from where the offset is, at
// most kMaxSpeed fast, moves the offset each frame and stops at rest or against either end.
// Without animation the offset goes to its rest at once. Lists and the reader's grid glide so.
class ScrollGlide {
public:
    // Offset units a millisecond.
    static constexpr double kMaxSpeed = 8.0;

    struct Track {
        std::function<double()> offset;
        std::function<void(double)> moveTo;
        // The ends the offset stays between.
        std::function<double()> minimum;
        std::function<double()> maximum;
    };
    explicit ScrollGlide(Track track) : track_(std::move(track)) {}
    ScrollGlide(const ScrollGlide&) = delete;
    ScrollGlide& operator=(const ScrollGlide&) = delete;

    void start(double velocity, bool animated);
    void stop() { glide_.reset(); }
    bool isGliding() const { return glide_.has_value(); }

private:
    void step();
    double clamped(double offset) const;

    Track track_;
    std::optional<Glide> glide_;
};

} // namespace ui
