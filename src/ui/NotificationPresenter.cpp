/*
 * Takes due requests from the persistent notification center on a main-loop timer and shows each
 * through a sink or as a desktop notification over the session bus. Notify is asynchronous:
 * showing_ counts identifiers whose server id has not come back yet, and withdrawn_ marks those
 * removed meanwhile. The reply then either closes the notification at once or records it in open_
 * by server id. The server's action and close signals look up open_, build one response and erase
 * the entry, so a later signal for the same id does nothing.
 */
#include "ui/NotificationPresenter.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "ui/Strings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>
#include <algorithm>

namespace ui {

namespace {
const char* kService = "org.freedesktop.Notifications";
const char* kPath = "/org/freedesktop/Notifications";
// "NotificationClosed" reasons.
constexpr uint kDismissedByUser = 2;
// Servers that never report a close must not make the list of open notifications grow for good.
constexpr std::size_t kMaxOpen = 256;
} // namespace

NotificationPresenter::NotificationPresenter(
    std::shared_ptr<platform::PersistentUserNotificationCenter> c, QObject* parent)
    : QObject(parent), center_(std::move(c)) {
    // AutoConnection calls withdraw directly on this object's thread and queues it from any other,
    // so the maps are only touched on that thread. The identifiers are copied into the lambda so
    // the queued call does not depend on the caller's vector.
    if (center_)
        center_->setDeliveredRemovalHandler([this](const std::vector<std::string>& ids) {
            // Removals come from the screens, on this object's thread as a rule.
            QMetaObject::invokeMethod(
                this, [this, ids] { withdraw(ids); }, Qt::AutoConnection);
        });
}

NotificationPresenter::~NotificationPresenter() {
    // The handler and the timer callback both capture this, so both are cleared before the object
    // goes.
    if (center_) center_->setDeliveredRemovalHandler(nullptr);
    if (timer_) timer_->cancel();
}

void NotificationPresenter::withdraw(const std::vector<std::string>& identifiers) {
    // An identifier still waiting for its server id is marked, so its reply closes it instead of
    // recording it. Open ones are closed below.
    for (const auto& identifier : identifiers)
        if (showing_.count(identifier)) withdrawn_.insert(identifier);
    for (auto it = open_.begin(); it != open_.end();) {
        if (std::find(identifiers.begin(), identifiers.end(), it->second.identifier) ==
            identifiers.end()) {
            ++it;
            continue;
        }
        closeOnServer(it->first);
        // erase returns the next iterator, so the loop goes on past the removed entry.
        it = open_.erase(it);
    }
}

void NotificationPresenter::closeOnServer(uint id) {
    QDBusMessage close =
        QDBusMessage::createMethodCall(kService, kPath, kService, "CloseNotification");
    close << id;
    QDBusConnection::sessionBus().asyncCall(close);
}

void NotificationPresenter::start(platform::Milliseconds interval) {
    // Delivers once right away, so missed notifications show at start. It then replaces any
    // earlier timer, so repeated start calls never run two timers.
    deliverDue();
    if (timer_) timer_->cancel();
    timer_ = platform::current().mainLoop->every(interval, [this] { deliverDue(); });
}

int NotificationPresenter::deliverDue() {
    if (!center_) return 0;
    int shown = 0;
    for (const auto& d : center_->deliverDue()) {
        // A declined request is skipped: it is not shown, badged or counted.
        if (filter_ && !filter_(d.request)) continue;
        if (sink_)
            sink_(d.request);
        else
            sendOverDBus(d.request);
        if (badge_ && d.request.badge > 0) badge_(d.request.badge);
        ++shown;
    }
    return shown;
}

void NotificationPresenter::reportUnavailable(const std::string& why) {
    // Only the first failure is logged, whatever its reason.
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
    // Signal subscription is retried before each send until it succeeds.
    listenToServer();
    QVariantMap hints;
    hints.insert("urgency", QVariant::fromValue<uchar>(1));
    const QString desktopEntry = QGuiApplication::desktopFileName();
    if (!desktopEntry.isEmpty()) hints.insert("desktop-entry", desktopEntry);
    // The default action is a click on the notification; servers show no button for it.
    const QStringList actions{QString::fromLatin1(kDefaultAction), loc("strlocNotification_Open")};
    // A plain asynchronous call: a proxy object would first ask the server to describe itself
    // and block the main thread until it answers.
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    // The Notify arguments, in order: app name, replaces id 0 (a new notification), no icon,
    // summary, body, actions as key and label pairs, hints, and timeout -1 for the server's
    // default.
    notify << QCoreApplication::applicationName() << uint(0) << QString()
           << QString::fromStdString(r.title) << QString::fromStdString(r.body) << actions << hints
           << int(-1);
    QDBusPendingCall call = bus.asyncCall(notify);
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    // A multiset, because the same request can be sent again before the first reply comes back.
    showing_.insert(r.identifier);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, open = Open{r.identifier, r.userInfo}](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                // Removes one pending entry only. withdrawn_ is cleared only when no other send of
                // the identifier is pending, so a withdrawal covers every outstanding send.
                showing_.erase(showing_.find(open.identifier));
                const bool withdrawn = withdrawn_.count(open.identifier) > 0;
                if (!showing_.count(open.identifier)) withdrawn_.erase(open.identifier);
                if (reply.isError()) {
                    reportUnavailable(reply.error().message().toStdString());
                } else if (withdrawn) {
                    closeOnServer(reply.value());
                } else {
                    // When full, the entry with the smallest server id is dropped; a later action
                    // on it finds nothing.
                    if (open_.size() >= kMaxOpen) open_.erase(open_.begin());
                    open_[reply.value()] = open;
                }
                // deleteLater, because the watcher is still emitting this signal.
                w->deleteLater();
            });
}

void NotificationPresenter::listenToServer() {
    if (listening_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // listening_ becomes true only when both signals connect.
    listening_ = bus.connect(kService, kPath, kService, "ActionInvoked", this,
                             SLOT(actionInvoked(uint, QString))) &&
                 bus.connect(kService, kPath, kService, "NotificationClosed", this,
                             SLOT(notificationClosed(uint, uint)));
    if (!listening_) reportUnavailable("cannot listen for the notifications' actions");
}

void NotificationPresenter::actionInvoked(uint id, const QString& actionKey) {
    // The server's action key becomes the response's action identifier, so a click on the
    // notification body arrives as kDefaultAction.
    respond(id, actionKey.toStdString());
}

void NotificationPresenter::notificationClosed(uint id, uint reason) {
    // After an action the notification is already answered; expired or withdrawn ones are
    // simply forgotten.
    if (reason == kDismissedByUser)
        respond(id, kDismissAction);
    else
        open_.erase(id);
}

void NotificationPresenter::respond(uint id, std::string actionIdentifier) {
    auto it = open_.find(id);
    if (it == open_.end()) return; // another program's, or answered already
    // The strings are moved out of the entry just before it is erased.
    Response response{std::move(it->second.identifier), std::move(actionIdentifier),
                      std::move(it->second.userInfo)};
    open_.erase(it);
    // The entry is erased before the handler runs, so anything the handler triggers for this id
    // finds nothing.
    if (response_) response_(response);
}

} // namespace ui
