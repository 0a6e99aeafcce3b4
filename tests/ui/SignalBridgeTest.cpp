// Signals reach the app as ordinary events, and the ones caught only once get their previous
// handler back at the first signal: a second Ctrl+C ends a quit that hangs.

#include "ui/SignalBridge.h"

#include "QtTestSupport.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Stands in for the default handler, which would end the test program.
std::atomic<int> previousCalls{0};
extern "C" void countCall(int) {
    previousCalls.fetch_add(1);
}

class PreviousHandlers {
public:
    explicit PreviousHandlers(std::vector<int> numbers) : numbers_(std::move(numbers)) {
        struct sigaction action {};
        action.sa_handler = countCall;
        sigemptyset(&action.sa_mask);
        for (int s : numbers_)
            ::sigaction(s, &action, nullptr);
        previousCalls = 0;
    }
    ~PreviousHandlers() {
        for (int s : numbers_)
            std::signal(s, SIG_DFL);
    }

private:
    std::vector<int> numbers_;
};

TEST(SignalBridge, SignalsCaughtOnceGoBackToTheirHandlerAfterTheFirstSignal) {
    struct Case {
        const char* name;
        int first;
        int second;
        bool secondReachesTheApp;
    } cases[] = {
        {"Ctrl+C twice", SIGINT, SIGINT, false},
        {"terminate, then Ctrl+C", SIGTERM, SIGINT, false},
        {"Ctrl+C, then terminate", SIGINT, SIGTERM, false},
        // A hang-up follows a terminate at the end of a session; it does not cut the quit short.
        {"terminate, then hang-up", SIGTERM, SIGHUP, true},
        {"hang-up, then Ctrl+C", SIGHUP, SIGINT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviousHandlers previous({SIGTERM, SIGINT, SIGHUP});
        std::vector<int> received;
        {
            ui::SignalBridge bridge({SIGTERM, SIGINT, SIGHUP}, {SIGTERM, SIGINT});
            ASSERT_TRUE(bridge.isActive());
            QObject::connect(&bridge, &ui::SignalBridge::received,
                             [&](int signal) { received.push_back(signal); });
            EXPECT_FALSE(ui::SignalBridge::caught());

            ASSERT_EQ(std::raise(c.first), 0);
            // Known at once, before the event loop has read it.
            EXPECT_TRUE(ui::SignalBridge::caught());
            EXPECT_TRUE(qt_test::waitUntil([&] { return received.size() == 1; }));
            EXPECT_EQ(received.front(), c.first);
            EXPECT_EQ(previousCalls, 0);

            ASSERT_EQ(std::raise(c.second), 0);
            if (c.secondReachesTheApp) {
                EXPECT_TRUE(qt_test::waitUntil([&] { return received.size() == 2; }));
                EXPECT_EQ(previousCalls, 0);
            } else {
                // The previous handler ran inside raise().
                EXPECT_EQ(previousCalls, 1);
                QCoreApplication::processEvents();
                EXPECT_EQ(received.size(), 1u);
            }
        }
        // The bridge gone, every signal has its previous handler again.
        EXPECT_FALSE(ui::SignalBridge::caught());
        const int before = previousCalls;
        ASSERT_EQ(std::raise(SIGHUP), 0);
        EXPECT_EQ(previousCalls, before + 1);
    }
}

// An app ends after its bridge has gone (the store's last steps, static objects): the hang-up
// that follows a session's terminate must not end it then, whenever it comes.
TEST(SignalBridge, SignalsLeftIgnoredStayIgnoredAfterTheBridge) {
    struct Case {
        const char* name;
        bool terminatedFirst;
    } cases[] = {{"hang-up after a terminate", true}, {"hang-up with no signal before", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviousHandlers previous({SIGTERM, SIGINT, SIGHUP});
        {
            ui::SignalBridge bridge({SIGTERM, SIGINT, SIGHUP}, {SIGTERM, SIGINT});
            ASSERT_TRUE(bridge.isActive());
            bridge.leaveIgnored({SIGHUP});
            if (c.terminatedFirst) {
                ASSERT_EQ(std::raise(SIGTERM), 0);
            }
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(std::raise(SIGHUP), 0);
        EXPECT_EQ(previousCalls, 0);
        // The others have their previous handlers again.
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_EQ(previousCalls, 1);
    }
}

TEST(SignalBridge, ASecondBridgeLeavesTheFirstOneInCharge) {
    PreviousHandlers previous({SIGUSR1});
    ui::SignalBridge first({SIGUSR1});
    std::vector<int> received;
    QObject::connect(&first, &ui::SignalBridge::received,
                     [&](int signal) { received.push_back(signal); });
    {
        ui::SignalBridge second({SIGUSR1}, {SIGUSR1});
        EXPECT_FALSE(second.isActive());
    }
    ASSERT_EQ(std::raise(SIGUSR1), 0);
    EXPECT_TRUE(qt_test::waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(previousCalls, 0);
}

} // namespace
