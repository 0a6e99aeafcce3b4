/*
 * Checks that the last-update stamps for events and news only move forward. With nothing stored,
 * the incoming text is stored as it is, even when it is empty or unreadable. An empty, null or
 * unreadable stored stamp is replaced by any readable one. A readable stored stamp gives way only
 * to a readable, strictly later one. Each test gets its own temporary folder and a fake clock on
 * Rome time; it seeds or clears the keys directly in the settings, saves through the manager and
 * reads back through the getters or the raw settings.
 */
#include "sync/MyUpdateManager.h"

#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using testing_support::TempDir;

// The scoped platform lives as long as the fixture, so settings() reaches the settings file in
// this test's own folder; the manager comes from instance(), while its stamps live in those
// settings.
class UpdateStampTest : public ::testing::Test {
protected:
    TempDir dir;
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), testing_support::romeTime("2024-05-10 12:00:00"))};
    MyUpdateManager& updates = MyUpdateManager::instance();
    platform::Settings& settings() { return *platform::current().settings; }
};

TEST_F(UpdateStampTest, MovesOnlyForward) {
    struct Case {
        const char* stored; // nullptr: nothing stored
        const char* incoming;
        const char* expected; // nullptr: nothing stored afterwards
    };
    // Each row seeds a stamp, saves one incoming stamp and names the result. For example, 15:30
    // stays when 09:00 arrives because 09:00 is earlier. Month 13, 30 February and an unpadded
    // month are not readable dates, so they change nothing.
    const Case cases[] = {
        {nullptr, "2024-05-10 15:30:00", "2024-05-10 15:30:00"},
        {nullptr, "", ""},                                      // stored unchanged, even empty
        {"", "2024-05-10 09:00:00", "2024-05-10 09:00:00"},     // an empty stamp is replaced
        {"NULL", "2024-05-10 09:00:00", "2024-05-10 09:00:00"}, // so is "null" in any case
        {"2024-05-10 15:30:00", "2024-05-10 09:00:00", "2024-05-10 15:30:00"},
        {"2024-05-10 15:30:00", "2024-05-10 16:00:00", "2024-05-10 16:00:00"},
        {"2024-05-10 15:30:00", "2024-05-10 15:30:00", "2024-05-10 15:30:00"},
        {"2024-05-10 15:30:00", "2024-05-11 00:00:00", "2024-05-11 00:00:00"},
        {"2024-05-10 15:30:00", "garbage", "2024-05-10 15:30:00"}, // unreadable new: nothing
        {"2024-05-10 15:30:00", "2024-13-01 00:00:00", "2024-05-10 15:30:00"},
        {"2024-05-10 15:30:00", "2024-02-30 00:00:00", "2024-05-10 15:30:00"},
        {"2024-05-10 15:30:00", "2024-5-10 16:00:00", "2024-05-10 15:30:00"},
        // Unreadable stored stamp: replaced by a readable one.
        {"10/05/2024", "2023-01-01 00:00:00", "2023-01-01 00:00:00"},
        {"10/05/2024", "nonsense", "10/05/2024"},
        // Daylight-saving gap in Rome (02:30 does not exist on that day) and the repeated hour.
        {"2024-03-31 01:59:59", "2024-03-31 02:30:00", "2024-03-31 02:30:00"},
        {"2024-03-31 02:30:00", "2024-03-31 02:15:00", "2024-03-31 02:30:00"},
        {"2024-10-27 02:30:00", "2024-10-27 02:45:00", "2024-10-27 02:45:00"},
        // Leap day.
        {"2024-02-28 23:00:00", "2024-02-29 00:00:00", "2024-02-29 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "<none>") + " <- " + c.incoming);
        // Clearing the key first keeps one row's result from becoming the next row's stored stamp.
        settings().remove(MyUpdateManager::kKeyLastUpdateNews);
        if (c.stored) settings().setString(MyUpdateManager::kKeyLastUpdateNews, c.stored);
        updates.saveLastUpdate_News(c.incoming);
        auto stored = updates.getLastUpdate_News();
        if (c.expected) {
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(*stored, c.expected);
        } else {
            EXPECT_FALSE(stored.has_value());
        }
    }
}

// Saving a list in one call must leave the same stamp, or the same absence, as saving its items
// one by one; an empty list leaves the seeded value.
TEST_F(UpdateStampTest, ABatchOfStampsEndsWhereSavingEachInTurnEnds) {
    const char* none = nullptr;
    struct Case {
        const char* stored;
        std::vector<std::string> stamps;
    };
    const Case cases[] = {
        {none, {"2024-05-10 09:00:00", "2024-05-10 08:00:00", "2024-05-10 10:00:00"}},
        {none, {"", "2024-05-10 08:00:00"}}, // an empty first stamp is replaced by the next
        {none, {"garbage", "nonsense"}},     // an unreadable first stamp is kept
        {"2024-05-10 15:30:00", {"2024-05-10 09:00:00", "garbage", "2024-05-10 15:00:00"}},
        {"2024-05-10 15:30:00", {"2024-05-11 00:00:00", "2024-05-10 16:00:00"}},
        {"10/05/2024", {"nonsense", "2023-01-01 00:00:00", "2022-01-01 00:00:00"}},
        {"NULL", {"2024-05-10 09:00:00"}},
        {"2024-05-10 15:30:00", {}},
    };
    const std::string key = MyUpdateManager::kKeyLastUpdateEvents;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "<none>") + " <- " +
                     std::to_string(c.stamps.size()) + " stamps");
        // Reseeds the key so both runs start from the same stored value.
        auto start = [&] {
            settings().remove(key);
            if (c.stored) settings().setString(key, c.stored);
        };
        start();
        for (const auto& stamp : c.stamps)
            updates.saveLastUpdate_Events(stamp);
        const auto oneByOne = updates.getLastUpdate_Events();
        start();
        updates.saveLastUpdates_Events(c.stamps);
        EXPECT_EQ(updates.getLastUpdate_Events(), oneByOne);
    }
}

TEST_F(UpdateStampTest, EventsAndNewsKeepSeparateStamps) {
    updates.saveLastUpdate_Events("2024-05-01 10:00:00");
    updates.saveLastUpdate_News("2024-04-01 10:00:00");
    EXPECT_EQ(updates.getLastUpdate_Events(), "2024-05-01 10:00:00");
    EXPECT_EQ(updates.getLastUpdate_News(), "2024-04-01 10:00:00");
    // The events constant must name this literal settings key, or the stamp would be stored under
    // another name.
    EXPECT_EQ(settings().string("KEY_LAST_UPDATE_EVENTS"), "2024-05-01 10:00:00");
}

TEST_F(UpdateStampTest, ConcurrentWritersKeepTheLatest) {
    // Writers racing on one key must leave the greatest stamp, whatever the interleaving.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                char text[32];
                // Thread t writes hour (i*4+t) mod 24 and minute t. Because i*4+t leaves remainder
                // t when divided by 4, and 23 leaves 3, only thread 3 ever writes hour 23, for
                // instance at i = 5. That makes 23:03:00 the greatest stamp.
                std::snprintf(text, sizeof text, "2024-05-10 %02d:%02d:00", (i * 4 + t) % 24, t);
                updates.saveLastUpdate_Events(text);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(updates.getLastUpdate_Events(), "2024-05-10 23:03:00");
}

TEST_F(UpdateStampTest, StoredValueSurvivesReopen) {
    updates.saveLastUpdate_News("2024-05-10 08:00:00");
    // A second Settings read from the same file shows the save reached the file, not only memory.
    platform::Settings reopened(settings().file());
    EXPECT_EQ(reopened.string("KEY_LAST_UPDATE_NEWS"), "2024-05-10 08:00:00");
}

} // namespace
