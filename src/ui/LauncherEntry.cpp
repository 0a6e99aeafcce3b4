/*
 * Sends the app's badge count to the desktop's dock as a D-Bus signal on the session bus. The
 * constructor fixes the application address once. objectPath hashes that address into the path the
 * signal comes from, and each setCount sends an Update signal carrying the address and a property
 * map. Only the first failure to send is logged, through reported_.
 */
#include "ui/LauncherEntry.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace ui {

namespace {

// Falls back from the desktop file name to the application name, so "catalogue" becomes
// "catalogue.desktop", while a name already ending in ".desktop" is kept as it is.
QString defaultDesktopId() {
    QString name = QGuiApplication::desktopFileName();
    if (name.isEmpty()) name = QCoreApplication::applicationName();
    if (!name.endsWith(QLatin1String(".desktop"))) name += QLatin1String(".desktop");
    return name;
}

} // namespace

LauncherEntry::LauncherEntry(QString desktopId)
    : appUri_(QStringLiteral("application://") +
              (desktopId.isEmpty() ? defaultDesktopId() : desktopId)) {}

QString LauncherEntry::objectPath() const {
    // Object paths allow only letters, digits and "_"; a stable hash of the address keeps the
    // path the same from one run to the next.
    std::uint32_t h = 2166136261u;
    // A 32-bit xor-and-multiply hash over the UTF-8 bytes; it goes into the path as decimal
    // digits, which object paths allow.
    for (char c : appUri_.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(h);
}

bool LauncherEntry::setCount(int count) {
    // A negative count is stored as 0, so -3 sends count 0 with count-visible false.
    count_ = count < 0 ? 0 : count;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool sent = false;
    if (bus.isConnected()) {
        QDBusMessage signal =
            QDBusMessage::createSignal(objectPath(), QString::fromLatin1(kInterface), "Update");
        QVariantMap properties;
        properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count_));
        properties.insert(QStringLiteral("count-visible"), count_ > 0);
        signal << appUri_ << properties;
        sent = bus.send(signal);
    }
    if (!sent && !reported_) {
        reported_ = true;
        platform::log("LauncherEntry: the badge does not reach the desktop: " +
                      (bus.isConnected()
                           ? std::string("the signal could not be sent")
                           : "no session bus (" + bus.lastError().message().toStdString() + ")"));
    }
    return sent;
}

} // namespace ui
