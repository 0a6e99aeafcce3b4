#pragma once

#include "platform/Platform.h"

#include <memory>
#include <utility>

namespace ui {

// Runs `f(screen)` on the main queue, unless the screen is gone by then. Safe to call from any
// thread: it holds the screen only weakly until the task runs.
template <class T, class F> void postToMain(std::weak_ptr<T> screen, F f) {
    platform::current().mainLoop->post([screen = std::move(screen), f = std::move(f)]() mutable {
        if (auto s = screen.lock()) f(*s);
    });
}

// The same for work that holds much (a list's courses): when the screen is gone by then, the
// work is not dropped on the main queue but handed to `freeOn` (when it is still there) and
// dropped there, so the main thread does not pay for freeing it.
template <class T, class F>
void postToMain(std::weak_ptr<T> screen, F f, std::weak_ptr<platform::Queue> freeOn) {
    platform::current().mainLoop->post(
        [screen = std::move(screen), f = std::move(f), freeOn = std::move(freeOn)]() mutable {
            if (auto s = screen.lock()) {
                f(*s);
                return;
            }
            if (auto queue = freeOn.lock())
                queue->post(
                    [dropped = std::make_shared<F>(std::move(f))]() mutable { dropped.reset(); });
        });
}

} // namespace ui
