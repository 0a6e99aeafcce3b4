// A window whose native window another program destroyed is reported, once; the events that only
// look alike are not: another window's, one sent by a client, another kind of event, another
// platform's.

#include "ui/WindowLossWatcher.h"

#include "QtTestSupport.h"

#include <QSignalSpy>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// An X11 event as XCB hands it over: 32 bytes; a DestroyNotify names the window at offset 8.
std::array<std::uint8_t, 32> xEvent(std::uint8_t type, std::uint32_t window) {
    std::array<std::uint8_t, 32> bytes{};
    bytes[0] = type;
    std::memcpy(bytes.data() + 4, &window, sizeof window);
    std::memcpy(bytes.data() + 8, &window, sizeof window);
    return bytes;
}

TEST(WindowLossWatcher, ReportsOnlyTheServersWordThatThisWindowWasDestroyed) {
    constexpr std::uint8_t kDestroyNotify = 17;
    constexpr std::uint8_t kUnmapNotify = 18;
    constexpr std::uint8_t kSentByAClient = 0x80;
    QWidget window;
    window.show();
    ASSERT_NE(window.winId(), 0u);
    const auto id = std::uint32_t(window.winId());
    struct Case {
        const char* name;
        QByteArray platform;
        std::uint8_t type;
        std::uint32_t window;
        bool lost;
    } cases[] = {
        {"another window", "xcb_generic_event_t", kDestroyNotify, id + 1, false},
        {"sent by a client", "xcb_generic_event_t", kDestroyNotify | kSentByAClient, id, false},
        {"unmapped only", "xcb_generic_event_t", kUnmapNotify, id, false},
        {"another platform", "windows_generic_MSG", kDestroyNotify, id, false},
        {"this window", "xcb_generic_event_t", kDestroyNotify, id, true},
    };
    ui::WindowLossWatcher watcher(&window);
    QSignalSpy lost(&watcher, &ui::WindowLossWatcher::lost);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto event = xEvent(c.type, c.window);
        EXPECT_FALSE(watcher.nativeEventFilter(c.platform, event.data(), nullptr))
            << "the event is Qt's too";
        EXPECT_EQ(watcher.isLost(), c.lost);
        // Told on the main loop, after the event.
        EXPECT_TRUE(qt_test::waitUntil([&] { return lost.count() == (c.lost ? 1 : 0); }));
    }
    // Once.
    auto again = xEvent(kDestroyNotify, id);
    watcher.nativeEventFilter("xcb_generic_event_t", again.data(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(lost.count(), 1);
}

} // namespace
