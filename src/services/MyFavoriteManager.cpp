/*
 * Keeps the user's favourite event ids as an IdList under one settings key. Adding or removing an
 * id schedules or cancels its reminder only when the returned change says the list changed, so a
 * duplicate add, an absent id or a failed save touches no reminder.
 */
#include "services/MyFavoriteManager.h"

#include "services/MyNotificationManager.h"

namespace {
constexpr const char* kFavoritesKey = "KEY_FAVORITE_EVENTS";
}

std::vector<std::string> MyFavoriteManager::getAllFavoriteEvents() {
    return IdList::read(kFavoritesKey);
}

bool MyFavoriteManager::isFavoriteEvent(const std::string& eventId) {
    return IdList::isMember(kFavoritesKey, eventId);
}

IdList::Change MyFavoriteManager::addFavoriteEvent(const std::string& eventId) {
    auto change = IdList::add(kFavoritesKey, eventId);
    if (change.changed()) MyNotificationManager::addInternalNotification(eventId);
    return change;
}

IdList::Change MyFavoriteManager::removeFavoriteEvent(const std::string& eventId) {
    auto change = IdList::remove(kFavoritesKey, eventId);
    if (change.changed()) MyNotificationManager::removeInternalNotification(eventId);
    return change;
}
