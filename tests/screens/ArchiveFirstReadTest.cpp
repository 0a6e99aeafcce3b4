// A year of the archive read from the cloud for the first time: the clicked row and the wait
// answer the click at once, the year's list opens with its first courses while the rest are
// still being stored, and takes in the whole year, in the order the year shows when opened again.
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyEventsArchiveViewController.h"
#include "screens/MyEventsListViewController.h"
#include "screens/ScreenDirectory.h"
#include "services/MyEventConstantsManager.h"
#include "support/HeldQueue.h"
#include "ui/ProgressOverlay.h"
#include "ui/TableViewCell.h"

#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace screens_test {
namespace {

using testing_support::HeldQueue;

class ArchiveFirstReadTest : public ScreensTest {
protected:
    // 2023 in the cloud: 400 courses, FAD and RES in turn, their dates in no order of their keys,
    // several on one day, some without an end date, a few drafts.
    void SetUp() override {
        Json posts = Json::object();
        for (int id = 5000; id < 5400; ++id) {
            char start[16], end[16];
            const int month = 1 + id * 7 % 12, day = 1 + id * 13 % 9;
            std::snprintf(start, sizeof start, "2023%02d%02d", month, day);
            std::snprintf(end, sizeof end, "2023%02d%02d", month, day + id % 3);
            const char* kind = id % 2 ? kRES : kFAD;
            // The kind as a plain text, as the local database keeps it.
            posts[std::to_string(id)] = post(id, kind, start, id % 5 ? end : "",
                                             {{"categoria", kind}}, id % 25 ? "publish" : "draft");
        }
        Json types = {
            {kFAD, {{"details", {{"id", kFAD}, {"name", "FAD"}}}}},
            {kRES, {{"details", {{"id", kRES}, {"name", "RES"}}}}},
            {kFSC, {{"details", {{"id", kFSC}, {"name", "FSC"}}}}},
        };
        configureWithCloud({{"wp", {{"posts", {{"post", posts}}}}}, {"EventType", types}});
        archive = push(std::dynamic_pointer_cast<MyEventsArchiveViewController>(
            screen_directory::make(screen_directory::Screen::Archive)));
        ASSERT_NE(archive, nullptr);
        ASSERT_TRUE(real_input::activate(&window));
        pool = std::exchange(platform::current().background, held);
    }
    void TearDown() override { release(); }
    void release() {
        held->runAll();
        if (pool) platform::current().background = std::exchange(pool, nullptr);
        pump();
    }

    std::shared_ptr<MyEventsArchiveViewController> archive;
    std::shared_ptr<HeldQueue> held = std::make_shared<HeldQueue>();
    std::shared_ptr<platform::Queue> pool;
};

TEST_F(ArchiveFirstReadTest, TheYearShowsItsFirstCoursesWhileTheRestAreStored) {
    ui::TableViewCell* row = cellAt(archive->tableView(), 1, 4); // FAD 2023
    ASSERT_NE(row, nullptr);
    real_input::click(row);
    // In the same turn as the click: the row looks chosen and the wait shows.
    EXPECT_TRUE(row->isSelected());
    ASSERT_NE(archive->hud(), nullptr);
    EXPECT_TRUE(archive->hud()->isShown());
    pump();
    EXPECT_TRUE(archive->hud()->isShown()) << "the read waits on the background queue";
    EXPECT_GT(held->held(), 0u);

    // The read goes a step at a time until the year's list opens: the year is not stored yet.
    std::shared_ptr<MyEventsListViewController> year;
    for (int step = 0; step < 100 && !(year = top<MyEventsListViewController>()); ++step) {
        held->runOne();
        pump();
    }
    ASSERT_NE(year, nullptr) << "the year's list never opened";
    EXPECT_FALSE(archive->hud()->isShown());
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));
    EXPECT_EQ(year->titlePage()->text(), "Anno 2023");
    // Its first courses show once read, the rest of the year still on its way to the store.
    for (int step = 0; step < 3 && year->shownCount() == 0; ++step) {
        held->runOne();
        pump();
    }
    EXPECT_TRUE(year->isLoading());
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));
    EXPECT_GT(held->held(), 0u) << "the year is still being stored";
    const auto page = idsOf(year->toShow());
    ASSERT_GE(page.size(), 20u);
    EXPECT_LT(page.size(), 184u);
    loop().advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(year->hud() && year->hud()->isShown()) << "no overlay over the rows";
    snapshot("archive-year-first-courses");

    release();
    EXPECT_FALSE(year->isLoading());
    EXPECT_TRUE(MyEventConstantsManager::isDownloadedByYear(2023));
    const auto all = idsOf(year->toShow());
    // The FAD courses that are no drafts: every even id but those that 25 divides.
    std::set<std::string> expected;
    for (int id = 5000; id < 5400; id += 2)
        if (id % 25) expected.insert(std::to_string(id));
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), expected);
    ASSERT_GE(all.size(), page.size());
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + page.size()), page)
        << "the first courses stay where they were shown";
    for (std::size_t i = 1; i < year->toShow().size(); ++i)
        EXPECT_LE(year->toShow()[i - 1].customFields.start_date,
                  year->toShow()[i].customFields.start_date);

    // Opened again, from the store: the same courses in the same order.
    real_input::click(year->view()->findChild<QPushButton*>("backButton"));
    pump();
    real_input::click(cellAt(archive->tableView(), 1, 4));
    pump();
    auto again = top<MyEventsListViewController>();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, year);
    settle();
    EXPECT_EQ(idsOf(again->toShow()), all);
}

TEST_F(ArchiveFirstReadTest, BackWhileTheYearIsStoredStoresItAllAndOpensNothingMore) {
    real_input::click(cellAt(archive->tableView(), 0, 4)); // RES 2023
    std::shared_ptr<MyEventsListViewController> year;
    for (int step = 0; step < 100 && !(year = top<MyEventsListViewController>()); ++step) {
        held->runOne();
        pump();
    }
    ASSERT_NE(year, nullptr);
    ASSERT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));
    real_input::click(year->view()->findChild<QPushButton*>("backButton"));
    pump();
    std::weak_ptr<MyEventsListViewController> gone = year;
    year.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    release();
    EXPECT_EQ(top<MyEventsArchiveViewController>(), archive) << "the year's end opens nothing";
    EXPECT_FALSE(presentedAlert());
    EXPECT_FALSE(archive->hud()->isShown());
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(MyEventConstantsManager::isDownloadedByYear(2023)) << "stored all the same";

    // Opened again: from the store, every RES course of the year.
    real_input::click(cellAt(archive->tableView(), 0, 4));
    settle();
    auto again = top<MyEventsListViewController>();
    ASSERT_NE(again, nullptr);
    std::set<std::string> expected;
    for (int id = 5001; id < 5400; id += 2)
        if (id % 25) expected.insert(std::to_string(id));
    const auto shown = idsOf(again->toShow());
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), expected);
}

} // namespace
} // namespace screens_test
