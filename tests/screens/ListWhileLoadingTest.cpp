// What the user does while a big list is still being read: the search bar and the way back stay
// in reach above the loading overlay, the filter screen waits for the courses instead of counting
// none, a list gone before its courses came stops its read and does not free them on the main
// thread, and an archive year already read opens at once and is read in the background.
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyEventsArchiveViewController.h"
#include "screens/MyEventsListFilterViewController.h"
#include "screens/MyEventsListViewController.h"
#include "screens/MyPickerStringMultiValueKeyViewController.h"
#include "screens/ScreenDirectory.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventsManager.h"
#include "support/HeldQueue.h"
#include "ui/ProgressOverlay.h"
#include "ui/TableViewCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace screens_test {
namespace {

using testing_support::HeldQueue;

class ListWhileLoadingTest : public ScreensTest {
protected:
    void SetUp() override {
        storeKinds();
        // More courses than a list reads at once, in Roma; ten of them in Milano.
        for (int id = 1000; id < 1250; ++id)
            storeEvent(id, kRES, "20240720", "",
                       Json{{"citta", id < 1010 ? "Milano" : "Roma"}, {"provincia", "RM"}});
        pool = std::exchange(platform::current().background, held);
        ASSERT_TRUE(real_input::activate(&window));
    }
    void TearDown() override { release(); }
    // The held work runs, and later work goes to the pool again.
    void release() {
        held->runAll();
        if (pool) platform::current().background = std::exchange(pool, nullptr);
        pump();
    }
    std::shared_ptr<MyEventsListViewController> openRes() {
        auto list = std::dynamic_pointer_cast<MyEventsListViewController>(
            screen_directory::make(screen_directory::Screen::EventsRES));
        EXPECT_NE(list, nullptr);
        return push(list);
    }
    QPushButton* button(const std::shared_ptr<ui::ViewController>& screen, const char* name) {
        return screen->view()->findChild<QPushButton*>(name);
    }
    // The texts of the rows the picker on top shows.
    std::vector<std::string> pickerRows() {
        std::vector<std::string> rows;
        auto picker = top<MyPickerStringMultiValueKeyViewController>();
        if (!picker) return rows;
        for (auto* cell : picker->view()->findChildren<ui::TableViewCell*>())
            for (auto* label : cell->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty())
                    rows.push_back(label->text().toStdString());
        return rows;
    }

    std::shared_ptr<HeldQueue> held = std::make_shared<HeldQueue>();
    std::shared_ptr<platform::Queue> pool;
};

TEST_F(ListWhileLoadingTest, TheSearchFieldAndTheWayBackTakeClicksOverTheShownLoadingOverlay) {
    auto list = openRes();
    ASSERT_TRUE(list->isLoading());
    loop().advance(400ms);
    ASSERT_NE(list->hud(), nullptr);
    ASSERT_TRUE(list->hud()->isShown()) << "the overlay shows while the read takes a while";

    // Clicked and typed with the overlay up: the text filters the courses when they come.
    real_input::click(list->searchBar()->textField());
    EXPECT_TRUE(list->searchBar()->textField()->hasFocus());
    real_input::type("Corso 100");
    EXPECT_EQ(list->searchBar()->text(), QStringLiteral("Corso 100"));
    held->runAll();
    pump();
    EXPECT_FALSE(list->isLoading());
    EXPECT_FALSE(list->hud()->isShown());
    EXPECT_EQ(idsOf(list->toShow()),
              (std::vector<std::string>{"1000", "1001", "1002", "1003", "1004", "1005", "1006",
                                        "1007", "1008", "1009"}));

    // A second list, left with the overlay up: its back button answers.
    auto second = openRes();
    ASSERT_TRUE(second->isLoading());
    loop().advance(400ms);
    ASSERT_TRUE(second->hud()->isShown());
    real_input::click(button(second, "backButton"));
    pump();
    EXPECT_EQ(top<MyEventsListViewController>(), list);
}

TEST_F(ListWhileLoadingTest, FiltersOpenedBeforeTheCoursesCameCountThemWhenTheyDo) {
    auto list = openRes();
    ASSERT_TRUE(list->isLoading());
    real_input::click(button(list, "filterButton"));
    pump();
    auto filter = top<MyEventsListFilterViewController>();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isWaiting());

    // The cities asked for before the courses came: the filter says it waits, and no picker
    // opens over no courses.
    real_input::click(cellAt(filter->tableView(), 3, 0));
    pump();
    EXPECT_EQ(top<MyEventsListFilterViewController>(), filter);
    ASSERT_NE(filter->hud(), nullptr);
    EXPECT_TRUE(filter->hud()->isShown());

    held->runAll();
    pump();
    EXPECT_FALSE(filter->isWaiting());
    EXPECT_FALSE(filter->hud()->isShown());
    EXPECT_EQ(filter->allEvents().size(), 250u);
    ASSERT_NE(top<MyPickerStringMultiValueKeyViewController>(), nullptr)
        << "the cities open once the courses are there";
    const auto rows = pickerRows();
    auto shows = [&rows](const std::string& city, const std::string& count) {
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.rfind(city, 0) == 0 && row.size() >= count.size() &&
                   row.compare(row.size() - count.size(), count.size(), count) == 0;
        });
    };
    EXPECT_TRUE(shows("Milano", "(10)")) << ::testing::PrintToString(rows);
    EXPECT_TRUE(shows("Roma", "(240)")) << ::testing::PrintToString(rows);
}

TEST_F(ListWhileLoadingTest,
       AListGoneBeforeItsCoursesCameStopsItsReadAndFreesThemOffTheMainThread) {
    // Gone before its read started: the read does not run.
    std::atomic<int> reads{0};
    std::vector<std::weak_ptr<const MyEvent>> courses;
    auto source = [&] {
        MyEventsListViewController::Source s;
        s.all = [&](std::stop_token stop) {
            ++reads;
            MyEventList events;
            for (int i = 0; i < 300 && !stop.stop_requested(); ++i) {
                MyEvent e;
                e.details.eventId = std::to_string(i);
                events.push_back(std::make_shared<const MyEvent>(std::move(e)));
                courses.push_back(events.back());
            }
            return events;
        };
        return s;
    };
    auto list = push(std::make_shared<MyEventsListViewController>(source(), "EVENTI", kRES));
    ASSERT_TRUE(list->isLoading());
    real_input::click(button(list, "backButton"));
    pump();
    list.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    held->runAll();
    EXPECT_EQ(reads, 0) << "a list that is gone reads nothing";

    // Gone after its read, before the main thread took the courses: they are freed on the
    // background queue, not where the user goes back.
    reads = 0;
    courses.clear();
    list = push(std::make_shared<MyEventsListViewController>(source(), "EVENTI", kRES));
    held->runAll();
    ASSERT_EQ(reads, 1);
    ASSERT_EQ(courses.size(), 300u);
    real_input::click(button(list, "backButton"));
    QCoreApplication::processEvents();
    list.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pump();
    EXPECT_FALSE(courses.front().expired()) << "the main thread handed them on";
    EXPECT_EQ(held->held(), 1u);
    held->runAll();
    for (const auto& c : courses)
        EXPECT_TRUE(c.expired());
}

TEST_F(ListWhileLoadingTest, AnArchiveYearAlreadyReadOpensAtOnceAndIsReadInTheBackground) {
    // 2023 read earlier: 230 RES courses over by now, one FAD course.
    for (int id = 3000; id < 3230; ++id)
        storeEvent(id, kRES, "202303" + std::to_string(10 + id % 18), "");
    storeEvent(3500, kFAD, "20230310", "20230312");
    MyEventConstantsManager::setDownloadedEventByYear(2023);
    auto archive = push(std::dynamic_pointer_cast<MyEventsArchiveViewController>(
        screen_directory::make(screen_directory::Screen::Archive)));
    ASSERT_NE(archive, nullptr);

    real_input::click(cellAt(archive->tableView(), 0, 4)); // RES 2023
    QCoreApplication::processEvents();
    auto year = top<MyEventsListViewController>();
    ASSERT_NE(year, nullptr) << "the year's screen is up at the click";
    EXPECT_TRUE(year->isLoading());
    EXPECT_EQ(year->titlePage()->text(), QStringLiteral("Anno 2023"));
    EXPECT_EQ(archive->hud() ? archive->hud()->isShown() : false, false);
    pump();
    EXPECT_TRUE(year->isLoading());
    EXPECT_EQ(held->held(), 1u) << "the read waits on the background queue";
    release();
    EXPECT_FALSE(year->isLoading());
    EXPECT_EQ(year->shownCount(), 230u) << "the year's RES courses";
    for (std::size_t i = 1; i < year->toShow().size(); ++i)
        EXPECT_LE(year->toShow()[i - 1].customFields.start_date,
                  year->toShow()[i].customFields.start_date);
}

} // namespace
} // namespace screens_test
