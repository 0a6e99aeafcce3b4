#include "screens/CoreAccess.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/push/PushMessaging.h"
#include "services/MyApp.h"
#include "services/MyPushManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"

namespace core_access {

namespace {
constexpr const char* kFirstOpening = "MY_LC_FIRST_OPENING_DONE";
bool favoriteOpen = false;
} // namespace

bool isFirstOpeningDone() {
    auto v = platform::current().settings->string(kFirstOpening);
    return v && *v == "YES";
}

void setFirstOpeningDone() {
    platform::current().settings->setString(kFirstOpening, "YES");
}

void configure() {
    MyApp::configure();
}

bool isStoreCalm() {
    return MyApp::dbManager()->isCalm();
}

std::size_t lastMinuteOfferCount() {
    return 0;
}

std::optional<std::string> constantValue(const std::string&) {
    return std::nullopt;
}

void openIfPossibleFavorite(const std::function<void()>& pushFavorites) {
    if (favoriteOpen) return;
    favoriteOpen = true;
    if (pushFavorites) pushFavorites();
}

void closeFavoriteActivity() {
    favoriteOpen = false;
}

bool isFavoriteActivityOpened() {
    return favoriteOpen;
}

platform::Milliseconds launchDelay() {
    auto v = platform::current().settings->value("KEY_LAUNCH_DELAY_MS");
    if (v.is_number_integer() && v.get<long long>() >= 0)
        return platform::Milliseconds(v.get<long long>());
    return platform::Milliseconds(3000);
}

void startCloudServices() {
    // The push client's token and data messages arrive here, then the push manager registers.
    auto push = MyApp::pushManager();
    if (auto messaging = push->pushMessaging()) {
        messaging->setTokenHandler([](const std::string& token) {
            platform::log("FCM registration token: " + token);
            platform::current().notifications->post("FCMToken", platform::Json{{"token", token}});
            MyApp::pushManager()->initializePushToken(token);
        });
        messaging->setMessageHandler([](const platform::Json& data) {
            platform::log("Received data message: " + platform::json::dump(data));
        });
    }
    push->registerForPushNotifications();
}

void applicationWillResignActive() {
    MyApp::coreDataManager()->saveForced();
}

void applicationDidBecomeActive() {}

void willPresentNotification(const std::string& identifier) {
    platform::log("Message ID: " + identifier);
}

} // namespace core_access
