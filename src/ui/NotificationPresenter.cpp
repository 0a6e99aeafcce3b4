#include "ui/NotificationPresenter.h"

#include "platform/Log.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace ui {

namespace {
const char* kService = "org.freedesktop.Notifications";
const char* kPath = "/org/freedesktop/Notifications";
} // namespace

NotificationPresenter::NotificationPresenter(
    std::shared_ptr<platform::PersistentUserNotificationCenter> c, QObject* parent)
    : QObject(parent), center_(std::move(c)) {}

NotificationPresenter::~NotificationPresenter() {
    if (timer_) timer_->cancel();
}

void NotificationPresenter::start(platform::Milliseconds interval) {
    deliverDue();
    if (timer_) timer_->cancel();
    timer_ = platform::current().mainLoop->every(interval, [this] { deliverDue(); });
}

int NotificationPresenter::deliverDue() {
    if (!center_) return 0;
    int shown = 0;
    for (const auto& d : center_->deliverDue()) {
        if (filter_ && !filter_(d.request)) continue;
        if (sink_)
            sink_(d.request);
        else
            sendOverDBus(d.request);
        ++shown;
    }
    return shown;
}

void NotificationPresenter::reportUnavailable(const std::string& why) {
    if (reported_) return;
    reported_ = true;
    platform::log("NotificationPresenter: desktop notifications unavailable: " + why);
}

void NotificationPresenter::sendOverDBus(const platform::NotificationRequest& r) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        reportUnavailable("no session bus");
        return;
    }
    QDBusInterface iface(kService, kPath, kService, bus);
    QVariantMap hints;
    hints.insert("urgency", QVariant::fromValue<uchar>(1));
    QDBusPendingCall call =
        iface.asyncCall("Notify", QCoreApplication::applicationName(), uint(0), QString(),
                        QString::fromStdString(r.title), QString::fromStdString(r.body),
                        QStringList(), hints, int(-1));
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) reportUnavailable(reply.error().message().toStdString());
        w->deleteLater();
    });
}

} // namespace ui
