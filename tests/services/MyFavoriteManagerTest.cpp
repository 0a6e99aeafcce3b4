/*
 * Tests favourite-event storage and reminder scheduling through MyFavoriteManager and
 * MyNotificationManager on a test platform built over a temporary directory, with a fake clock in
 * Rome time and a recording notification center. The fixture installs an event lookup backed by
 * its events map, which counts each call, and a localizer that translates only the favourites
 * message key. The favourites list is read back through the KEY_FAVORITE_EVENTS setting as one
 * comma-separated string, so most cases seed that string directly and check it after each call.
 * Topic and all-topics flags are checked the same way through their own settings keys.
 */
#include "services/MyFavoriteManager.h"

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/Settings.h"
#include "services/MyNotificationManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::DateComponents;
using platform::TimePoint;
using testing_support::romeTime;

namespace {

// Members are built in declaration order, so dir must come before scoped, which is made from
// dir.path().
class FavoritesTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // The fake clock starts at 10:00 on 4 March 2024 in Rome; tests that depend on the hour move
    // it with now().
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), romeTime("2024-03-04 10:00:00"), "Europe/Rome")};
    std::map<std::string, MyEvent> events;
    // Counts calls to the event lookup, so a test can show that a duplicate or refused add never
    // asks for the event.
    int lookups = 0;

    void SetUp() override {
        MyNotificationManager::setEventLookup(
            [this](const std::string& id) -> std::optional<MyEvent> {
                ++lookups;
                auto it = events.find(id);
                if (it == events.end()) return std::nullopt;
                return it->second;
            });
        // Only the favourites message key gets Italian text; any other key comes back unchanged,
        // so a body equal to the Italian text proves the key was localized.
        MyNotificationManager::setLocalizer([](const std::string& key) {
            return key == "strlocNotification_FavoritesMessage"
                       ? "Il tuo corso inizia tra due giorni"
                       : key;
        });
    }
    // Both hooks are static and the lookup captures this, so leaving them set would let a later
    // test call into a destroyed fixture.
    void TearDown() override {
        MyNotificationManager::setEventLookup({});
        MyNotificationManager::setLocalizer({});
    }

    platform::Settings& settings() { return *platform::current().settings; }
    platform::UserNotificationCenter& center() { return *platform::current().userNotifications; }
    // startDay uses the course field's "yyyyMMdd" form, for example "20240310" for 10 March 2024.
    static MyEvent event(const std::string& title, const std::string& startDay) {
        MyEvent e;
        e.details.title = title;
        e.customFields.start_date = startDay;
        return e;
    }
    // Moves the shared fake clock, which reminder scheduling reads when it decides whether a
    // reminder is still due.
    void now(const std::string& t) { platform::current().fakeClock()->set(romeTime(t)); }
    std::optional<std::string> stored() { return settings().string("KEY_FAVORITE_EVENTS"); }
};

} // namespace

// Membership is by whole comma-separated element: with "5,12,123", "1" and "23" are only
// substrings, "5,12" spans two elements and "12 " keeps its space, so all of them are false.
TEST_F(FavoritesTest, MembershipIsOneWholeElement) {
    settings().setString("KEY_FAVORITE_EVENTS", "5,12,123");
    struct Case {
        std::string id;
        bool member;
    } cases[] = {{"12", true},  {"5", true}, {"123", true},   {"1", false},
                 {"23", false}, {"", false}, {"5,12", false}, {"12 ", false}};
    for (const auto& k : cases)
        EXPECT_EQ(MyFavoriteManager::isFavoriteEvent(k.id), k.member) << k.id;
    EXPECT_EQ(MyFavoriteManager::getAllFavoriteEvents(),
              (std::vector<std::string>{"5", "12", "123"}));
}

// Each removal takes out the element and exactly one comma wherever it sits. With "5,12,123",
// removing "12" gives "5,123" and leaves "123" alone. Removing an id that only appears inside
// another element leaves the string unchanged.
TEST_F(FavoritesTest, RemovingTakesOneElementWithOneComma) {
    struct Case {
        std::string before, remove, after;
    } cases[] = {
        {"5,12,123", "12", "5,123"},
        {"5,12,123", "123", "5,12"},
        {"5,12,123", "5", "12,123"},
        {"12,123", "12", "123"},
        {"7", "7", ""},
        {"5,12,123", "1", "5,12,123"},
        {"5,12,123", "23", "5,12,123"},
    };
    for (const auto& k : cases) {
        settings().setString("KEY_FAVORITE_EVENTS", k.before);
        MyFavoriteManager::removeFavoriteEvent(k.remove);
        EXPECT_EQ(stored(), k.after) << k.before << " - " << k.remove;
    }
    // The only element gone, the list is empty and the next id stands alone.
    settings().setString("KEY_FAVORITE_EVENTS", "7");
    MyFavoriteManager::removeFavoriteEvent("7");
    EXPECT_TRUE(MyFavoriteManager::getAllFavoriteEvents().empty());
    MyFavoriteManager::addFavoriteEvent("9");
    EXPECT_EQ(stored(), "9");
}

// An empty value and "null" in each of three casings all read as an empty list, and the next add
// replaces the value, giving "4" rather than "null,4".
TEST_F(FavoritesTest, AnEmptyOrNullValueIsTheEmptyList) {
    for (const char* v : {"", "null", "NULL", "Null"}) {
        settings().setString("KEY_FAVORITE_EVENTS", v);
        EXPECT_TRUE(MyFavoriteManager::getAllFavoriteEvents().empty()) << v;
        // The literal "null" is never reported as a favourite, even while it is the stored value.
        EXPECT_FALSE(MyFavoriteManager::isFavoriteEvent(v)) << v;
        MyFavoriteManager::addFavoriteEvent("4");
        EXPECT_EQ(stored(), "4") << v;
    }
}

// The second add of "12" stores nothing and never reaches the lookup, so lookups ends at 2. "123"
// has no entry in events, so its lookup returns nullopt and it gets no reminder, which leaves
// exactly one pending request.
TEST_F(FavoritesTest, AddingTwiceStoresOnceAndSchedulesOnce) {
    events["12"] = event("Corso BLS-D", "20240310");
    MyFavoriteManager::addFavoriteEvent("12");
    MyFavoriteManager::addFavoriteEvent("12");
    MyFavoriteManager::addFavoriteEvent("123");
    EXPECT_EQ(stored(), "12,123");
    EXPECT_EQ(lookups, 2); // "12" once, "123" once
    auto pending = center().pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    // The request id is "QvlEduLocal_" followed by the event id; removal finds the reminder to
    // cancel by this id.
    EXPECT_EQ(pending[0].identifier, "QvlEduLocal_12");
    EXPECT_EQ(pending[0].title, "Corso BLS-D");
    EXPECT_EQ(pending[0].body, "Il tuo corso inizia tra due giorni");
    EXPECT_EQ(pending[0].badge, 1);
    EXPECT_TRUE(pending[0].sound);
    EXPECT_FALSE(pending[0].trigger.repeats);
}

// Two favourites each have a pending reminder; one of them is also marked as delivered, so the
// test can show that removal clears both kinds for that event only.
TEST_F(FavoritesTest, RemovingCancelsPendingAndDeliveredRemindersOfThatEventOnly) {
    events["12"] = event("A", "20240310");
    events["123"] = event("B", "20240311");
    MyFavoriteManager::addFavoriteEvent("12");
    MyFavoriteManager::addFavoriteEvent("123");
    auto& recording = dynamic_cast<platform::RecordingUserNotificationCenter&>(center());
    recording.markDelivered("QvlEduLocal_12", romeTime("2024-03-08 00:00:00"));
    // An id that is not in the list cancels nothing: one pending request and one delivered
    // notification are still there.
    MyFavoriteManager::removeFavoriteEvent("1"); // not a favourite: nothing cancelled
    ASSERT_EQ(center().pendingRequests().size(), 1u);
    ASSERT_EQ(center().deliveredNotifications().size(), 1u);

    MyFavoriteManager::removeFavoriteEvent("12");
    EXPECT_TRUE(center().deliveredNotifications().empty());
    auto pending = center().pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].identifier, "QvlEduLocal_123");
    EXPECT_EQ(stored(), "123");
}

// An id containing a comma would break the stored format, so it is refused with a reason. The
// stored value stays "5", a log line names the id, and the lookup is never called. Removing "5,"
// is Unchanged and does not remove "5".
TEST_F(FavoritesTest, AnIdHoldingACommaIsRefusedWithALogLine) {
    using Status = IdList::Change::Status;
    settings().setString("KEY_FAVORITE_EVENTS", "5");
    testing_support::LogCapture logs;
    for (const std::string id : {"1,2", "90,02", ","}) {
        auto change = MyFavoriteManager::addFavoriteEvent(id);
        EXPECT_EQ(change.status, Status::Refused) << id;
        EXPECT_FALSE(change.reason.empty()) << id;
        EXPECT_FALSE(MyFavoriteManager::isFavoriteEvent(id)) << id;
    }
    EXPECT_EQ(stored(), "5");
    EXPECT_TRUE(logs.contains("refused the id \"1,2\""));
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(MyFavoriteManager::removeFavoriteEvent("5,").status, Status::Unchanged);
    EXPECT_EQ(stored(), "5");
}

// A favourites change the settings cannot write is not made: the list, the reminders and what a
// restart reads stay as they were, and the answer says why.
TEST_F(FavoritesTest, AChangeTheSettingsCannotWriteIsNotMade) {
    using Status = IdList::Change::Status;
    events["5"] = event("A", "20240310");
    events["12"] = event("B", "20240311");
    ASSERT_EQ(MyFavoriteManager::addFavoriteEvent("5").status, Status::Changed);
    // The disk hook reads this flag, so the same Settings instance can fail first and succeed
    // later.
    bool failing = true;
    const auto file = settings().file();
    platform::SettingsDisk disk;
    // While failing, the hook returns an error message; otherwise it returns whatever
    // writeFileAtomically returns for the real file.
    disk.write = [&failing](const std::filesystem::path& target,
                            std::string_view bytes) -> std::optional<std::string> {
        if (failing) return "cannot create " + target.string() + ".tmp: Read-only file system";
        return platform::writeFileAtomically(target, bytes);
    };
    // Replaces the platform settings with one over the same file that has the hook installed, so
    // it starts from the "5" written above.
    platform::current().settings = std::make_shared<platform::Settings>(file, disk);

    auto added = MyFavoriteManager::addFavoriteEvent("12");
    // The status is NotSaved, and the reason carries the disk's own message.
    EXPECT_EQ(added.status, Status::NotSaved);
    EXPECT_NE(added.reason.find("Read-only file system"), std::string::npos) << added.reason;
    // The in-memory list is not changed either, so reads agree with the file.
    EXPECT_FALSE(MyFavoriteManager::isFavoriteEvent("12"));
    auto removed = MyFavoriteManager::removeFavoriteEvent("5");
    EXPECT_EQ(removed.status, Status::NotSaved);
    EXPECT_TRUE(MyFavoriteManager::isFavoriteEvent("5"));
    EXPECT_EQ(MyFavoriteManager::getAllFavoriteEvents(), std::vector<std::string>{"5"});
    // No reminder was added for "12", and the failed removal kept the reminder for "5".
    auto pending = center().pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].identifier, "QvlEduLocal_5");
    // A new Settings over the same file reads what a restart would read, and that is still "5".
    EXPECT_EQ(platform::Settings(file).string("KEY_FAVORITE_EVENTS"), "5");

    failing = false;
    EXPECT_EQ(MyFavoriteManager::addFavoriteEvent("12").status, Status::Changed);
    // Once writes succeed, the retried add reaches the file.
    EXPECT_EQ(platform::Settings(file).string("KEY_FAVORITE_EVENTS"), "5,12");
}

// Reminders: due two days before the start day's midnight, only when that midnight is more than
// 181440 s away. Rome changes to summer time on 31 March 2024 and back on 27 October 2024.
TEST_F(FavoritesTest, ReminderThresholds) {
    // For "three days ahead at 10:00", midnight of 7 March is 62 hours (223200 s) away, which is
    // more than 181440 s. The reminder is therefore due 48 hours before that midnight, at 00:00 on
    // 5 March.
    struct Case {
        const char* name;
        std::string now;
        std::string start; // the course field, "yyyyMMdd"
        // nullopt means no pending request is expected.
        std::optional<DateComponents> due;
    } cases[] = {
        {"three days ahead at 10:00", "2024-03-04 10:00:00", "20240307",
         DateComponents{2024, 3, 5, 0, 0, 0}},
        {"three days ahead at 22:00 (180000 s)", "2024-03-04 22:00:00", "20240307", std::nullopt},
        {"starting tomorrow", "2024-03-04 01:00:00", "20240305", std::nullopt},
        {"exactly 181440 s", "2024-03-04 21:36:00", "20240307", std::nullopt},
        {"181441 s", "2024-03-04 21:35:59", "20240307", DateComponents{2024, 3, 5, 0, 0, 0}},
        // Spring forward: 48 hours before midnight of 1 April is 23:00 on 29 March.
        {"spring week", "2024-03-28 10:00:00", "20240401", DateComponents{2024, 3, 29, 23, 0, 0}},
        // 1 April 00:00 CEST minus 181440 s is 29 March 20:36 CET, across the lost hour.
        {"spring week, exactly 181440 s", "2024-03-29 20:36:00", "20240401", std::nullopt},
        {"spring week, 181441 s", "2024-03-29 20:35:59", "20240401",
         DateComponents{2024, 3, 29, 23, 0, 0}},
        // Fall back: 48 hours before midnight of 28 October is 01:00 on 26 October.
        {"autumn week", "2024-10-24 10:00:00", "20241028", DateComponents{2024, 10, 26, 1, 0, 0}},
        {"autumn week, exactly 181440 s", "2024-10-25 22:36:00", "20241028", std::nullopt},
        {"unreadable start", "2024-03-04 10:00:00", "20240230", std::nullopt},
        {"no start", "2024-03-04 10:00:00", "", std::nullopt},
    };
    for (const auto& k : cases) {
        now(k.now);
        auto& recording = dynamic_cast<platform::RecordingUserNotificationCenter&>(center());
        // Every case reuses the id "e", so the previous case's request is removed first and each
        // case sees only its own.
        recording.removePendingRequests({"QvlEduLocal_e"});
        events["e"] = event("Corso", k.start);
        // Schedules directly, not through the favourites list, so the stored list is never touched
        // here.
        MyNotificationManager::addInternalNotification("e");
        auto pending = center().pendingRequests();
        if (!k.due) {
            EXPECT_TRUE(pending.empty()) << k.name;
            continue;
        }
        ASSERT_EQ(pending.size(), 1u) << k.name;
        EXPECT_EQ(pending[0].trigger.components, *k.due) << k.name;
    }
    // An event that is not stored gives no reminder and no error.
    now("2024-03-04 10:00:00");
    // The lookup returns nullopt for "missing", and nothing is scheduled.
    MyNotificationManager::addInternalNotification("missing");
    EXPECT_TRUE(center().pendingRequests().empty());
}

// With no lookup installed, the add is still stored but no reminder can be built.
TEST_F(FavoritesTest, WithoutAnEventLookupNothingIsScheduled) {
    MyNotificationManager::setEventLookup({});
    MyFavoriteManager::addFavoriteEvent("12");
    EXPECT_EQ(stored(), "12");
    EXPECT_TRUE(center().pendingRequests().empty());
}

// The flag is absent at first and reads false. Each toggle writes "ENABLED" or "DISABLED".
TEST_F(FavoritesTest, AllTopicsFlagToggles) {
    EXPECT_FALSE(MyNotificationManager::isTopicALLEnabled());
    MyNotificationManager::addRemoveTopicALLEnabled();
    EXPECT_EQ(settings().string("ALL_TOPICS_ENABLED"), "ENABLED");
    EXPECT_TRUE(MyNotificationManager::isTopicALLEnabled());
    MyNotificationManager::addRemoveTopicALLEnabled();
    EXPECT_EQ(settings().string("ALL_TOPICS_ENABLED"), "DISABLED");
    EXPECT_FALSE(MyNotificationManager::isTopicALLEnabled());
}

// addRemoveTopic adds a topic that is absent and removes one that is present. Topics match by
// whole element, so "Cardiologia" is separate from "Cardiologia pediatrica" and "Cardio" is not
// enabled.
TEST_F(FavoritesTest, TopicsWhoseNamesContainOneAnother) {
    MyNotificationManager::addRemoveTopic("Cardiologia pediatrica");
    MyNotificationManager::addRemoveTopic("Cardiologia");
    EXPECT_EQ(settings().string("KEY_NOTIFICATION_TOPICS"), "Cardiologia pediatrica,Cardiologia");
    EXPECT_TRUE(MyNotificationManager::isTopicEnabled("Cardiologia"));
    EXPECT_FALSE(MyNotificationManager::isTopicEnabled("Cardio"));
    MyNotificationManager::addRemoveTopic("Cardiologia");
    EXPECT_EQ(MyNotificationManager::getAllTopicsEnabled(),
              std::vector<std::string>{"Cardiologia pediatrica"});
    MyNotificationManager::removeTopic("Cardiologia pediatrica");
    // Removing the last topic leaves "" stored, not an absent key.
    EXPECT_EQ(settings().string("KEY_NOTIFICATION_TOPICS"), "");
    EXPECT_TRUE(MyNotificationManager::getAllTopicsEnabled().empty());
}
