/*
 * Keeps a flicked offset between the track's ends, either moving it at once to where the flick
 * would rest or letting a Glide call step() each tick until it rests or meets an end.
 */
#include "ui/ScrollGlide.h"

#include <algorithm>

namespace ui {

double ScrollGlide::clamped(double offset) const {
    // The max keeps the range valid when maximum is below minimum.
    return std::clamp(offset, track_.minimum(), std::max(track_.minimum(), track_.maximum()));
}

void ScrollGlide::start(double velocity, bool animated) {
    stop();
    velocity = std::clamp(velocity, -kMaxSpeed, kMaxSpeed);
    const double from = track_.offset();
    if (!animated) {
        track_.moveTo(clamped(Glide::restingOffset(from, velocity)));
        return;
    }
    // The glide is this object's: its ticks end with it.
    glide_.emplace(from, velocity, [this] { step(); });
}

void ScrollGlide::step() {
    if (!glide_) return;
    const Glide::Step now = glide_->now();
    const double target = clamped(now.offset);
    track_.moveTo(target);
    if (now.atRest || target != now.offset) stop();
}

} // namespace ui
