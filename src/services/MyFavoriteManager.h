#pragma once

#include "services/MyNotificationManager.h"

#include <string>
#include <vector>

// The user's favourite events: their ids in "KEY_FAVORITE_EVENTS" in the order they were added,
// each with a reminder two days before the event starts. Class-level operations; the settings
// store holds all state.
class MyFavoriteManager {
public:
    MyFavoriteManager() = delete;

    static std::vector<std::string> getAllFavoriteEvents();
    static bool isFavoriteEvent(const std::string& eventId);
    // A change that cannot be kept is not made: the favourites stay as they were, and the
    // answer says why for the user to be told.
    static IdList::Change addFavoriteEvent(const std::string& eventId);
    static IdList::Change removeFavoriteEvent(const std::string& eventId);
};
