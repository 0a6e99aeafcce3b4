// A quit while an archive year is being stored does not wait for the whole year: the year's
// read looks at the stop between batches, and a year cut short is not marked read, so the next
// start asks the cloud for it again.

#include "SyncFixture.h"
#include "services/MyDataManager.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventsManager.h"
#include "store/MyCoreDataManager.h"
#include "store/StoreLock.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <thread>

namespace sync_test {
namespace {

class ArchiveYearQuit : public SyncFixture {
protected:
    static std::set<std::string> storedEventIds() {
        std::set<std::string> ids;
        auto rows = MyApp::coreDataManager()->fetchAllEntitiesOfType("DB_Events");
        if (!rows) return ids;
        for (const auto& row : *rows) {
            auto value = row->value("eventId");
            if (auto text = std::get_if<std::string>(&value)) ids.insert(*text);
        }
        return ids;
    }
};

TEST_F(ArchiveYearQuit, AQuitWhileTheYearIsStoredEndsItUnmarked) {
    configure();
    // Many courses in 2023 beside the fixture's two, more than one batch of them.
    for (int i = 0; i < 300; ++i)
        backend_->set("prod/wp/posts/post/" + std::to_string(5000 + i),
                      post(5000 + i, kFAD, "20230401", "20230402"));
    settle();
    auto pool =
        std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background);
    ASSERT_TRUE(pool);

    // A task of the same pool holds the store while the year's read comes to store its rows,
    // and lets go only once the quit has begun: the read then meets the stop with the whole
    // year still to store.
    std::atomic<bool> holding{false}, yearWaits{false}, gaveUp{false};
    pool->post([&] {
        store::StoreLock lock;
        holding = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!store::StoreLock::wanted()) {
            if (std::chrono::steady_clock::now() > deadline) {
                gaveUp = true;
                return;
            }
            std::this_thread::yield();
        }
        yearWaits = true;
        while (!platform::ThreadPoolQueue::stopRequested())
            std::this_thread::yield();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holding && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(holding);

    std::optional<bool> answered; // whether events came
    MyApp::dataManager()->eventsManager()->getAllEventsByYear(
        2023, [&answered](std::optional<std::vector<MyEvent>> events, auto) {
            answered = events.has_value();
        });
    while (!yearWaits && !gaveUp && std::chrono::steady_clock::now() < deadline)
        loop().runPending();
    ASSERT_TRUE(yearWaits) << "the year's read never came to the store";

    pool->stop();
    loop().runPending();

    EXPECT_EQ(answered, std::optional<bool>(false)) << "a year cut short is a failed read";
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));
    const auto stored = storedEventIds();
    std::size_t ofTheYear = 0;
    for (const auto& id : stored)
        ofTheYear += id == "103" || id == "105" || id.rfind("5", 0) == 0;
    EXPECT_LT(ofTheYear, 302u) << "the quit waited for the whole year";
}

} // namespace
} // namespace sync_test
