/*
 * Keeps one process-wide Platform in a function-local static guarded by installMutex, plus a flag
 * that says whether anything was put there. current() fills the slot with makeDefault() on first
 * use, and install() swaps in a given Platform. ScopedPlatform copies the installed Platform and
 * installs its own. On destruction it waits for the background pool to go idle and puts the copy
 * back. The two factories differ in where services come from: makeDefault uses the environment,
 * while makeForTests uses a folder, a fake clock and a pinned zone.
 */
#include "platform/Platform.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace platform {

namespace {
std::mutex installMutex;
Platform& slot() {
    static Platform p;
    return p;
}
// Set by current() and install(). ScopedPlatform's destructor sets it from whether the restored
// Platform has a clock, so restoring an empty Platform makes the next current() build the defaults
// again.
bool installed = false;

unsigned backgroundThreads() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency() may answer 0 when unknown, which becomes 2; a 16-thread machine gets
    // 8.
    return std::clamp(n, 2u, 8u);
}
} // namespace

Platform Platform::makeDefault() {
    Platform p;
    p.clock = std::make_shared<SystemClock>();
    p.calendar = std::make_shared<LocalCalendar>();
    p.mainLoop = std::make_shared<RunLoop>();
    p.background = std::make_shared<ThreadPoolQueue>(backgroundThreads());
    p.paths = std::make_shared<Paths>(Paths::fromEnvironment());
    // Built after paths because it takes its file from there.
    p.settings = std::make_shared<Settings>(p.paths->settingsFile());
    p.notifications = std::make_shared<NotificationCenter>();
    p.urlOpener = std::make_shared<RecordingUrlOpener>();
    // Shares this Platform's clock and calendar, so fire dates follow the same time source as the
    // rest.
    p.userNotifications = std::make_shared<PersistentUserNotificationCenter>(
        p.paths->applicationSupport() / "notifications.json", p.clock, p.calendar);
    return p;
}

Platform Platform::makeForTests(const std::filesystem::path& root, TimePoint start,
                                std::string timeZone) {
    Platform p;
    auto clock = std::make_shared<FakeClock>(start);
    p.clock = clock;
    p.calendar = std::make_shared<LocalCalendar>(std::move(timeZone), "it_IT");
    // Given the same fake clock, so advancing the loop and the clock stay in step.
    p.mainLoop = std::make_shared<ManualMainLoop>(clock);
    p.background = std::make_shared<ThreadPoolQueue>(4);
    p.paths = std::make_shared<Paths>(root);
    p.settings = std::make_shared<Settings>(p.paths->settingsFile());
    p.notifications = std::make_shared<NotificationCenter>();
    p.urlOpener = std::make_shared<RecordingUrlOpener>();
    p.userNotifications = std::make_shared<RecordingUserNotificationCenter>();
    return p;
}

Platform& current() {
    std::lock_guard lock(installMutex);
    if (!installed) {
        slot() = Platform::makeDefault();
        installed = true;
    }
    return slot();
}

void install(Platform p) {
    Platform replaced;
    std::lock_guard lock(installMutex);
    replaced = std::move(slot());
    slot() = std::move(p);
    installed = true;
    // `replaced` is declared before the lock, so it is destroyed after the lock is released.
}

ScopedPlatform::ScopedPlatform(Platform p) {
    {
        std::lock_guard lock(installMutex);
        // A copy, not a move: the services stay installed until install() replaces them. The lock
        // is released first because install() takes the same non-recursive mutex.
        previous_ = slot();
    }
    install(std::move(p));
}

ScopedPlatform::~ScopedPlatform() {
    // Drain background work so that no task outlives the services it uses.
    if (auto pool = std::dynamic_pointer_cast<ThreadPoolQueue>(current().background))
        pool->waitIdle();
    Platform ending;
    {
        std::lock_guard lock(installMutex);
        ending = std::move(slot());
        installed = static_cast<bool>(previous_.clock);
        slot() = std::move(previous_);
    }
    // The ending services are destroyed outside the lock: a pool joining its workers may still
    // run a task that reaches for current().
}

} // namespace platform
