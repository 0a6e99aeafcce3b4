/*
 * Plays the desktop's side of the session bus on a connection of its own: it exports the
 * notification service, claims its well-known name and listens for launcher-entry updates,
 * recording what arrives in shown, closedByApp and badges. The constructor stops at the first step
 * that fails and leaves the reason in reason_, which the tests skip with. invokeAction and
 * closeNotification send the server's signals back, and roundTrip with processUntil lets a test
 * wait until both sides have caught up.
 */
#include "DesktopBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QThread>

namespace desktop_test {

namespace {
const char* kConnectionName = "desktop-test";
const char* kService = "org.freedesktop.Notifications";
const char* kPath = "/org/freedesktop/Notifications";
} // namespace

DesktopBus::DesktopBus()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {
    // Both connections are checked because roundTrip sends as the app through the default session
    // connection.
    if (!QDBusConnection::sessionBus().isConnected() || !bus_.isConnected()) {
        reason_ = "no session D-Bus (ctest runs these tests under dbus-run-session)";
        return;
    }
    // Only the Q_SCRIPTABLE slots are exported, so launcherUpdate cannot be called over the bus.
    // The object is in place before the name is claimed.
    if (!bus_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
        reason_ = "cannot export the recording notification service";
        return;
    }
    // A real notification server on this bus would take the app's notifications instead.
    if (!bus_.registerService(kService)) {
        reason_ =
            "the session bus already has a notification service: " + bus_.lastError().message();
        return;
    }
    // An empty service and path match the signal from any sender and any object path.
    if (!bus_.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", this,
                      SLOT(launcherUpdate(QString, QVariantMap)))) {
        reason_ = "cannot listen for launcher-entry signals";
    }
}

DesktopBus::~DesktopBus() {
    if (bus_.isConnected()) {
        bus_.unregisterService(kService);
        bus_.unregisterObject(kPath);
    }
    // Dropping the named connection lets the next fixture's DesktopBus open a fresh one under the
    // same name.
    QDBusConnection::disconnectFromBus(kConnectionName);
}

// The replaced id, the icon and the timeout are ignored: every call adds an entry with a new id,
// 41 for the first since nextId_ starts at 40.
uint DesktopBus::Notify(const QString& appName, uint, const QString&, const QString& summary,
                        const QString& body, const QStringList& actions, const QVariantMap& hints,
                        int) {
    Shown s;
    s.id = ++nextId_;
    s.appName = appName;
    s.summary = summary;
    s.body = body;
    s.actions = actions;
    s.hints = hints;
    shown.push_back(s);
    return s.id;
}

QStringList DesktopBus::GetCapabilities() {
    return {"actions", "body"};
}

void DesktopBus::CloseNotification(uint id) {
    closedByApp.push_back(id);
}

void DesktopBus::invokeAction(uint id, const QString& actionKey) {
    // The signal has no destination, so it goes to every connection whose match rules take it.
    QDBusMessage m = QDBusMessage::createSignal(kPath, kService, "ActionInvoked");
    m << id << actionKey;
    bus_.send(m);
}

void DesktopBus::closeNotification(uint id, uint reason) {
    QDBusMessage m = QDBusMessage::createSignal(kPath, kService, "NotificationClosed");
    m << id << reason;
    bus_.send(m);
}

void DesktopBus::launcherUpdate(const QString& appUri, const QVariantMap& properties) {
    BadgeUpdate u;
    u.appUri = appUri;
    // A missing count reads as -1 and a missing count-visible as false.
    u.count = properties.value("count", -1).toLongLong();
    u.countVisible = properties.value("count-visible").toBool();
    badges.push_back(u);
}

bool DesktopBus::roundTrip() {
    QDBusConnection app = QDBusConnection::sessionBus();
    // Answered here on the main thread, after what the app sent before.
    QDBusPendingCall toUs = app.asyncCall(
        QDBusMessage::createMethodCall(bus_.baseService(), kPath, kService, "GetCapabilities"));
    // Answered by the app's connection once the signals before it were handed to the main
    // thread; the events that run them are then queued before anything that follows.
    QDBusPendingCall toApp = bus_.asyncCall(QDBusMessage::createMethodCall(
        app.baseService(), "/", "org.freedesktop.DBus.Peer", "Ping"));
    if (!processUntil([&] { return toUs.isFinished() && toApp.isFinished(); })) return false;
    // The replies have been seen, but the events queued for the app's signals still have to run
    // here.
    QCoreApplication::processEvents();
    return !toUs.isError() && !toApp.isError();
}

bool processUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any events run, so one that already holds returns at once.
    // Each pass runs events for up to 20 ms, then sleeps 2 ms.
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace desktop_test
