#pragma once

#include "platform/Clock.h"
#include "platform/Json.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The application delegate's work that needs no window: lifecycle, local and push notification
// callbacks, the push-messaging token, and the orientation rule. The UI layer owns the window and
// the launch, and forwards the platform's callbacks here.
class MyAppDelegate {
public:
    // Orientation masks in the platform's encoding.
    static constexpr int kOrientationPortrait = 2;
    static constexpr int kOrientationRotating = 26; // portrait + landscape right + landscape left

    // The viewer classes that may rotate; None for any other screen.
    enum class Viewer { None, Video, Image, Reader };
    // What the orientation rule needs to know of the screen the root screen presents.
    struct PresentedScreen {
        // The viewer class the screen is (or derives from).
        Viewer viewer = Viewer::None;
        bool isNavigationController = false;
        // For a navigation controller: its top screen and the screen that one presents.
        Viewer topScreen = Viewer::None;
        Viewer presentedByTopScreen = Viewer::None;
    };

    // Portrait only, or the rotating set while a viewer is presented, directly or as (or by)
    // the top screen of a presented navigation controller.
    static int supportedInterfaceOrientations(const std::optional<PresentedScreen>& presented);

    // The delegate kept for the process: the launch's own (keepAsInstance), or one created on
    // first call.
    static std::shared_ptr<MyAppDelegate> instance();
    static void keepAsInstance(std::shared_ptr<MyAppDelegate> delegate);

    // The wait before the launch starts; "KEY_LAUNCH_DELAY_MS" in settings, 3000 ms by default.
    static platform::Milliseconds launchDelay();

    // Screens that present the mail composer call these around it; there is nothing to change.
    void resetWindowColor() {}
    void setWindowColor() {}

    // Lifecycle.
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    // One last save of what failed to reach the store file; what still cannot be written is
    // fetched again from the cloud at the next start.
    void applicationWillTerminate();
    bool openUrl(const std::string&) { return true; }
    // Sets the icon badge; the UI installs what its platform offers.
    void setBadgeSetter(std::function<void(int)> setter);

    // Kept for a platform that lends background time; nothing here reads it.
    std::uint64_t backgroundTaskId() const { return backgroundTaskId_; }
    void setBackgroundTaskId(std::uint64_t id) { backgroundTaskId_ = id; }

    // Notifications: only logged. The foreground one is not presented (no options).
    void didReceiveRemoteNotification(const platform::Json& userInfo,
                                      const std::function<void()>& fetchCompletion);
    void willPresentNotification(const platform::Json& userInfo,
                                 const std::function<void(int options)>& completion);
    // The user acted on a notification: which one, how, and the user info it carried.
    struct NotificationResponse {
        std::string identifier;
        std::string actionIdentifier;
        platform::Json userInfo = platform::Json::object();
    };
    void didReceiveNotificationResponse(const NotificationResponse& response,
                                        const std::function<void()>& completion);

    // Push messaging.
    void didReceiveRegistrationToken(const std::string& token);
    void didReceiveDataMessage(const platform::Json& appData);
    void didFailToRegisterForRemoteNotifications(const std::string& error);
    void didRegisterForRemoteNotifications(const std::string& deviceToken);

private:
    static void logMessage(const platform::Json& userInfo);

    std::function<void(int)> badgeSetter_;
    std::atomic<std::uint64_t> backgroundTaskId_{0};
};
