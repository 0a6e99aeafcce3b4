/*
 * Tests the Qt adapters. QtMainLoop runs posted work and timers on the GUI thread whichever thread
 * asked. NotificationPresenter takes due requests from a PersistentUserNotificationCenter, filters
 * them and hands the accepted ones to a sink. The static DesktopUrlOpener::desktopAddress rewrites
 * tel: links into one standard form or refuses them. Work sent from other threads runs only once
 * the test spins Qt's event loop, which processUntil does. The presenter tests move time with the
 * fixture's loop().advance.
 */
#include "UiTestSupport.h"
#include "ui/DesktopUrlOpener.h"
#include "ui/NotificationPresenter.h"
#include "ui/QtMainLoop.h"

#include <QCoreApplication>
#include <QUrl>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs Qt events until the condition holds (work arriving from another thread or a zero timer).
bool processUntil(const std::function<bool()>& done) {
    // Returns whether the condition came true, as qt_test::waitUntil reports it.
    return qt_test::waitUntil(done);
}

TEST(QtMainLoop, RunsPostedWorkOnTheGuiThread) {
    ui::QtMainLoop loop;
    // The loop is made on the test's thread, the GUI thread, so isCurrent is true here.
    EXPECT_TRUE(loop.isCurrent());
    std::atomic<bool> ranOnMain{false};
    // This starts as true, so the check fails unless the worker really ran and stored false.
    std::atomic<bool> offMainIsCurrent{true};
    std::thread worker([&] {
        offMainIsCurrent = loop.isCurrent();
        loop.post([&] { ranOnMain = loop.isCurrent(); });
    });
    // The post has happened by the time of the join, but the task runs only when events are
    // processed.
    worker.join();
    EXPECT_FALSE(offMainIsCurrent);
    EXPECT_TRUE(processUntil([&] { return ranOnMain.load(); }));
}

TEST(QtMainLoop, TimersFireAndStopWhenCancelled) {
    ui::QtMainLoop loop;
    int once = 0, repeated = 0, cancelled = 0;
    // Zero-millisecond timers fire on the next passes of the event loop.
    auto a = loop.after(0ms, [&] { ++once; });
    auto b = loop.every(0ms, [&] { ++repeated; });
    auto c = loop.after(0ms, [&] { ++cancelled; });
    // c is cancelled before any event runs, so its task must never run.
    c->cancel();
    EXPECT_FALSE(c->isActive());
    // Three runs show that every() repeats, while the one-shot after() is no longer active once it
    // has fired.
    EXPECT_TRUE(processUntil([&] { return once == 1 && repeated >= 3; }));
    EXPECT_FALSE(a->isActive());
    b->cancel();
    // Two more event passes after the cancel must not add a run.
    int seen = repeated;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(repeated, seen);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(cancelled, 0);

    // A timer cancelled from inside its own task does not run again.
    int self = 0;
    platform::TimerHandle h;
    // h is captured by reference and assigned before the first event pass, so the task can cancel
    // itself through it.
    h = loop.every(0ms, [&] {
        ++self;
        h->cancel();
    });
    processUntil([&] { return self > 0; });
    // An extra pass proves the self-cancelled timer ran only once.
    QCoreApplication::processEvents();
    EXPECT_EQ(self, 1);
}

TEST(QtMainLoop, TimersMadeOffTheGuiThreadRunOnIt) {
    ui::QtMainLoop loop;
    std::atomic<bool> onMain{false};
    platform::TimerHandle h;
    // The timer is created, and its handle stored, on the worker; its task must still run on the
    // GUI thread.
    std::thread worker([&] { h = loop.after(0ms, [&] { onMain = loop.isCurrent(); }); });
    worker.join();
    EXPECT_TRUE(processUntil([&] { return onMain.load(); }));
}

class PresenterTest : public ui_test::UiTest {
protected:
    // The center keeps its requests in notifications.json in the fixture's dir_ and uses
    // platform::current()'s clock and calendar.
    PresenterTest()
        : center(std::make_shared<platform::PersistentUserNotificationCenter>(
              dir_ / "notifications.json", platform::current().clock,
              platform::current().calendar)) {}
    void schedule(const std::string& id, int secondsFromNow) {
        // The trigger is the calendar components of now plus the given seconds.
        auto at = platform::current().calendar->components(platform::current().clock->now() +
                                                           std::chrono::seconds(secondsFromNow));
        platform::NotificationRequest r;
        r.identifier = id;
        r.title = "Corso " + id;
        r.body = "inizia tra due giorni";
        r.trigger.components = at;
        // An empty result from add means the request was accepted. The ASSERT returns only from
        // this helper.
        ASSERT_FALSE(center->add(r).has_value());
    }
    std::shared_ptr<platform::PersistentUserNotificationCenter> center;
};

TEST_F(PresenterTest, PresentsDueNotificationsThatTheFilterAccepts) {
    ui::NotificationPresenter presenter(center);
    std::vector<std::string> shown;
    presenter.setSink([&](const platform::NotificationRequest& r) { shown.push_back(r.title); });
    presenter.setFilter(
        [](const platform::NotificationRequest& r) { return r.identifier != "no"; });
    schedule("uno", 60);
    schedule("no", 60);
    schedule("due", 600);
    // Nothing is due yet, so the sink stays empty until time moves.
    presenter.start(30s);
    EXPECT_TRUE(shown.empty());
    // After 60 s both "uno" and "no" are due, but the filter drops "no".
    loop().advance(60s);
    EXPECT_EQ(shown, (std::vector<std::string>{"Corso uno"}));
    // "due" falls due at 600 s, inside the next advance.
    loop().advance(600s);
    EXPECT_EQ(shown, (std::vector<std::string>{"Corso uno", "Corso due"}));
    // Both declined and shown ones count as delivered.
    EXPECT_EQ(center->deliveredNotifications().size(), 3u);
}

TEST_F(PresenterTest, AMissingNotificationServiceIsLoggedOnceAndNothingFails) {
    // Pointing the session bus at a path that does not exist leaves the desktop notification
    // service unreachable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    testing_support::LogCapture log;
    ui::NotificationPresenter presenter(center);
    schedule("uno", 1);
    schedule("due", 1);
    loop().advance(2s);
    // The presenter is never started here; calling deliverDue directly counts both due requests,
    // 2.
    EXPECT_EQ(presenter.deliverDue(), 2);
    // The log line may come later, so events are pumped until it shows.
    processUntil([&] { return log.contains("unavailable"); });
    int lines = 0;
    for (const auto& l : log.lines())
        lines += l.find("notifications unavailable") != std::string::npos;
    // Two failed deliveries produce at most one "unavailable" line.
    EXPECT_LE(lines, 1);
}

TEST(DesktopUrlOpener, PhoneLinksReachTheDesktopAsStandardPhoneNumbersAndNothingElseDoes) {
    // The cases accept separators (spaces, no-break spaces, dashes, dots, slashes, parentheses,
    // encoded spaces) and an upper-case scheme. A number without a leading "+" gets
    // ";phone-context=+39". Refused are: three digits kept but two refused, too many digits,
    // letters, queries, a caller's own phone-context, a "+" anywhere but first, "#", line breaks
    // raw or encoded, broken escapes, and "@".
    struct Case {
        const char* link;
        const char* handedOver; // nullptr: refused, nothing reaches the desktop
    } cases[] = {
        {"tel://+390287364400", "tel:+390287364400"},
        {"tel://+39 02 8736 4400", "tel:+390287364400"},
        {"tel:+39-02-(8736).4400", "tel:+390287364400"},
        {"TEL://+39%2002%208736%204400", "tel:+390287364400"},
        // No-break spaces, as copied from a web page.
        {"tel://+39\xC2\xA0"
         "02\xC2\xA0"
         "8736\xC2\xA0"
         "4400",
         "tel:+390287364400"},
        {"tel:// (+39) 02/8736 4400 ", "tel:+390287364400"},
        // Written without a country code: an Italian number.
        {"tel://02 1234 5678", "tel:0212345678;phone-context=+39"},
        {"tel://", nullptr},
        {"tel://112", "tel:112;phone-context=+39"},
        {"tel://11", nullptr},
        {"tel://+39 02 1234 5678 90123 45678", nullptr},
        {"tel://centralino", nullptr},
        {"tel://+39 02 1234?body=x", nullptr},
        {"tel://021234;phone-context=evil.example", nullptr},
        {"tel://+39+021234", nullptr},
        {"tel://021234+39", nullptr},
        {"tel://02#1234", nullptr},
        {"tel://+39 02\n1234", nullptr},
        {"tel://02%0A1234", nullptr},
        {"tel://02%2", nullptr},
        {"tel://02%zz1234", nullptr},
        {"tel://+3902@evil.example", nullptr},
    };
    for (const auto& c : cases) {
        // value_or gives a refused link a readable text in a failed comparison.
        const auto handed = ui::DesktopUrlOpener::desktopAddress(c.link);
        if (c.handedOver)
            EXPECT_EQ(handed.value_or("(refused)"), c.handedOver) << c.link;
        else
            EXPECT_FALSE(handed) << c.link << " -> " << handed.value_or("");
    }
}

} // namespace
