#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyEventsArchiveViewController.h"
#include "screens/MyEventsFavoritesViewController.h"
#include "screens/MyEventsListFilterViewController.h"
#include "screens/MyEventsListViewController.h"
#include "screens/ScreenDirectory.h"
#include "services/MyEventFilterManager.h"
#include "services/MyFavoriteManager.h"
#include "support/HeldQueue.h"
#include "ui/ProgressOverlay.h"
#include "ui/Strings.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace screens_test {
namespace {

using testing_support::HeldQueue;

class ListLoadingTest : public ScreensTest {
protected:
    void SetUp() override { storeKinds(); }

    std::shared_ptr<MyEventsListViewController> openKind(screen_directory::Screen kind) {
        auto screen =
            std::dynamic_pointer_cast<MyEventsListViewController>(screen_directory::make(kind));
        EXPECT_NE(screen, nullptr);
        return push(screen);
    }
    static QString emptyLine(const MyEventsListViewController& list) {
        auto* label = list.emptyListLabel();
        return label && label->isVisible() ? label->text() : QString();
    }
};

TEST_F(ListLoadingTest, ABigCatalogueIsReadOffTheMainThreadAndFillsTheShownListWhenReady) {
    // More courses than a list reads at once: 250 RES courses, one FAD, in no date order.
    for (int id = 1000; id < 1250; ++id)
        storeEvent(id, kRES, "202407" + std::to_string(10 + (1249 - id) % 20), "");
    storeEvent(2000, kFAD, "20240701", "");

    auto held = std::make_shared<HeldQueue>();
    auto pool = std::exchange(platform::current().background, held);
    auto list = openKind(screen_directory::Screen::EventsRES);
    // The screen is up at once, empty, with nothing to say yet and the overlay asked for.
    EXPECT_EQ(top<MyEventsListViewController>(), list);
    EXPECT_TRUE(list->isLoading());
    EXPECT_EQ(list->tableView()->numberOfSections(), 0);
    EXPECT_EQ(emptyLine(*list), QString()) << "no line while the courses are read";
    EXPECT_EQ(held->held(), 1u) << "the read waits on the background queue";

    // Typed while the courses are read, before and under the overlay that then shows: the
    // search applies when they come.
    ASSERT_TRUE(real_input::activate(&window));
    real_input::click(list->searchBar()->textField());
    real_input::type("Corso ");
    loop().advance(400ms);
    ASSERT_NE(list->hud(), nullptr);
    EXPECT_TRUE(list->hud()->isShown());
    real_input::type("11");
    held->runAll();
    platform::current().background = pool;
    pump();
    EXPECT_FALSE(list->isLoading());
    EXPECT_FALSE(list->hud()->isShown());
    auto shown = idsOf(list->toShow());
    ASSERT_EQ(shown.size(), 100u) << "1100-1199 match, of the RES kind only";
    auto all = list->allEvents();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->size(), 250u) << "the RES courses only, read as such";
    for (std::size_t i = 1; i < list->toShow().size(); ++i)
        EXPECT_LE(list->toShow()[i - 1].customFields.start_date,
                  list->toShow()[i].customFields.start_date);

    // Each further key narrows what is shown; clearing it shows the kind's courses again.
    real_input::type("0");
    EXPECT_EQ(idsOf(list->toShow()).size(), 10u);
    real_input::press(Qt::Key_A, Qt::ControlModifier);
    real_input::press(Qt::Key_Backspace);
    EXPECT_EQ(list->shownCount(), 250u);
    std::weak_ptr<const MyEventList> courses = all;
    all.reset();

    // The filter screen offers the values of every kind's courses: they are read on the
    // background queue once it opens, and the list keeps them in place of its own kind's.
    platform::current().background = held;
    list->view()->findChild<QPushButton*>("filterButton")->click();
    pump();
    auto filter = top<MyEventsListFilterViewController>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(held->held(), 1u);
    held->runAll();
    pump();
    EXPECT_EQ(filter->allEvents().size(), 251u);
    EXPECT_FALSE(courses.expired()) << "the RES courses alone are freed on the background queue";
    held->runAll();
    EXPECT_TRUE(courses.expired());
    all = list->allEvents();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->size(), 251u);
    EXPECT_EQ(list->shownCount(), 250u);

    // Back twice: the courses are freed on the background queue, not on the way back.
    courses = all;
    all.reset();
    real_input::click(filter->view()->findChild<QPushButton*>("backButton"));
    pump();
    filter.reset();
    real_input::click(list->view()->findChild<QPushButton*>("backButton"));
    pump();
    list.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(top<MyEventsListViewController>(), nullptr);
    EXPECT_FALSE(courses.expired()) << "still held by the work that frees them";
    EXPECT_EQ(held->held(), 1u);
    held->runAll();
    platform::current().background = pool;
    EXPECT_TRUE(courses.expired());
}

TEST_F(ListLoadingTest, ALongKindListShowsItsFirstRowsWhileTheRestAreReadAndKeepsThemInPlace) {
    // 250 RES courses, a dozen a day, stored in no date order; one FAD.
    for (int id = 1000; id < 1250; ++id)
        storeEvent(id, kRES, "202407" + std::to_string(10 + (1249 - id) % 20), "");
    storeEvent(2000, kFAD, "20240701", "");
    constexpr auto kPage = MyEventsListViewController::kFirstPage;

    auto held = std::make_shared<HeldQueue>();
    auto pool = std::exchange(platform::current().background, held);
    auto list = openKind(screen_directory::Screen::EventsRES);
    auto* table = list->tableView();
    ASSERT_TRUE(list->isLoading());
    EXPECT_EQ(table->numberOfSections(), 0);
    // The first rows are read by themselves: they show while the read of every course is held.
    ASSERT_TRUE(held->runOne());
    pump();
    EXPECT_TRUE(list->isLoading());
    EXPECT_EQ(held->held(), 1u) << "the read of every course waits";
    const auto first = idsOf(list->toShow());
    ASSERT_EQ(first.size(), kPage);
    EXPECT_EQ(table->numberOfSections(), static_cast<int>(kPage));
    loop().advance(400ms);
    EXPECT_FALSE(list->hud() && list->hud()->isShown()) << "no overlay over the rows";

    // The user walks down the rows with the keys: the list scrolls to the current row.
    ASSERT_TRUE(real_input::activate(&window));
    real_input::click(list->searchBar()->textField());
    real_input::press(Qt::Key_Tab);
    ASSERT_EQ(real_input::focused(), table);
    for (int i = 0; i < 12; ++i)
        real_input::press(Qt::Key_Down);
    ASSERT_EQ(table->currentIndexPath(), (ui::IndexPath{11, 0}));
    const int scrolled = table->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    const std::string marked = first[11];

    // Every course comes: the first rows stay where they were, and so does the view.
    held->runAll();
    platform::current().background = pool;
    pump();
    EXPECT_FALSE(list->isLoading());
    const auto all = idsOf(list->toShow());
    ASSERT_EQ(all.size(), 250u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + kPage), first);
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(list->toShow()[i - 1].customFields.start_date,
                  list->toShow()[i].customFields.start_date);
    EXPECT_EQ(table->currentIndexPath(), (ui::IndexPath{11, 0}));
    EXPECT_EQ(list->toShow()[11].details.eventId, marked);
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(real_input::focused(), table);
}

TEST_F(ListLoadingTest, WhatIsTypedOverAFirstPageNarrowsItAndAppliesToEveryCourseWhenTheyCome) {
    for (int id = 1000; id < 1250; ++id)
        storeEvent(id, kRES, "202407" + std::to_string(10 + (1249 - id) % 20), "");
    storeEvent(2000, kFAD, "20240701", "");
    auto held = std::make_shared<HeldQueue>();
    auto pool = std::exchange(platform::current().background, held);
    auto list = openKind(screen_directory::Screen::EventsRES);
    ASSERT_TRUE(held->runOne());
    pump();
    const auto first = idsOf(list->toShow());
    ASSERT_EQ(first.size(), MyEventsListViewController::kFirstPage);
    ASSERT_TRUE(real_input::activate(&window));
    real_input::click(list->searchBar()->textField());

    // A course of the page: it shows alone, with no overlay over it.
    real_input::type(QString::fromStdString("Corso " + first[5]));
    loop().advance(400ms);
    EXPECT_EQ(idsOf(list->toShow()), std::vector<std::string>{first[5]});
    EXPECT_FALSE(list->hud() && list->hud()->isShown());
    // A text the page does not answer: the overlay says the courses are still read.
    real_input::type("9");
    loop().advance(400ms);
    EXPECT_EQ(list->shownCount(), 0u);
    ASSERT_NE(list->hud(), nullptr);
    EXPECT_TRUE(list->hud()->isShown());
    EXPECT_EQ(emptyLine(*list), QString()) << "nothing is said to match none yet";
    real_input::press(Qt::Key_A, Qt::ControlModifier);
    real_input::type("Corso 12");

    // "Filtri" meanwhile waits for the courses, then offers every kind's.
    real_input::click(list->view()->findChild<QPushButton*>("filterButton"));
    pump();
    auto filter = top<MyEventsListFilterViewController>();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isWaiting());
    held->runAll();
    platform::current().background = pool;
    pump();
    EXPECT_FALSE(filter->isWaiting());
    EXPECT_EQ(filter->allEvents().size(), 251u);
    EXPECT_FALSE(list->isLoading());
    EXPECT_FALSE(list->hud()->isShown());
    EXPECT_EQ(list->shownCount(), 50u) << "1200-1249, of every course";
}

TEST_F(ListLoadingTest, AKindListReadsItsOwnKindAndOthersOnlyWhenTheirKindIsSelected) {
    // Many courses of another kind, a few of the list's own.
    for (int id = 1000; id < 1250; ++id)
        storeEvent(id, kFAD, "202407" + std::to_string(10 + id % 20), "");
    storeEvent(2001, kRES, "20240702", "");
    storeEvent(2000, kRES, "20240701", "");

    auto held = std::make_shared<HeldQueue>();
    auto pool = std::exchange(platform::current().background, held);
    auto list = openKind(screen_directory::Screen::EventsRES);
    EXPECT_FALSE(list->isLoading()) << "two RES courses are read at once";
    EXPECT_EQ(idsOf(list->toShow()), (std::vector<std::string>{"2000", "2001"}));
    ASSERT_NE(list->allEvents(), nullptr);
    EXPECT_EQ(list->allEvents()->size(), 2u) << "the FAD courses are not read for a RES list";
    EXPECT_EQ(held->held(), 0u);

    // The filter screen, left at once, chose FAD meanwhile: the list waits for every kind's
    // courses instead of showing its own as if they were the FAD ones.
    MyEventFilterManager::instance().setFilter_EventType({kFAD});
    coverAndReturn();
    EXPECT_TRUE(list->isLoading());
    EXPECT_EQ(list->tableView()->numberOfSections(), 0);
    pump();
    EXPECT_EQ(held->held(), 1u) << "every kind's courses, read on the background queue";
    held->runAll();
    platform::current().background = pool;
    pump();
    EXPECT_FALSE(list->isLoading());
    EXPECT_EQ(list->shownCount(), 250u);
    EXPECT_EQ(list->allEvents()->size(), 252u);

    // Back to the list's own kind: the same two courses, from what is held now.
    MyEventFilterManager::instance().setFilter_EventType({kRES});
    coverAndReturn();
    EXPECT_EQ(idsOf(list->toShow()), (std::vector<std::string>{"2000", "2001"}));
}

TEST_F(ListLoadingTest, ASearchThatHidesEveryCourseOfAKindListSaysSoUntilTheTextIsGone) {
    storeEvent(301, kRES, "20240620", "20240621");
    storeEvent(302, kRES, "20240515", "20240515");
    auto list = openKind(screen_directory::Screen::EventsRES);
    ASSERT_EQ(list->shownCount(), 2u);
    EXPECT_EQ(emptyLine(*list), QString());
    ASSERT_TRUE(real_input::activate(&window));
    real_input::click(list->searchBar()->textField());
    real_input::type("nessun corso ha questo titolo");
    EXPECT_EQ(list->shownCount(), 0u);
    EXPECT_EQ(emptyLine(*list), ui::loc("strlocEvents_NoSearchMatch"));
    snapshot("event-list-no-match");
    real_input::press(Qt::Key_A, Qt::ControlModifier);
    real_input::press(Qt::Key_Backspace);
    EXPECT_EQ(list->shownCount(), 2u);
    EXPECT_EQ(emptyLine(*list), QString());
}

// A kind without courses says so where its rows would be, as a line a screen reader meets in
// the list.
TEST_F(ListLoadingTest, AKindWithoutCoursesSaysSo) {
    storeEvent(301, kRES, "20240620", "20240621");
    storeEvent(302, kFAD, "20240101", "20240102"); // over
    auto list = openKind(screen_directory::Screen::EventsFAD);
    settle();
    EXPECT_FALSE(list->isLoading());
    EXPECT_EQ(list->tableView()->numberOfSections(), 0);
    const QString none = ui::loc("strlocEvents_NoCoursesOfKind");
    EXPECT_FALSE(none.isEmpty());
    EXPECT_EQ(emptyLine(*list), none);
    QAccessibleInterface* said = QAccessible::queryAccessibleInterface(list->emptyListLabel());
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text(QAccessible::Name), none);
    EXPECT_EQ(said->parent(), QAccessible::queryAccessibleInterface(list->tableView()));
    snapshot("kind-without-courses");
}

TEST_F(ListLoadingTest, FavouritesWithoutACourseSayThereIsNone) {
    storeEvent(301, kRES, "20240620", "20240621");
    auto favourites = push(std::make_shared<MyEventsFavoritesViewController>());
    ASSERT_NE(favourites->emptyListLabel(), nullptr);
    EXPECT_TRUE(favourites->emptyListLabel()->isVisible());
    EXPECT_EQ(favourites->emptyListLabel()->text(), ui::loc("strlocFavorites_None"));
    snapshot("favourites-none");
    MyFavoriteManager::addFavoriteEvent("301");
    coverAndReturn();
    EXPECT_EQ(favourites->toShow().size(), 1u);
    EXPECT_FALSE(favourites->emptyListLabel()->isVisible());
}

class ArchiveSearchTest : public ScreensTest {
protected:
    void SetUp() override {
        Json posts = {
            {"401", post(401, kFAD, "20230310", "20230312", {{"categoria", kFAD}})},
        };
        Json types = {
            {kFAD, {{"details", {{"id", kFAD}, {"name", "FAD"}}}}},
            {kRES, {{"details", {{"id", kRES}, {"name", "RES"}}}}},
            {kFSC, {{"details", {{"id", kFSC}, {"name", "FSC"}}}}},
        };
        configureWithCloud({{"wp", {{"posts", {{"post", posts}}}}}, {"EventType", types}});
        archive = std::dynamic_pointer_cast<MyEventsArchiveViewController>(
            screen_directory::make(screen_directory::Screen::Archive));
        ASSERT_NE(archive, nullptr);
        push(archive);
    }
    std::shared_ptr<MyEventsArchiveViewController> archive;
};

TEST_F(ArchiveSearchTest, AYearWithCoursesThatTheSearchHidesSaysNoCourseMatches) {
    ASSERT_TRUE(real_input::activate(&window));
    real_input::click(cellAt(archive->tableView(), 1, 4)); // FAD 2023
    settle();
    auto year = top<MyEventsListViewController>();
    ASSERT_NE(year, nullptr);
    ASSERT_EQ(idsOf(year->toShow()), (std::vector<std::string>{"401"}));
    real_input::click(year->searchBar()->textField());
    real_input::type("nessun corso ha questo titolo");
    ASSERT_NE(year->emptyListLabel(), nullptr);
    EXPECT_TRUE(year->emptyListLabel()->isVisible());
    EXPECT_EQ(year->emptyListLabel()->text(), ui::loc("strlocEvents_NoSearchMatch"))
        << "the year has courses: none matches the search";
    snapshot("archive-year-no-match");

    // Without courses of the kind, the year says so whatever is typed.
    real_input::click(year->view()->findChild<QPushButton*>("backButton"));
    pump();
    real_input::click(cellAt(archive->tableView(), 2, 4)); // FSC 2023
    settle();
    year = top<MyEventsListViewController>();
    ASSERT_NE(year, nullptr);
    real_input::click(year->searchBar()->textField());
    real_input::type("Corso");
    ASSERT_NE(year->emptyListLabel(), nullptr);
    EXPECT_TRUE(year->emptyListLabel()->isVisible());
    EXPECT_EQ(year->emptyListLabel()->text(), ui::loc("strlocArchiveNoEventsInYear"));
}

} // namespace
} // namespace screens_test
