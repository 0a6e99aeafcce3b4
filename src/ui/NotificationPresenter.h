#pragma once

#include "platform/Dispatch.h"
#include "platform/UserNotificationCenter.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace ui {

// Shows due local notifications on the desktop while the app runs: it delivers what has come
// due (missed ones at start too) and presents each as a freedesktop notification over D-Bus,
// unless the filter declines it. A missing notification service is logged once; nothing fails.
class NotificationPresenter : public QObject {
    Q_OBJECT
public:
    // Decides whether a delivered notification is shown (the app delegate's foreground rule).
    using Filter = std::function<bool(const platform::NotificationRequest&)>;
    // Shows one notification; the default sends it over D-Bus.
    using Sink = std::function<void(const platform::NotificationRequest&)>;

    explicit NotificationPresenter(std::shared_ptr<platform::PersistentUserNotificationCenter> c,
                                   QObject* parent = nullptr);
    ~NotificationPresenter() override;

    void setFilter(Filter f) { filter_ = std::move(f); }
    void setSink(Sink s) { sink_ = std::move(s); }

    // Delivers what is due now and presents it, then checks again every interval.
    void start(platform::Milliseconds interval = std::chrono::seconds(30));
    // One check: returns the number presented.
    int deliverDue();

private:
    void sendOverDBus(const platform::NotificationRequest& r);
    void reportUnavailable(const std::string& why);

    std::shared_ptr<platform::PersistentUserNotificationCenter> center_;
    Filter filter_;
    Sink sink_;
    platform::TimerHandle timer_;
    bool reported_ = false;
};

} // namespace ui
