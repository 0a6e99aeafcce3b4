#pragma once

#include "platform/Dispatch.h"

#include <QObject>
#include <memory>

namespace ui {

// The core's main queue over the Qt event loop: posted tasks and timers run on the thread that
// created the loop (the GUI thread). post() may be called from any thread.
class QtMainLoop final : public platform::MainLoop {
public:
    QtMainLoop();
    ~QtMainLoop() override;

    void post(platform::Task task) override;
    bool isCurrent() const override;
    platform::TimerHandle after(platform::Milliseconds delay, platform::Task task) override;
    platform::TimerHandle every(platform::Milliseconds interval, platform::Task task) override;

private:
    platform::TimerHandle start(platform::Milliseconds interval, bool repeating,
                                platform::Task task);
    std::unique_ptr<QObject> context_;
};

} // namespace ui
