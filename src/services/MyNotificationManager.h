#pragma once

#include "model/MyEvent.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Lists of ids kept as one text in the settings store: the elements joined by "," with no
// blanks, in insertion order; no value, "" or "null" is the empty list. An id is a member only
// when it equals a whole element. An empty id or one holding a comma cannot be kept (it would
// read back as none or as two), so it is refused.
class IdList {
public:
    IdList() = delete;

    // What became of a change asked for over a settings key.
    struct Change {
        enum class Status {
            Changed,
            Unchanged, // already a member, or not one to remove
            Refused,   // an id the list cannot hold
            NotSaved,  // the settings could not be written; the list is as it was
        };
        Status status = Status::Unchanged;
        std::string reason; // for Refused and NotSaved
        bool changed() const { return status == Status::Changed; }
    };

    static bool canHold(const std::string& id);
    static std::vector<std::string> elements(const std::optional<std::string>& stored);
    static bool contains(const std::optional<std::string>& stored, const std::string& id);
    // The new text, or nullopt when nothing changes (already a member, or refused).
    static std::optional<std::string> adding(const std::optional<std::string>& stored,
                                             const std::string& id);
    // The new text, or nullopt when the id is not a member.
    static std::optional<std::string> removing(const std::optional<std::string>& stored,
                                               const std::string& id);

    // The same over a settings key; each change is written at once, or not made at all.
    static std::vector<std::string> read(std::string_view key);
    static bool isMember(std::string_view key, const std::string& id);
    static Change add(std::string_view key, const std::string& id);
    static Change remove(std::string_view key, const std::string& id);
};

// Reminders of favourite events and the user's notification-topic preferences. Class-level
// operations; the settings store holds all state.
class MyNotificationManager {
public:
    MyNotificationManager() = delete;

    // The stored event of an id (the data manager's events service once the app wires it).
    using EventLookup = std::function<std::optional<MyEvent>(const std::string& eventId)>;
    using Localizer = std::function<std::string(const std::string& key)>;

    // Until the app wires them, no event is found and a text is its key.
    static void setEventLookup(EventLookup lookup);
    static void setLocalizer(Localizer localizer);

    static void addInternalNotification(const std::string& eventId);
    static void removeInternalNotification(const std::string& eventId);

    static bool isTopicALLEnabled();
    static void addRemoveTopicALLEnabled();
    static bool isTopicEnabled(const std::string& topic);
    static void addTopic(const std::string& topic);
    static void removeTopic(const std::string& topic);
    static void addRemoveTopic(const std::string& topic);
    static std::vector<std::string> getAllTopicsEnabled();

    static std::string reminderIdentifier(const std::string& eventId);
};
