/*
 * Checks UserNotificationCenter::nextFireDate, which gives the next time a one-off or daily
 * trigger fires, with wall times read in a LocalCalendar's zone. It also checks
 * PersistentUserNotificationCenter, which keeps pending requests and delivered notifications in a
 * JSON file and moves due requests to delivered when deliverDue is called against its clock. A
 * FakeClock drives the time. Reopening the centre on the same file stands for a restart, and
 * unreadable files or entries are set aside or skipped.
 */
#include "platform/UserNotificationCenter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::LocalCalendar;
using platform::NotificationRequest;
using platform::NotificationTrigger;
using platform::PersistentUserNotificationCenter;
using platform::UserNotificationCenter;
using testing_support::LogCapture;
using testing_support::romeTime;
using testing_support::TempDir;

namespace {
// The title, body and other fields are the same for every request, so requests differ only by
// identifier and trigger.
NotificationRequest request(std::string id, NotificationTrigger trigger) {
    return {std::move(id), "Promemoria", "Il corso inizia tra due giorni", 1, true, trigger};
}
// A one-off trigger: not repeating, with every date and time component given.
NotificationTrigger once(int y, int mo, int d, int h, int mi, int s) {
    return {false, {y, mo, d, h, mi, s}};
}
// A daily trigger: repeating, with zero date components and only the wall time used.
NotificationTrigger daily(int h, int mi, int s) {
    return {true, {0, 0, 0, h, mi, s}};
}
} // namespace

TEST(UserNotificationTrigger, NextFireDateInTheLocalZone) {
    LocalCalendar rome("Europe/Rome", "it_IT");
    const auto from = romeTime("2024-06-15 12:00:00");
    // A one-off trigger at exactly `from` fires at `from`, while one a second earlier is past and
    // gives nullopt.
    EXPECT_EQ(UserNotificationCenter::nextFireDate(once(2024, 6, 15, 12, 0, 0), from, rome), from);
    EXPECT_EQ(UserNotificationCenter::nextFireDate(once(2024, 6, 15, 11, 59, 59), from, rome),
              std::nullopt);
    // The second under way still counts as now.
    EXPECT_EQ(UserNotificationCenter::nextFireDate(once(2024, 6, 15, 12, 0, 0), from + 999ms, rome),
              from);
    // A daily time equal to now fires today. 11:00 has already passed at 12:00, so the next firing
    // is tomorrow at 11:00.
    EXPECT_EQ(UserNotificationCenter::nextFireDate(daily(12, 0, 0), from, rome), from);
    EXPECT_EQ(UserNotificationCenter::nextFireDate(daily(11, 0, 0), from, rome),
              romeTime("2024-06-16 11:00:00"));
    // Across daylight-saving changes the wall time holds; a skipped time fires just after the gap.
    EXPECT_EQ(
        UserNotificationCenter::nextFireDate(daily(9, 0, 0), romeTime("2024-03-30 10:00:00"), rome),
        romeTime("2024-03-31 09:00:00"));
    // On 2024-03-31 Rome's clocks jump from 02:00 to 03:00, so 02:30 does not exist and the
    // trigger fires at 03:00. On 2024-10-27 the hour repeats, and 09:00 keeps its wall time.
    EXPECT_EQ(UserNotificationCenter::nextFireDate(daily(2, 30, 0), romeTime("2024-03-30 10:00:00"),
                                                   rome),
              romeTime("2024-03-31 03:00:00"));
    EXPECT_EQ(
        UserNotificationCenter::nextFireDate(daily(9, 0, 0), romeTime("2024-10-26 10:00:00"), rome),
        romeTime("2024-10-27 09:00:00"));
}

NotificationRequest withInfo(NotificationRequest r) {
    r.userInfo = {{"eventId", "3"}, {"n", 1}};
    return r;
}

// The clock starts at 2024-06-15 12:00 Rome time. Each open() builds a new centre on the same
// file, clock and calendar.
class PersistentCentre : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<platform::FakeClock> clock =
        std::make_shared<platform::FakeClock>(romeTime("2024-06-15 12:00:00"));
    std::shared_ptr<LocalCalendar> calendar =
        std::make_shared<LocalCalendar>("Europe/Rome", "it_IT");
    std::filesystem::path file = dir / "notifications.json";
    std::unique_ptr<PersistentUserNotificationCenter> open() {
        return std::make_unique<PersistentUserNotificationCenter>(file, clock, calendar);
    }
};

TEST_F(PersistentCentre, PendingAndDeliveredSurviveAReopen) {
    {
        auto centre = open();
        // add returns something empty on success and something truthy on refusal. Here a one-off
        // time in the past and an empty identifier are refused.
        EXPECT_FALSE(centre->add(request("QvlEduLocal_1", once(2024, 6, 15, 13, 0, 0))));
        EXPECT_FALSE(centre->add(request("QvlEduLocal_2", daily(8, 0, 0))));
        EXPECT_FALSE(centre->add(request("QvlEduLocal_3", once(2024, 6, 20, 8, 0, 0))));
        // The same identifier replaces the pending request.
        EXPECT_FALSE(centre->add(withInfo(request("QvlEduLocal_3", once(2024, 6, 21, 8, 0, 0)))));
        EXPECT_TRUE(centre->add(request("past", once(2024, 6, 15, 11, 0, 0))));
        EXPECT_TRUE(centre->add(request("", daily(8, 0, 0))));
        // At 06-16 09:00, QvlEduLocal_1 (06-15 13:00) and the daily QvlEduLocal_2 (06-16 08:00)
        // are due. QvlEduLocal_3, moved to the 21st, is not.
        clock->set(romeTime("2024-06-16 09:00:00"));
        EXPECT_EQ(centre->deliverDue().size(), 2u);
    }
    auto centre = open();
    auto pending = centre->pendingRequests();
    // Sorted by identifier so the checks do not depend on the order pending requests come back in.
    std::sort(pending.begin(), pending.end(),
              [](const auto& a, const auto& b) { return a.identifier < b.identifier; });
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], request("QvlEduLocal_2", daily(8, 0, 0)));
    EXPECT_EQ(pending[1], withInfo(request("QvlEduLocal_3", once(2024, 6, 21, 8, 0, 0))))
        << "the user info comes back with the request";
    // The daily request stays pending after it is delivered. Its next firing, 06-17 08:00, is the
    // earliest one left.
    EXPECT_EQ(centre->nextFireDate(), romeTime("2024-06-17 08:00:00"));
    auto delivered = centre->deliveredNotifications();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].request.identifier, "QvlEduLocal_1");
    EXPECT_EQ(delivered[0].date, romeTime("2024-06-15 13:00:00"));
    EXPECT_EQ(delivered[1].date, romeTime("2024-06-16 08:00:00"));

    // Both removals must reach the file, as the third open shows.
    centre->removePendingRequests({"QvlEduLocal_2", "QvlEduLocal_3"});
    centre->removeDeliveredNotifications({"QvlEduLocal_1"});
    auto again = open();
    EXPECT_TRUE(again->pendingRequests().empty());
    ASSERT_EQ(again->deliveredNotifications().size(), 1u);
    EXPECT_EQ(again->deliveredNotifications()[0].request.identifier, "QvlEduLocal_2");
}

// The daily trigger first fires on 06-16 08:00. At 06-20 07:00 four firings were missed, yet only
// one delivery is made. The next firing is 08:00 the same day, and a second call finds nothing
// due.
TEST_F(PersistentCentre, MissedDaysOfADailyTriggerDeliverOnce) {
    auto centre = open();
    ASSERT_FALSE(centre->add(request("d", daily(8, 0, 0))));
    clock->set(romeTime("2024-06-20 07:00:00")); // the app was not running for days
    auto due = centre->deliverDue();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(centre->deliveredNotifications().size(), 1u);
    EXPECT_EQ(centre->nextFireDate(), romeTime("2024-06-20 08:00:00"));
    EXPECT_TRUE(centre->deliverDue().empty());
}

// The first add after the damaged file writes a new notifications.json, and no second corrupt copy
// is made.
TEST_F(PersistentCentre, UnreadableFileIsKeptAside) {
    ASSERT_FALSE(platform::writeFileAtomically(file, "{\"pending\": [tronc"));
    LogCapture log;
    auto centre = open();
    EXPECT_TRUE(centre->pendingRequests().empty());
    EXPECT_TRUE(log.contains("kept as"));
    ASSERT_FALSE(centre->add(request("x", daily(8, 0, 0))));
    int corrupt = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("notifications.json.corrupt-", 0) == 0) ++corrupt;
    EXPECT_EQ(corrupt, 1);
}

// Only "ok" has a string identifier, six components and a fire time. The other entries lack fire,
// use a number as identifier, have two components, or are not objects. "delivered" is an object,
// not a list, so nothing is read from it.
TEST_F(PersistentCentre, MalformedEntriesAreSkipped) {
    ASSERT_FALSE(platform::writeFileAtomically(file, R"({"pending":[
        {"identifier":"ok","repeats":true,"components":[0,0,0,8,0,0],"fire":1718604000000},
        {"identifier":"no fire","components":[0,0,0,8,0,0]},
        {"identifier":7,"components":[0,0,0,8,0,0],"fire":1},
        {"identifier":"short","components":[1,2],"fire":1},
        "text"], "delivered": {"a": 1}})"));
    auto centre = open();
    ASSERT_EQ(centre->pendingRequests().size(), 1u);
    EXPECT_EQ(centre->pendingRequests()[0].identifier, "ok");
    EXPECT_TRUE(centre->deliveredNotifications().empty());
}
