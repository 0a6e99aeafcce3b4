/*
 * Forwarding functions that let the screens reach the core services (MyApp, MyAppDelegate and
 * their managers) through one namespace. Most pass straight through; a few turn a missing manager
 * into an empty answer. startCloudServices does the launch wiring: it creates the delegate and
 * keeps it as the instance, opens the catalogue database and sets up push messaging. The functions
 * that call MyAppDelegate::instance() rely on the delegate kept there, so startCloudServices has
 * to run before them.
 */
#include "screens/CoreAccess.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/push/PushMessaging.h"
#include "services/MyApp.h"
#include "services/MyAppDelegate.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "services/MyPushManager.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "sync/CatalogueDatabase.h"
#include "sync/MyNetworkManager.h"

namespace core_access {

bool isFirstOpeningDone() {
    return MyApp::isFirstOpeningDone();
}

void setFirstOpeningDone() {
    MyApp::setFirstOpeningDone();
}

void configure() {
    MyApp::configure();
}

bool isStoreCalm() {
    return MyApp::dbManager()->isCalm();
}

std::optional<std::string> firstUpdateProblem() {
    return MyApp::networkManager()->firstUpdateProblem(true);
}

std::string saveFailedNotification() {
    return MyCoreDataManager::kSaveFailedNotification;
}

std::optional<std::string> saveFailure() {
    return MyApp::coreDataManager()->saveFailure();
}

std::size_t lastMinuteOfferCount() {
    auto events = MyApp::dataManager()->eventsManager();
    // When there is no events manager yet, the count is zero rather than an error.
    return events ? events->getLastMinuteSubscripitionEventRES().size() : 0;
}

std::optional<std::string> constantValue(const std::string& constantId) {
    auto constants = MyApp::dataManager()->constantsManager();
    // A missing constants manager and an unknown constant both answer nullopt, so a caller cannot
    // tell them apart.
    if (!constants) return std::nullopt;
    auto constant = constants->getConstant(constantId);
    if (!constant) return std::nullopt;
    return constant->details.value;
}

void openIfPossibleFavorite(const std::function<void()>& pushFavorites) {
    MyApp::openIfPossibleFavorite(pushFavorites);
}

void closeFavoriteActivity() {
    MyApp::closeFavoriteActivity();
}

bool isFavoriteActivityOpened() {
    return MyApp::isFavoriteActivityOpened();
}

platform::Milliseconds launchDelay() {
    return MyAppDelegate::launchDelay();
}

void startCloudServices() {
    // The delegate is kept as the instance before anything else here, since the push handlers
    // below and the other functions reach it only through MyAppDelegate::instance().
    auto delegate = std::make_shared<MyAppDelegate>();
    MyAppDelegate::keepAsInstance(delegate);
    // A large tree file takes longer than a frame to read: the window goes on meanwhile.
    auto opened = CatalogueDatabase::installConfigured(true);
    // The error text is written both to the log and into the reason the unavailable database
    // carries.
    if (!opened.database) {
        platform::log("The catalogue database could not be opened: " + opened.error);
        // Not an empty catalogue: the first update fails and the user is told.
        platform::rtdb::Database::setInstance(
            platform::rtdb::Database::unavailable("cannot open the database: " + opened.error));
    }
    auto push = MyApp::pushManager();
    // The handlers are set only when the push manager offers messaging; registration below runs
    // either way.
    if (auto messaging = push->pushMessaging()) {
        // The handlers look up the delegate on each call instead of capturing it, so they reach
        // whichever instance is kept at that time.
        messaging->setTokenHandler([](const std::string& token) {
            MyAppDelegate::instance()->didReceiveRegistrationToken(token);
        });
        messaging->setMessageHandler([](const platform::Json& data) {
            MyAppDelegate::instance()->didReceiveDataMessage(data);
        });
    }
    push->registerForPushNotifications();
}

void applicationWillResignActive() {
    MyAppDelegate::instance()->applicationWillResignActive();
}

void applicationDidBecomeActive() {
    MyAppDelegate::instance()->applicationDidBecomeActive();
}

void setBadgeSetter(std::function<void(int)> setter) {
    MyAppDelegate::instance()->setBadgeSetter(std::move(setter));
}

bool willPresentNotification(const platform::Json& userInfo) {
    // The delegate answers through a callback; options stays 0 unless that callback runs before
    // willPresentNotification returns, so a late or missing answer reads as "do not present", and
    // any non-zero option set means present.
    int options = 0;
    MyAppDelegate::instance()->willPresentNotification(userInfo,
                                                       [&options](int o) { options = o; });
    return options != 0;
}

void didReceiveNotificationResponse(const std::string& identifier,
                                    const std::string& actionIdentifier,
                                    const platform::Json& userInfo) {
    // The completion handler is empty: nothing waits for the delegate to finish with the response.
    MyAppDelegate::instance()->didReceiveNotificationResponse(
        {identifier, actionIdentifier, userInfo}, [] {});
}

} // namespace core_access
