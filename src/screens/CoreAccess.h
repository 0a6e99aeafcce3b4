#pragma once

#include "platform/Clock.h"
#include "platform/Json.h"

#include <functional>
#include <optional>
#include <string>

// The services the home screen, the screen bar and the launch use, in one place.
namespace core_access {

bool isFirstOpeningDone();
void setFirstOpeningDone();
// Starts every manager (MyApp configure).
void configure();
// True once, when the first update has calmed down.
bool isStoreCalm();
// Why the first update could not complete (a listener refused, or no answer from the
// database); nothing when it did.
std::optional<std::string> firstUpdateProblem();
// The notification posted when saves stop reaching the store file ({"kind", "error"}).
std::string saveFailedNotification();
// Why saves do not reach the store file now; nothing while they do.
std::optional<std::string> saveFailure();
// The number of open last-minute offers.
std::size_t lastMinuteOfferCount();
// The details value of a constant record, when the record exists.
std::optional<std::string> constantValue(const std::string& constantId);

// The favourites screen opens at most once at a time.
void openIfPossibleFavorite(const std::function<void()>& pushFavorites);
void closeFavoriteActivity();
bool isFavoriteActivityOpened();

// The wait before the launch ("KEY_LAUNCH_DELAY_MS" in settings, 3000 ms by default).
platform::Milliseconds launchDelay();
// Launch steps of the core: cloud client, its persistence, push registration.
void startCloudServices();
// Lifecycle: a save of the store that does not stamp the write time.
void applicationWillResignActive();
void applicationDidBecomeActive();
// How the delegate sets the icon badge (the desktop's launcher entry).
void setBadgeSetter(std::function<void(int)> setter);
// A notification about to be shown while the app is in the foreground: the delegate logs it and
// answers whether it is shown (it is not).
bool willPresentNotification(const platform::Json& userInfo);
// The user acted on a notification the app showed; the delegate logs it.
void didReceiveNotificationResponse(const std::string& identifier,
                                    const std::string& actionIdentifier,
                                    const platform::Json& userInfo);

} // namespace core_access
