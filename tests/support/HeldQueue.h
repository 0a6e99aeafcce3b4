#pragma once
// A background queue that runs its work only when told, so a test sees what the main thread
// shows before the work is done; the work then runs on the thread that releases it, or is
// handed on to another queue.
#include "platform/Dispatch.h"

#include <deque>
#include <memory>
#include <mutex>

namespace testing_support {

class HeldQueue final : public platform::Queue {
public:
    void post(platform::Task task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    bool isCurrent() const override { return false; }
    std::size_t held() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    // Runs what is held and what that posts here, on this thread.
    void runAll() {
        while (auto task = next())
            task();
    }
    // Runs the first task held, on this thread; false when none is.
    bool runOne() {
        auto task = next();
        if (task) task();
        return static_cast<bool>(task);
    }
    // Hands what is held to `queue`, in order.
    void releaseTo(platform::Queue& queue) {
        while (auto task = next())
            queue.post(std::move(task));
    }

private:
    platform::Task next() {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return {};
        platform::Task task = std::move(tasks_.front());
        tasks_.pop_front();
        return task;
    }
    std::mutex mutex_;
    std::deque<platform::Task> tasks_;
};

} // namespace testing_support
