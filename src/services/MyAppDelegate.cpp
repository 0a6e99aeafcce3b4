/*
 * Handles the platform's application callbacks that need no window. One shared delegate is held in
 * a mutex-guarded slot, and the orientation mask is derived from what the root screen presents.
 * The object store is saved when the app leaves the foreground or quits. Push and notification
 * callbacks are logged and answered at once, and the push token is posted as a "PushToken"
 * notification before being handed to MyApp.
 */
#include "services/MyAppDelegate.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"

#include <mutex>

namespace {
// Guards the slot below, so a first instance() and a keepAsInstance() on two threads cannot both
// fill it at once.
std::mutex instanceMutex;
std::shared_ptr<MyAppDelegate>& instanceSlot() {
    static std::shared_ptr<MyAppDelegate> slot;
    return slot;
}
constexpr const char* kKeyLaunchDelay = "KEY_LAUNCH_DELAY_MS";
constexpr platform::Milliseconds kDefaultLaunchDelay{3000};
} // namespace

// Each viewer is tried in turn against the screen itself and, for a navigation controller, against
// its top screen and what that presents; e.g. a navigation controller whose top screen is Image
// rotates, while one whose top screen is None and presents None stays portrait.
int MyAppDelegate::supportedInterfaceOrientations(const std::optional<PresentedScreen>& presented) {
    if (!presented) return kOrientationPortrait;
    for (Viewer viewer : {Viewer::Video, Viewer::Image, Viewer::Reader}) {
        if (presented->viewer == viewer) return kOrientationRotating;
        if (presented->isNavigationController &&
            (presented->topScreen == viewer || presented->presentedByTopScreen == viewer)) {
            return kOrientationRotating;
        }
    }
    return kOrientationPortrait;
}

std::shared_ptr<MyAppDelegate> MyAppDelegate::instance() {
    std::lock_guard lock(instanceMutex);
    auto& slot = instanceSlot();
    // A delegate kept earlier by keepAsInstance() is returned as it is; otherwise one is created
    // here and kept for later calls.
    if (!slot) slot = std::make_shared<MyAppDelegate>();
    return slot;
}

void MyAppDelegate::keepAsInstance(std::shared_ptr<MyAppDelegate> delegate) {
    std::lock_guard lock(instanceMutex);
    instanceSlot() = std::move(delegate);
}

platform::Milliseconds MyAppDelegate::launchDelay() {
    auto value = platform::current().settings->value(kKeyLaunchDelay);
    // Only a non-negative integer is taken: 0 means no wait, while -5 or a string give 3000 ms.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return platform::Milliseconds(value.get<std::int64_t>());
    }
    return kDefaultLaunchDelay;
}

void MyAppDelegate::applicationWillResignActive() {
    MyApp::coreDataManager()->saveForced();
}

void MyAppDelegate::applicationWillTerminate() {
    auto core = MyApp::coreDataManager();
    // A store never opened is left alone.
    if (!core->hasUnsavedChanges()) return;
    // The check after the forced save tells changes it wrote apart from ones it could not write;
    // only the latter are logged.
    core->saveForced();
    if (core->hasUnsavedChanges())
        platform::log("MyAppDelegate: quitting with changes the store could not take; the next "
                      "start asks the cloud for them again");
}

void MyAppDelegate::applicationDidBecomeActive() {
    // The badge is cleared only once the UI has installed a setter.
    if (badgeSetter_) badgeSetter_(0);
}

void MyAppDelegate::setBadgeSetter(std::function<void(int)> setter) {
    badgeSetter_ = std::move(setter);
}

void MyAppDelegate::logMessage(const platform::Json& userInfo) {
    if (userInfo.is_object()) {
        auto it = userInfo.find("gcm.message_id");
        if (it != userInfo.end()) {
            // A non-string identifier is logged as its JSON text; the whole payload is logged
            // below whether or not it is an object.
            platform::log("Message ID: " + (it->is_string() ? it->get<std::string>() : it->dump()));
        }
    }
    platform::log(platform::json::dump(userInfo));
}

void MyAppDelegate::didReceiveRemoteNotification(const platform::Json& userInfo,
                                                 const std::function<void()>& fetchCompletion) {
    logMessage(userInfo);
    // The completion runs at once because nothing is fetched; an empty one is skipped.
    if (fetchCompletion) fetchCompletion();
}

void MyAppDelegate::willPresentNotification(const platform::Json& userInfo,
                                            const std::function<void(int)>& completion) {
    logMessage(userInfo);
    if (completion) completion(0);
}

void MyAppDelegate::didReceiveNotificationResponse(const NotificationResponse& response,
                                                   const std::function<void()>& completion) {
    logMessage(response.userInfo);
    if (completion) completion();
}

void MyAppDelegate::didReceiveRegistrationToken(const std::string& token) {
    platform::log("Push registration token: " + token);
    // Observers get the token under "token" before MyApp receives it.
    platform::current().notifications->post("PushToken", platform::Json{{"token", token}});
    MyApp::deliverPushToken(token);
}

void MyAppDelegate::didReceiveDataMessage(const platform::Json& appData) {
    platform::log("Received data message: " + platform::json::dump(appData));
}

void MyAppDelegate::didFailToRegisterForRemoteNotifications(const std::string& error) {
    platform::log("Unable to register for remote notifications: " + error);
}

void MyAppDelegate::didRegisterForRemoteNotifications(const std::string& deviceToken) {
    platform::log("APNs device token retrieved: " + deviceToken);
}
