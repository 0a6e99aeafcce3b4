#pragma once

#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/LocalCalendar.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A calendar trigger: once at a local date and time, or every day at hour:minute:second.
struct NotificationTrigger {
    bool repeats = false;
    DateComponents components; // for a daily trigger only hour, minute and second count

    bool operator==(const NotificationTrigger&) const = default;
};

struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    int badge = 0;
    bool sound = false;
    NotificationTrigger trigger;
    // Handed back with the user's response to the notification.
    Json userInfo = Json::object();

    bool operator==(const NotificationRequest&) const = default;
};

struct DeliveredNotification {
    NotificationRequest request;
    TimePoint date;
};

// The local notification service with calendar triggers.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;
    // Schedules the request, replacing a pending one with the same identifier. Returns an error
    // text when it cannot be scheduled.
    virtual std::optional<std::string> add(const NotificationRequest& request) = 0;
    virtual std::vector<NotificationRequest> pendingRequests() const = 0;
    virtual std::vector<DeliveredNotification> deliveredNotifications() const = 0;
    virtual void removePendingRequests(const std::vector<std::string>& identifiers) = 0;
    virtual void removeDeliveredNotifications(const std::vector<std::string>& identifiers) = 0;

    // The first instant at which the trigger fires, in the calendar's zone, counting from the
    // start of the second that `from` lies in (triggers match whole seconds).
    static std::optional<TimePoint> nextFireDate(const NotificationTrigger& trigger, TimePoint from,
                                                 const LocalCalendar& calendar);
};

// Pending and delivered requests kept in a JSON file in the data folder, so reminders survive a
// restart. deliverDue() moves what has come due into the delivered list; the desktop shows those.
class PersistentUserNotificationCenter final : public UserNotificationCenter {
public:
    PersistentUserNotificationCenter(std::filesystem::path file, std::shared_ptr<Clock> clock,
                                     std::shared_ptr<LocalCalendar> calendar);

    std::optional<std::string> add(const NotificationRequest& request) override;
    std::vector<NotificationRequest> pendingRequests() const override;
    std::vector<DeliveredNotification> deliveredNotifications() const override;
    void removePendingRequests(const std::vector<std::string>& identifiers) override;
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override;

    // The next instant a pending request fires, if any.
    std::optional<TimePoint> nextFireDate() const;
    // Delivers every request due at the clock's now (missed ones included) and returns them.
    std::vector<DeliveredNotification> deliverDue();
    // Told the identifiers of every removal of delivered notifications, after it, on the
    // remover's thread: the desktop withdraws what it shows of them.
    using RemovalHandler = std::function<void(const std::vector<std::string>&)>;
    void setDeliveredRemovalHandler(RemovalHandler handler);

private:
    struct Pending {
        NotificationRequest request;
        TimePoint fire;
    };
    void load();
    void save() const;

    std::filesystem::path file_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<LocalCalendar> calendar_;
    mutable std::mutex mutex_;
    std::vector<Pending> pending_;
    std::vector<DeliveredNotification> delivered_;
    RemovalHandler removalHandler_;
};

// Records requests in memory and delivers nothing by itself (tests).
class RecordingUserNotificationCenter final : public UserNotificationCenter {
public:
    std::optional<std::string> add(const NotificationRequest& request) override;
    std::vector<NotificationRequest> pendingRequests() const override;
    std::vector<DeliveredNotification> deliveredNotifications() const override;
    void removePendingRequests(const std::vector<std::string>& identifiers) override;
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override;

    // Test hooks: pretend a request was delivered; make add() fail.
    void markDelivered(const std::string& identifier, TimePoint when);
    void setFailure(std::optional<std::string> error);

private:
    mutable std::mutex mutex_;
    std::vector<NotificationRequest> pending_;
    std::vector<DeliveredNotification> delivered_;
    std::optional<std::string> failure_;
};

} // namespace platform
