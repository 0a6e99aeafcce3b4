/*
 * Schedules local notifications. nextFireDate turns a trigger's calendar components into the first
 * instant at or after a given moment, once or daily. PersistentUserNotificationCenter keeps
 * pending requests with computed fire times, and delivered ones, under mutex_. It rewrites both
 * lists to a JSON file after each change and reads them back at construction. deliverDue moves due
 * requests to delivered and reschedules the daily ones. RecordingUserNotificationCenter keeps
 * plain lists that tests mark delivered by hand, and it can be told to refuse every add.
 */
#include "platform/UserNotificationCenter.h"

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <algorithm>

namespace platform {

namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

Json requestToJson(const NotificationRequest& r) {
    const auto& c = r.trigger.components;
    // Components are a six-element array ordered year, month, day, hour, minute, second;
    // requestFromJson reads them back by index in that order.
    return Json{{"identifier", r.identifier},
                {"title", r.title},
                {"body", r.body},
                {"badge", r.badge},
                {"sound", r.sound},
                {"userInfo", r.userInfo},
                {"repeats", r.trigger.repeats},
                {"components", {c.year, c.month, c.day, c.hour, c.minute, c.second}}};
}

std::optional<NotificationRequest> requestFromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    try {
        NotificationRequest r;
        // Identifier and components are required. A missing key or a wrong-typed field throws
        // Json::exception, which drops this record only; other absent fields take defaults.
        r.identifier = j.at("identifier").get<std::string>();
        r.title = j.value("title", "");
        r.body = j.value("body", "");
        r.badge = j.value("badge", 0);
        r.sound = j.value("sound", false);
        if (auto info = j.find("userInfo"); info != j.end() && info->is_object())
            r.userInfo = *info;
        r.trigger.repeats = j.value("repeats", false);
        const auto& c = j.at("components");
        r.trigger.components = {c.at(0).get<int>(), c.at(1).get<int>(), c.at(2).get<int>(),
                                c.at(3).get<int>(), c.at(4).get<int>(), c.at(5).get<int>()};
        return r;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<TimePoint> UserNotificationCenter::nextFireDate(const NotificationTrigger& trigger,
                                                              TimePoint from,
                                                              const LocalCalendar& calendar) {
    const auto& c = trigger.components;
    // Triggers match whole seconds: the second that is under way still counts as now.
    from = std::chrono::floor<std::chrono::seconds>(from);
    if (!trigger.repeats) {
        TimePoint at = calendar.fromComponents(c);
        if (at < from) return std::nullopt;
        return at;
    }
    // Daily: today's occurrence in the local zone, else tomorrow's. Looking a few days ahead
    // copes with a time that a daylight-saving change skips.
    for (int add = 0; add < 3; ++add) {
        // Each pass keeps the date of local midnight plus add days and puts the trigger's time on
        // it; the trigger's own date is ignored. An 08:30 trigger checked at 09:00 fails on day 0
        // and answers tomorrow at 08:30.
        auto day = calendar.components(calendar.addDays(calendar.startOfDay(from), add));
        TimePoint at =
            calendar.fromComponents({day.year, day.month, day.day, c.hour, c.minute, c.second});
        if (at >= from) return at;
    }
    return std::nullopt;
}

// --- PersistentUserNotificationCenter ---

PersistentUserNotificationCenter::PersistentUserNotificationCenter(
    std::filesystem::path file, std::shared_ptr<Clock> clock,
    std::shared_ptr<LocalCalendar> calendar)
    : file_(std::move(file)), clock_(std::move(clock)), calendar_(std::move(calendar)) {
    load();
}

void PersistentUserNotificationCenter::load() {
    removeStaleTemporaries(file_);
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return;
    auto text = readFile(file_);
    // A file that cannot be read is treated like unparseable content and is set aside too.
    Json root = text ? json::parseOrNull(*text) : Json();
    if (!root.is_object()) {
        // Kept aside, so the next save does not destroy what may still be recovered.
        auto aside = file_;
        aside += ".corrupt-" + std::to_string(toMillis(std::chrono::system_clock::now()));
        std::filesystem::rename(file_, aside, ec);
        log("UserNotificationCenter: unreadable " + file_.string() + " kept as " + aside.string() +
            "; starting empty");
        return;
    }
    for (const auto& p : root.value("pending", Json::array())) {
        auto r = requestFromJson(p);
        // Entries lacking a valid request or an integer millisecond time are skipped one by one;
        // the rest still load.
        if (!r || !p.contains("fire") || !p["fire"].is_number_integer()) continue;
        pending_.push_back({*r, fromMillis(p["fire"].get<std::int64_t>())});
    }
    for (const auto& d : root.value("delivered", Json::array())) {
        auto r = requestFromJson(d);
        if (!r || !d.contains("date") || !d["date"].is_number_integer()) continue;
        delivered_.push_back({*r, fromMillis(d["date"].get<std::int64_t>())});
    }
}

void PersistentUserNotificationCenter::save() const {
    // Layout: "pending" entries carry "fire" and "delivered" entries carry "date", both as
    // milliseconds beside the request fields.
    Json root{{"pending", Json::array()}, {"delivered", Json::array()}};
    for (const auto& p : pending_) {
        Json j = requestToJson(p.request);
        j["fire"] = toMillis(p.fire);
        root["pending"].push_back(std::move(j));
    }
    for (const auto& d : delivered_) {
        Json j = requestToJson(d.request);
        j["date"] = toMillis(d.date);
        root["delivered"].push_back(std::move(j));
    }
    // A failed write is only logged; the in-memory lists keep the change.
    if (auto err = writeFileAtomically(file_, json::dump(root)))
        log("UserNotificationCenter: cannot save: " + *err);
}

std::optional<std::string>
PersistentUserNotificationCenter::add(const NotificationRequest& request) {
    if (request.identifier.empty()) return std::string("a request needs an identifier");
    // Computed from the clock before locking. A one-shot whose time has passed is refused with
    // this text rather than stored.
    auto fire = UserNotificationCenter::nextFireDate(request.trigger, clock_->now(), *calendar_);
    if (!fire) return std::string("the trigger never fires");
    std::lock_guard lock(mutex_);
    // An identifier already pending is replaced, so adding "x" twice leaves one entry at the newer
    // fire time.
    std::erase_if(pending_,
                  [&](const Pending& p) { return p.request.identifier == request.identifier; });
    pending_.push_back({request, *fire});
    save();
    return std::nullopt;
}

std::vector<NotificationRequest> PersistentUserNotificationCenter::pendingRequests() const {
    std::lock_guard lock(mutex_);
    std::vector<NotificationRequest> out;
    for (const auto& p : pending_)
        out.push_back(p.request);
    return out;
}

std::vector<DeliveredNotification>
PersistentUserNotificationCenter::deliveredNotifications() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

void PersistentUserNotificationCenter::removePendingRequests(const std::vector<std::string>& ids) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_, [&](const Pending& p) { return contains(ids, p.request.identifier); });
    save();
}

void PersistentUserNotificationCenter::removeDeliveredNotifications(
    const std::vector<std::string>& ids) {
    // Copied under the lock and called after it, so the handler may call back into this centre. It
    // runs even when no identifier matched.
    RemovalHandler handler;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(delivered_, [&](const DeliveredNotification& d) {
            return contains(ids, d.request.identifier);
        });
        save();
        handler = removalHandler_;
    }
    if (handler) handler(ids);
}

void PersistentUserNotificationCenter::setDeliveredRemovalHandler(RemovalHandler handler) {
    std::lock_guard lock(mutex_);
    removalHandler_ = std::move(handler);
}

std::optional<TimePoint> PersistentUserNotificationCenter::nextFireDate() const {
    std::lock_guard lock(mutex_);
    std::optional<TimePoint> next;
    for (const auto& p : pending_)
        if (!next || p.fire < *next) next = p.fire;
    return next;
}

std::vector<DeliveredNotification> PersistentUserNotificationCenter::deliverDue() {
    // Read once, so every due test in this pass uses the same instant; a fire time equal to now
    // counts as due.
    const TimePoint now = clock_->now();
    std::lock_guard lock(mutex_);
    std::vector<DeliveredNotification> out;
    std::vector<Pending> keep;
    for (auto& p : pending_) {
        if (p.fire > now) {
            keep.push_back(std::move(p));
            continue;
        }
        DeliveredNotification d{p.request, p.fire};
        // An earlier delivered entry with the same identifier is replaced, so a daily request
        // shows only its latest delivery. The recorded date is the scheduled fire time, not now.
        std::erase_if(delivered_, [&](const DeliveredNotification& x) {
            return x.request.identifier == p.request.identifier;
        });
        delivered_.push_back(d);
        out.push_back(d);
        if (p.request.trigger.repeats) {
            // Next day's occurrence after now; missed days are not replayed one by one.
            auto next = UserNotificationCenter::nextFireDate(
                p.request.trigger, now + std::chrono::seconds(1), *calendar_);
            if (next) keep.push_back({p.request, *next});
        }
    }
    pending_ = std::move(keep);
    // pending_ is reassigned either way, but the file is written only when something was
    // delivered.
    if (!out.empty()) save();
    return out;
}

// --- RecordingUserNotificationCenter ---

std::optional<std::string>
RecordingUserNotificationCenter::add(const NotificationRequest& request) {
    std::lock_guard lock(mutex_);
    // While a failure is set, each add answers it and leaves the lists unchanged.
    if (failure_) return failure_;
    std::erase_if(pending_, [&](const auto& r) { return r.identifier == request.identifier; });
    pending_.push_back(request);
    return std::nullopt;
}

std::vector<NotificationRequest> RecordingUserNotificationCenter::pendingRequests() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

std::vector<DeliveredNotification> RecordingUserNotificationCenter::deliveredNotifications() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

void RecordingUserNotificationCenter::removePendingRequests(const std::vector<std::string>& ids) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_, [&](const auto& r) { return contains(ids, r.identifier); });
}

void RecordingUserNotificationCenter::removeDeliveredNotifications(
    const std::vector<std::string>& ids) {
    std::lock_guard lock(mutex_);
    std::erase_if(delivered_, [&](const auto& d) { return contains(ids, d.request.identifier); });
}

void RecordingUserNotificationCenter::markDelivered(const std::string& identifier, TimePoint when) {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->identifier == identifier) {
            delivered_.push_back({*it, when});
            // Only the first matching pending request is delivered. A repeating one stays pending,
            // an unknown identifier does nothing, and delivered entries are not deduplicated here.
            if (!it->trigger.repeats) pending_.erase(it);
            return;
        }
    }
}

// nullopt clears the failure.
void RecordingUserNotificationCenter::setFailure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

} // namespace platform
