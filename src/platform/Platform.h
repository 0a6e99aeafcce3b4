#pragma once

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/LocalCalendar.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UrlOpener.h"
#include "platform/UserNotificationCenter.h"

#include <memory>

namespace platform {

// The platform services of the process. The app installs real ones at start; tests install
// fakes (ManualMainLoop, FakeClock, a temporary folder) with ScopedPlatform. Installed before any
// other thread starts and replaced only when those threads are gone.
struct Platform {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<LocalCalendar> calendar;
    std::shared_ptr<MainLoop> mainLoop;
    std::shared_ptr<Queue> background; // the background-priority global queue (concurrent)
    std::shared_ptr<Paths> paths;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<UserNotificationCenter> userNotifications;

    // Real services: system clock, user locale and zone, files from the environment's Paths, a
    // RunLoop as main loop, a thread pool as background queue, a recording URL opener (the UI
    // installs the desktop one).
    static Platform makeDefault();
    // Test services under one folder: fake clock at `start`, manual main loop, thread pool,
    // recording URL opener and notification centre, calendar pinned to the zone (empty: TZ).
    static Platform makeForTests(const std::filesystem::path& root, TimePoint start,
                                 std::string timeZone = {});

    std::shared_ptr<FakeClock> fakeClock() const {
        return std::dynamic_pointer_cast<FakeClock>(clock);
    }
    std::shared_ptr<ManualMainLoop> manualLoop() const {
        return std::dynamic_pointer_cast<ManualMainLoop>(mainLoop);
    }
};

// The installed services; installs makeDefault() on first use when nothing was installed.
Platform& current();
void install(Platform p);

// Installs services for a scope and restores the previous ones after it.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform p);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;
    Platform& get() { return current(); }

private:
    Platform previous_;
};

} // namespace platform
