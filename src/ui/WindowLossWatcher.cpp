#include "ui/WindowLossWatcher.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdint>
#include <cstring>

namespace ui {

namespace {

// The X11 protocol's DestroyNotify event as XCB hands it over (xcb_destroy_notify_event_t),
// spelled out to need no X11 headers.
constexpr std::uint8_t kDestroyNotify = 17;
struct DestroyNotify {
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t event;
    std::uint32_t window;
};

} // namespace

WindowLossWatcher::WindowLossWatcher(QWidget* window, QObject* parent)
    : QObject(parent), window_(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowLossWatcher::~WindowLossWatcher() {
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool WindowLossWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (lost_ || !window_ || eventType != "xcb_generic_event_t" || !message) return false;
    DestroyNotify event;
    std::memcpy(&event, message, sizeof event);
    // The top bit marks an event another client sent; a destruction is the server's word.
    if (event.responseType != kDestroyNotify) return false;
    // Qt forgets the id of a window it destroys before the server reports it: a match is a
    // native window destroyed behind Qt's back.
    if (!window_->internalWinId() || event.window != std::uint32_t(window_->internalWinId()))
        return false;
    lost_ = true;
    platform::log("the window was destroyed by another program");
    QMetaObject::invokeMethod(this, &WindowLossWatcher::lost, Qt::QueuedConnection);
    return false;
}

} // namespace ui
