#pragma once

#include "platform/Dispatch.h"
#include "platform/UserNotificationCenter.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui {

// Shows due local notifications on the desktop while the app runs: it delivers what has come
// due (missed ones at start too) and presents each as a freedesktop notification over D-Bus,
// unless the filter declines it. A missing notification service is logged once; nothing fails.
// What the user does with a notification it showed (its default action, another action, or
// dismissing it) comes back as a response, once per notification.
class NotificationPresenter : public QObject {
    Q_OBJECT
public:
    // Decides whether a delivered notification is shown (the app delegate's foreground rule).
    using Filter = std::function<bool(const platform::NotificationRequest&)>;
    // Shows one notification; the default sends it over D-Bus.
    using Sink = std::function<void(const platform::NotificationRequest&)>;
    // Receives the badge number of each notification shown with one (the app's icon badge).
    using BadgeHandler = std::function<void(int)>;

    // The user acted on a shown notification.
    struct Response {
        std::string identifier;       // the request's
        std::string actionIdentifier; // kDefaultAction, kDismissAction or the action's key
        platform::Json userInfo;      // the request's
    };
    using ResponseHandler = std::function<void(const Response&)>;
    // A click on the notification itself.
    static constexpr const char* kDefaultAction = "default";
    // The user closed the notification without acting on it.
    static constexpr const char* kDismissAction = "dismiss";

    explicit NotificationPresenter(std::shared_ptr<platform::PersistentUserNotificationCenter> c,
                                   QObject* parent = nullptr);
    ~NotificationPresenter() override;

    void setFilter(Filter f) { filter_ = std::move(f); }
    void setSink(Sink s) { sink_ = std::move(s); }
    void setBadgeHandler(BadgeHandler h) { badge_ = std::move(h); }
    void setResponseHandler(ResponseHandler h) { response_ = std::move(h); }

    // Delivers what is due now and presents it, then checks again every interval.
    void start(platform::Milliseconds interval = std::chrono::seconds(30));
    // One check: returns the number presented.
    int deliverDue();

    // Notifications shown over D-Bus and not yet answered, by the server's id.
    std::size_t openNotifications() const { return open_.size(); }

private slots:
    // The notification server's signals.
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Open {
        std::string identifier;
        platform::Json userInfo;
    };
    void sendOverDBus(const platform::NotificationRequest& r);
    void listenToServer();
    void respond(uint id, std::string actionIdentifier);
    void reportUnavailable(const std::string& why);
    // Closes on the desktop what it shows of requests whose delivered notifications were
    // removed (a favourite given up), also those whose showing is still under way.
    void withdraw(const std::vector<std::string>& identifiers);
    void closeOnServer(uint id);

    std::shared_ptr<platform::PersistentUserNotificationCenter> center_;
    Filter filter_;
    Sink sink_;
    BadgeHandler badge_;
    ResponseHandler response_;
    std::map<uint, Open> open_;
    // Identifiers sent to the server whose id has not come back yet, and those of them withdrawn
    // meanwhile.
    std::multiset<std::string> showing_;
    std::set<std::string> withdrawn_;
    bool listening_ = false;
    platform::TimerHandle timer_;
    bool reported_ = false;
};

} // namespace ui
