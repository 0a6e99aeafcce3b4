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

void MyFavoriteManager::addFavoriteEvent(const std::string& eventId) {
    if (IdList::add(kFavoritesKey, eventId))
        MyNotificationManager::addInternalNotification(eventId);
}

void MyFavoriteManager::removeFavoriteEvent(const std::string& eventId) {
    if (IdList::remove(kFavoritesKey, eventId))
        MyNotificationManager::removeInternalNotification(eventId);
}
