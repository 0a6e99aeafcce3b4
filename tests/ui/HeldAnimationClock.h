#pragma once
// The clock of Qt's animations (screen slides, fades, glides), held by the test while it lives:
// an animation moves only when the test steps it, so what a test looks at in the middle of a
// slide is in the middle of it however busy the machine is.
#include <QAbstractAnimation>
#include <algorithm>

class HeldAnimationClock : public QAnimationDriver {
public:
    HeldAnimationClock() { install(); }
    ~HeldAnimationClock() override { uninstall(); }
    HeldAnimationClock(const HeldAnimationClock&) = delete;
    HeldAnimationClock& operator=(const HeldAnimationClock&) = delete;

    qint64 elapsed() const override { return now_; }
    // Moves the running animations on by `ms`, one 16 ms frame at a time.
    void step(int ms) {
        while (ms > 0) {
            const int frame = std::min(ms, 16);
            now_ += frame;
            ms -= frame;
            advance();
        }
    }

private:
    qint64 now_ = 0;
};
