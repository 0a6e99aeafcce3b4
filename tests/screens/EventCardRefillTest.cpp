// A search key that leaves the same courses in view keeps their cards, yet a card still follows
// what the store says beside its course (the kind's name, the last-minute list).
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyEventTableViewCell.h"
#include "screens/MyEventsListViewController.h"
#include "screens/ScreenDirectory.h"
#include "services/MyApp.h"
#include "store/MyDBManager.h"
#include "store/MyEventTypesDBManager.h"

#include <gtest/gtest.h>

namespace screens_test {
namespace {

// Today is 10 May 2024: three coming RES courses.
class EventCardRefillTest : public ScreensTest {
protected:
    void SetUp() override {
        storeKinds();
        storeEvent(401, kRES, "20240601", "20240602", {{"citta", "Roma"}});
        storeEvent(402, kRES, "20240610", "20240610", {{"citta", "Milano"}});
        storeEvent(403, kRES, "20240620", "20240621", {{"citta", ""}, {"location", "Online"}});
    }
    MyEventTableViewCell* card(int section) {
        return qobject_cast<MyEventTableViewCell*>(cellAt(list->tableView(), section, 0));
    }
    void renameKind(const char* id, const char* name) {
        MyApp::dbManager()->eventTypesDBManager()->insertUpdateEventType(
            id, Json{{"details", {{"id", id}, {"name", name}}}});
    }

    std::shared_ptr<MyEventsListViewController> list;
};

TEST_F(EventCardRefillTest, KeptCardsFollowTheStoreAndNewCoursesGetTheirOwnCards) {
    list = std::dynamic_pointer_cast<MyEventsListViewController>(
        push(screen_directory::make(screen_directory::Screen::EventsRES)));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->shownCount(), 3u);
    MyEventTableViewCell* first = card(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->titleLabel()->text(), "Corso 401");
    EXPECT_EQ(first->eventTypeLabel()->text(), "Corso RES");
    EXPECT_TRUE(first->lastMinuteContainer()->isHidden());
    const int height = list->tableView()->rectForRow({0, 0})->second;

    ASSERT_TRUE(real_input::activate(&window));
    real_input::click(list->searchBar()->textField());

    // Every course matches "C": the same cards show the same courses.
    real_input::type("C");
    ASSERT_EQ(list->shownCount(), 3u);
    EXPECT_EQ(card(0), first);
    EXPECT_EQ(first->titleLabel()->text(), "Corso 401");
    EXPECT_EQ(list->tableView()->rectForRow({0, 0})->second, height);

    // The store changes beside the courses: the next key shows it on the kept cards.
    storeConstant("EVENT_RES_LAST_MINUTE", "401,403");
    renameKind(kRES, "Residenziale");
    real_input::type("o");
    ASSERT_EQ(list->shownCount(), 3u);
    EXPECT_FALSE(card(0)->lastMinuteContainer()->isHidden());
    EXPECT_TRUE(card(1)->lastMinuteContainer()->isHidden());
    EXPECT_FALSE(card(2)->lastMinuteContainer()->isHidden());
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(card(s)->eventTypeLabel()->text(), "Corso Residenziale") << s;

    // A key that narrows the list: the course now first is shown whole, not the old card's.
    real_input::type("rso 402");
    ASSERT_EQ(list->shownCount(), 1u);
    MyEventTableViewCell* only = card(0);
    EXPECT_EQ(only->titleLabel()->text(), "Corso 402");
    EXPECT_EQ(only->locationLabel()->text(), "Milano, Centro congressi");
    EXPECT_EQ(only->dataLabel()->text(), "10 giugno 2024");
    EXPECT_TRUE(only->lastMinuteContainer()->isHidden());
    EXPECT_EQ(only->eventTypeLabel()->text(), "Corso Residenziale");

    // The last-minute mark goes as the constant drops the course.
    real_input::press(Qt::Key_A, Qt::ControlModifier);
    real_input::press(Qt::Key_Backspace);
    ASSERT_EQ(list->shownCount(), 3u);
    storeConstant("EVENT_RES_LAST_MINUTE", "403");
    real_input::type("C");
    EXPECT_TRUE(card(0)->lastMinuteContainer()->isHidden());
    EXPECT_FALSE(card(2)->lastMinuteContainer()->isHidden());
    EXPECT_EQ(card(0)->titleLabel()->text(), "Corso 401");
}

} // namespace
} // namespace screens_test
