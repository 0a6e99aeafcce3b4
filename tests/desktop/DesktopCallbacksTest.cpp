// The app on a session bus: its badge and its notifications reach the desktop, and what the user
// does with a notification comes back to the application delegate.
#include "DesktopBus.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "screens/AppLaunch.h"
#include "services/MyFavoriteManager.h"
#include "support/TestSupport.h"
#include "ui/NotificationPresenter.h"
#include "ui/UiTestSupport.h"
#include "ui/Window.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using desktop_test::DesktopBus;
using desktop_test::processUntil;

// Each test gets a fresh DesktopBus as a member, so its reason is known by SetUp. When the bus is
// unusable, the test is skipped before anything else is set up.
class DesktopCallbacksTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        if (!bus.unavailableReason().isEmpty())
            GTEST_SKIP() << bus.unavailableReason().toStdString();
        // The tests expect this name back in the badge's app URI and in the notification's
        // desktop-entry hint.
        QGuiApplication::setDesktopFileName("it.ecmcatalogue.Catalogue");
        platform::current().settings->setValue("KEY_LAUNCH_DELAY_MS", 0);
        center = std::make_shared<platform::PersistentUserNotificationCenter>(
            dir_.path() / "notifications.json", platform::current().clock,
            platform::current().calendar);
        // center is installed as the platform's, and PresenterOnBus builds its presenter on the
        // same object.
        platform::current().userNotifications = center;
    }
    // The name is cleared so that it does not carry over into the next test.
    void TearDown() override { QGuiApplication::setDesktopFileName(QString()); }

    void launch() {
        app.start();
        loop().runPending();
        ASSERT_TRUE(app.isLaunched());
        settle();
        // The shown window becomes active on its own; let that happen first.
        processUntil([&] { return app.window()->isActiveWindow(); });
        // The user is in another program when reminders come due.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    }
    // A reminder as the favourites schedule it, due in a minute.
    void scheduleReminder(const std::string& id,
                          platform::Json userInfo = platform::Json::object()) {
        platform::NotificationRequest r;
        r.identifier = id;
        r.title = "Corso di ecografia";
        r.body = "Il corso inizia tra due giorni";
        r.badge = 1;
        r.sound = true;
        r.userInfo = std::move(userInfo);
        // The reminder falls due 60 s from now, the same 60 s that deliver and the tests advance
        // the loop by.
        r.trigger.components =
            platform::current().calendar->components(platform::current().clock->now() + 60s);
        ASSERT_FALSE(center->add(r).has_value());
    }
    // Brings the reminder due and waits until the desktop shows it.
    DesktopBus::Shown deliver() {
        loop().advance(60s);
        EXPECT_TRUE(processUntil([&] { return !bus.shown.empty(); }));
        // On a timeout the EXPECT above has already failed, and an empty Shown is returned instead
        // of reading back() of an empty list.
        return bus.shown.empty() ? DesktopBus::Shown{} : bus.shown.back();
    }

    // Declared before app, so the app is destroyed first and the bus is still there while the app
    // shuts down.
    DesktopBus bus;
    std::shared_ptr<platform::PersistentUserNotificationCenter> center;
    AppLaunch app;
};

TEST_F(DesktopCallbacksTest, AReminderSetsTheLauncherBadgeAndBecomingActiveClearsIt) {
    launch();
    scheduleReminder("QvlEduLocal_42");
    const auto shown = deliver();
    EXPECT_EQ(shown.summary, "Corso di ecografia");
    EXPECT_EQ(shown.body, "Il corso inizia tra due giorni");

    // The last badge update is watched until it shows the count of 1 set in scheduleReminder.
    ASSERT_TRUE(processUntil([&] { return !bus.badges.empty() && bus.badges.back().count == 1; }));
    EXPECT_EQ(bus.badges.back().appUri, "application://it.ecmcatalogue.Catalogue.desktop");
    EXPECT_TRUE(bus.badges.back().countVisible);

    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    // Activation is over once the last update moves off 1, and that update must then be a hidden
    // count of 0.
    ASSERT_TRUE(processUntil([&] { return bus.badges.back().count != 1; }));
    EXPECT_EQ(bus.badges.back().appUri, "application://it.ecmcatalogue.Catalogue.desktop");
    EXPECT_EQ(bus.badges.back().count, 0);
    EXPECT_FALSE(bus.badges.back().countVisible);
}

TEST_F(DesktopCallbacksTest, AReminderDueInTheForegroundIsNeitherShownNorBadged) {
    launch();
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    // Waiting for the reset and a round trip first means before counts every badge update that
    // activation causes.
    ASSERT_TRUE(processUntil([&] { return !bus.badges.empty(); })) << "the reset on activation";
    ASSERT_TRUE(bus.roundTrip());
    const auto before = bus.badges.size();
    testing_support::LogCapture log;
    scheduleReminder("QvlEduLocal_7", {{"gcm.message_id", "m-7"}});
    loop().advance(60s);
    // After the advance, a round trip means an empty shown list and an unchanged badge count show
    // that nothing was sent, not that it is still on its way.
    ASSERT_TRUE(bus.roundTrip());
    EXPECT_TRUE(bus.shown.empty());
    EXPECT_TRUE(log.contains("Message ID: m-7")) << "the delegate saw the reminder's user info";
    EXPECT_EQ(bus.badges.size(), before);
}

} // namespace

namespace {

TEST_F(DesktopCallbacksTest, ClickingAReminderRaisesTheWindowAndReachesTheDelegate) {
    launch();
    // The user works in another window while the reminder comes due.
    QWidget elsewhere;
    // Another window takes the focus, so the click's raising of the app's window can be seen.
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(processUntil([&] { return elsewhere.isActiveWindow(); }));
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    scheduleReminder("QvlEduLocal_42", {{"gcm.message_id", "m-42"}, {"eventId", "42"}});
    const auto shown = deliver();
    EXPECT_EQ(shown.actions, (QStringList{"default", "Apri"}));
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "it.ecmcatalogue.Catalogue");
    ASSERT_TRUE(
        processUntil([&] { return app.notificationPresenter()->openNotifications() == 1; }));
    EXPECT_FALSE(app.window()->isActiveWindow());

    testing_support::LogCapture log;
    bus.invokeAction(shown.id, "default");
    ASSERT_TRUE(processUntil([&] { return app.window()->isActiveWindow(); }));
    EXPECT_TRUE(processUntil([&] { return log.contains("Message ID: m-42"); }));
    // The user info is logged as JSON sorted by key, not in the order it was given.
    EXPECT_TRUE(log.contains(R"({"eventId":"42","gcm.message_id":"m-42"})"));
    // The server's close after the click is not a second answer.
    bus.closeNotification(shown.id, 2);
    ASSERT_TRUE(bus.roundTrip());
    int answers = 0;
    // Lines are counted because contains alone cannot tell one answer from two.
    for (const auto& line : log.lines())
        answers += line.find("Message ID: m-42") != std::string::npos;
    EXPECT_EQ(answers, 1);
}

class PresenterOnBus : public DesktopCallbacksTest {
protected:
    void SetUp() override {
        DesktopCallbacksTest::SetUp();
        // GTEST_SKIP in the base SetUp only leaves that function, so the skip is checked again
        // here.
        if (IsSkipped()) return;
        // These tests launch no app: the presenter is built directly on center, and its responses
        // are collected in order.
        presenter = std::make_unique<ui::NotificationPresenter>(center);
        presenter->setResponseHandler(
            [this](const ui::NotificationPresenter::Response& r) { responses.push_back(r); });
    }
    // Shows one reminder with its user info and returns the server's id for it.
    uint show(const std::string& id) {
        scheduleReminder(id, {{"eventId", id}});
        loop().advance(60s);
        // deliverDue is called by hand and must hand over exactly the one reminder just due.
        EXPECT_EQ(presenter->deliverDue(), 1);
        const auto before = presenter->openNotifications();
        EXPECT_TRUE(processUntil([&] { return presenter->openNotifications() > before; }));
        // The server's latest id is this reminder's, since each show waits for its own. The result
        // is 0 if nothing was shown.
        return bus.shown.empty() ? 0 : bus.shown.back().id;
    }
    std::unique_ptr<ui::NotificationPresenter> presenter;
    std::vector<ui::NotificationPresenter::Response> responses;
};

TEST_F(PresenterOnBus, EachShownNotificationIsAnsweredOnceWithItsIdentifierAndUserInfo) {
    const uint clicked = show("QvlEduLocal_1");
    const uint dismissed = show("QvlEduLocal_2");
    const uint expired = show("QvlEduLocal_3");
    const uint other = show("QvlEduLocal_4");

    // There is a click then a close on the same notification, a close with reason 2, one with
    // reason 1, an action other than default, and an id the app never showed.
    bus.invokeAction(clicked, "default");
    bus.closeNotification(clicked, 2);
    bus.closeNotification(dismissed, 2);
    bus.closeNotification(expired, 1);
    bus.invokeAction(other, "snooze");
    bus.invokeAction(9999, "default"); // not the app's
    // The open count reaches 0 only when all four are closed, the snoozed one included. The round
    // trip then lets any late response arrive before the responses are counted.
    ASSERT_TRUE(processUntil([&] { return presenter->openNotifications() == 0; }));
    ASSERT_TRUE(bus.roundTrip());

    // There are three answers: the click counts once despite the close that follows, the reason-2
    // close becomes dismiss, the reason-1 close and the unknown id give none, and snooze comes
    // through as it is.
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_EQ(responses[0].identifier, "QvlEduLocal_1");
    EXPECT_EQ(responses[0].actionIdentifier, "default");
    EXPECT_EQ(responses[0].userInfo, (platform::Json{{"eventId", "QvlEduLocal_1"}}));
    EXPECT_EQ(responses[1].identifier, "QvlEduLocal_2");
    EXPECT_EQ(responses[1].actionIdentifier, "dismiss");
    EXPECT_EQ(responses[1].userInfo, (platform::Json{{"eventId", "QvlEduLocal_2"}}));
    EXPECT_EQ(responses[2].identifier, "QvlEduLocal_4");
    EXPECT_EQ(responses[2].actionIdentifier, "snooze");
}

TEST_F(PresenterOnBus, GivingUpAFavouriteClosesItsShownReminder) {
    const uint kept = show("QvlEduLocal_8");
    const uint givenUp = show("QvlEduLocal_9");
    // Both events are favourites before one of them is given up.
    platform::current().settings->setString("KEY_FAVORITE_EVENTS", "8,9");
    MyFavoriteManager::removeFavoriteEvent("9");
    ASSERT_TRUE(processUntil([&] { return !bus.closedByApp.empty(); }));
    // Only the given-up reminder's id comes back through CloseNotification.
    EXPECT_EQ(bus.closedByApp, std::vector<uint>{givenUp});
    EXPECT_EQ(presenter->openNotifications(), 1u);
    // The one still shown answers as before.
    bus.invokeAction(kept, "default");
    ASSERT_TRUE(processUntil([&] { return !responses.empty(); }));
    EXPECT_EQ(responses[0].identifier, "QvlEduLocal_8");
}

} // namespace
