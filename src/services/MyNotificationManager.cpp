/*
 * Keeps lists of ids as one comma-joined string under a settings key: pure helpers compute the
 * next string, and add and remove save it and return a Change status. Notification topics use such
 * a list, next to an "all topics" flag stored as text. Event reminders are scheduled through two
 * process-wide hooks, an event lookup and a localizer, set by the app and guarded by one mutex;
 * without a lookup no reminder is scheduled.
 */
#include "services/MyNotificationManager.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "util/MyUtils.h"

#include <mutex>

namespace {

constexpr const char* kAllTopicsKey = "ALL_TOPICS_ENABLED";
constexpr const char* kTopicsKey = "KEY_NOTIFICATION_TOPICS";
constexpr auto kThreshold = std::chrono::seconds(181440);    // 2.1 days
constexpr auto kReminderLead = std::chrono::seconds(172800); // two days

// Keeps empty parts: "a,,b" gives ["a", "", "b"]. An empty stored string never reaches here, since
// elements answers no ids first.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto comma = text.find(',', start);
        out.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Inverse of split; an empty vector gives "", which elements reads back as no ids.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ",";
        out += parts[i];
    }
    return out;
}

struct Hooks {
    std::mutex mutex;
    MyNotificationManager::EventLookup lookup;
    MyNotificationManager::Localizer localizer;
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

} // namespace

// --- IdList ---

bool IdList::canHold(const std::string& id) {
    // A comma would split the id into two on the next read, so such ids are refused.
    return !id.empty() && id.find(',') == std::string::npos;
}

std::vector<std::string> IdList::elements(const std::optional<std::string>& stored) {
    if (MyUtils::isStringEmptyOrNull(stored)) return {};
    return split(*stored);
}

bool IdList::contains(const std::optional<std::string>& stored, const std::string& id) {
    for (const auto& e : elements(stored))
        if (e == id) return true;
    return false;
}

std::optional<std::string> IdList::adding(const std::optional<std::string>& stored,
                                          const std::string& id) {
    // No value means nothing to store: the id is refused or already present, so duplicates are
    // never stored.
    if (!canHold(id) || contains(stored, id)) return std::nullopt;
    if (MyUtils::isStringEmptyOrNull(stored)) return id;
    // Appends at the end, keeping insertion order: "a,b" plus "c" gives "a,b,c".
    return *stored + "," + id;
}

std::optional<std::string> IdList::removing(const std::optional<std::string>& stored,
                                            const std::string& id) {
    // Only the first match is removed; removing the last id stores "". An absent id gives no value
    // and no write.
    auto parts = elements(stored);
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        if (*it != id) continue;
        parts.erase(it);
        return join(parts);
    }
    return std::nullopt;
}

std::vector<std::string> IdList::read(std::string_view key) {
    return elements(platform::current().settings->string(key));
}

bool IdList::isMember(std::string_view key, const std::string& id) {
    return contains(platform::current().settings->string(key), id);
}

namespace {

// No next value answers Unchanged without writing; a save error becomes NotSaved with its message,
// and the settings keep the old string.
IdList::Change saved(std::string_view key, const std::optional<std::string>& next) {
    using Status = IdList::Change::Status;
    if (!next) return {Status::Unchanged, {}};
    if (auto error = platform::current().settings->saveString(key, *next))
        return {Status::NotSaved, *error};
    return {Status::Changed, {}};
}

} // namespace

IdList::Change IdList::add(std::string_view key, const std::string& id) {
    if (!canHold(id)) {
        platform::log("IdList: refused the id \"" + id +
                      "\": an id cannot be empty or hold a comma");
        return {Change::Status::Refused, "an id cannot be empty or hold a comma"};
    }
    return saved(key, adding(platform::current().settings->string(key), id));
}

IdList::Change IdList::remove(std::string_view key, const std::string& id) {
    return saved(key, removing(platform::current().settings->string(key), id));
}

// --- MyNotificationManager ---

void MyNotificationManager::setEventLookup(EventLookup lookup) {
    std::lock_guard lock(hooks().mutex);
    hooks().lookup = std::move(lookup);
}

void MyNotificationManager::setLocalizer(Localizer localizer) {
    std::lock_guard lock(hooks().mutex);
    hooks().localizer = std::move(localizer);
}

// Add and remove build the same identifier from the event id, so removal cancels the reminder that
// adding scheduled.
std::string MyNotificationManager::reminderIdentifier(const std::string& eventId) {
    return "QvlEduLocal_" + eventId;
}

void MyNotificationManager::addInternalNotification(const std::string& eventId) {
    EventLookup lookup;
    Localizer localizer;
    {
        // Both hooks are copied under the lock and called after it is released.
        std::lock_guard lock(hooks().mutex);
        lookup = hooks().lookup;
        localizer = hooks().localizer;
    }
    auto threshold = platform::current().clock->now() + kThreshold;
    auto event = lookup ? lookup(eventId) : std::nullopt;
    if (!event) return;
    auto start = event->customFields.getStartDate_asDate();
    // Example: an event starting in three days passes the threshold and is reminded at start minus
    // two days, one day from now; one starting in two days, or with no start date, gets none.
    // Passing the threshold keeps the reminder time at least 0.1 day in the future.
    if (!start || *start <= threshold) return;
    const std::string key = "strlocNotification_FavoritesMessage";
    // Without a localizer the key itself becomes the body.
    std::string body = localizer ? localizer(key) : key;
    MyUtils::setLocalNotificationWithId(reminderIdentifier(eventId), *start - kReminderLead,
                                        event->details.title, body, false);
}

void MyNotificationManager::removeInternalNotification(const std::string& eventId) {
    MyUtils::removeLocalNotificationWithId(reminderIdentifier(eventId));
}

bool MyNotificationManager::isTopicALLEnabled() {
    auto v = platform::current().settings->string(kAllTopicsKey);
    // Unset answers false; "DISABLED" does not contain "ENABLED", so the toggle below reads back
    // correctly.
    return v && v->find("ENABLED") != std::string::npos;
}

void MyNotificationManager::addRemoveTopicALLEnabled() {
    // Toggles by writing the opposite literal; an unset flag counts as disabled and becomes
    // "ENABLED".
    platform::current().settings->setString(kAllTopicsKey,
                                            isTopicALLEnabled() ? "DISABLED" : "ENABLED");
}

bool MyNotificationManager::isTopicEnabled(const std::string& topic) {
    return IdList::isMember(kTopicsKey, topic);
}

void MyNotificationManager::addTopic(const std::string& topic) {
    // The returned Change is dropped, so a refused or unsaved topic leaves the caller uninformed.
    IdList::add(kTopicsKey, topic);
}

void MyNotificationManager::removeTopic(const std::string& topic) {
    IdList::remove(kTopicsKey, topic);
}

void MyNotificationManager::addRemoveTopic(const std::string& topic) {
    // Toggles by current membership: a present topic is removed, an absent one added.
    if (isTopicEnabled(topic))
        removeTopic(topic);
    else
        addTopic(topic);
}

std::vector<std::string> MyNotificationManager::getAllTopicsEnabled() {
    return IdList::read(kTopicsKey);
}
