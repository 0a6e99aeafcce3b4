#pragma once
// A session bus stand-in for the desktop: a recording notification service and a listener of the
// launcher-entry signal, on connections of their own, so the app's own connection reaches them
// through the bus daemon as it reaches a real desktop.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <vector>

namespace desktop_test {

class DesktopBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    struct BadgeUpdate {
        QString appUri;
        qint64 count = -1;
        bool countVisible = false;
    };

    DesktopBus();
    ~DesktopBus() override;

    // Empty when the bus is usable; otherwise why it is not (the test skips with it).
    QString unavailableReason() const { return reason_; }

    // As a user acting on a shown notification: the server's two signals.
    void invokeAction(uint id, const QString& actionKey);
    void closeNotification(uint id, uint reason);
    // Returns once the app has handled every signal this stand-in sent before, and this stand-in
    // every message the app sent before: a call answered each way, since D-Bus keeps the
    // messages of one sender in order. False when a call fails or the time is up.
    bool roundTrip();

    std::vector<Shown> shown;
    std::vector<BadgeUpdate> badges;
    std::vector<uint> closedByApp;

public slots:
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                             const QString& summary, const QString& body,
                             const QStringList& actions, const QVariantMap& hints, int timeout);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE void CloseNotification(uint id);

private slots:
    void launcherUpdate(const QString& appUri, const QVariantMap& properties);

private:
    QDBusConnection bus_;
    QString reason_;
    uint nextId_ = 40;
};

// Runs Qt events until the condition holds or the time is up; returns the condition.
bool processUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace desktop_test
