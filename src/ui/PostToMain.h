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

} // namespace ui
