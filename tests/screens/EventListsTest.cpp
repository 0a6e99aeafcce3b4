/*
 * Tests the event list screens end to end through the ScreensTest fixture: kind lists, the search
 * bar, keyboard walking, the filter screen with its multi-value picker, the favourites and
 * last-minute lists, and the year archive. EventListsTest stores kinds, six courses and a leader
 * in SetUp and opens lists through the screen directory. ArchiveTest instead seeds a local cloud
 * backend with three posts and three kinds, then pushes the archive. Screens are driven either by
 * direct calls or by real_input after activating the window, with pump or settle before reading
 * results. The filter selections live in the MyEventFilterManager singleton, so a change made on
 * one screen is seen by any later screen in the same test.
 */
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyEventDetailsViewController.h"
#include "screens/MyEventTableViewCell.h"
#include "screens/MyEventsArchiveViewController.h"
#include "screens/MyEventsFavoritesViewController.h"
#include "screens/MyEventsLastMinuteSubcirptionViewController.h"
#include "screens/MyEventsListFilterViewController.h"
#include "screens/MyEventsListViewController.h"
#include "screens/MyPickerStringMultiValueKeyViewController.h"
#include "screens/ScreenDirectory.h"
#include "services/MyApp.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventFilterManager.h"
#include "services/MyFavoriteManager.h"
#include "ui/Strings.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

using namespace std::chrono_literals;

namespace screens_test {
namespace {

using Facet = MyEventFilterManager::Facet;

// Today is 10 May 2024: 301–305 are coming RES and FAD courses, 306 is over.
class EventListsTest : public ScreensTest {
protected:
    // Each course is picked for a case the tests check: 301 has a city and one profession, 302 a
    // long place, 303 is FAD with an empty city, 304 has the text "null" as city and no end date,
    // 305 has two professions, and 306 ended before today.
    void SetUp() override {
        storeKinds();
        storeEvent(301, kRES, "20240620", "20240621",
                   {{"citta", "Roma"}, {"professione", Json::array({"Farmacista"})}});
        // A place long enough to wrap in its card.
        storeEvent(302, kRES, "20240515", "20240515",
                   {{"location", "Centro congressi e formazione dell'Ospedale Maggiore, "
                                 "padiglione nord"}});
        // The empty city is what lets the FAD card show the platform text instead of a place, as
        // the kind-list test checks.
        storeEvent(303, kFAD, "20240601", "20241231", {{"citta", ""}, {"location", "Online"}});
        // The city is the literal text "null", not a missing field; the card must still show the
        // place alone and, with no end date, a single date.
        storeEvent(304, kRES, "20240515", "",
                   {{"citta", "null"}, {"location", "Ospedale Maggiore"}});
        storeEvent(
            305, kRES, "20240901", "20240903",
            {{"post_title", "ignored"}, {"professione", Json::array({"Infermiere", "Ostetrica"})}});
        // Ended course: it never reaches a kind list, even though the last-minute constants name
        // it in two tests.
        storeEvent(306, kRES, "20240101", "20240102");
        storeLeader(
            "37", {{"name", "Chiara"}, {"surname", "Bellini"}, {"email", "c.bellini@example.org"}});
    }

    // EXPECT_NE rather than ASSERT_NE because gtest's fatal assertions can only be used in
    // functions that return void.
    std::shared_ptr<MyEventsListViewController> openKind(screen_directory::Screen kind) {
        auto screen =
            std::dynamic_pointer_cast<MyEventsListViewController>(screen_directory::make(kind));
        EXPECT_NE(screen, nullptr);
        // Returns what push returns, so callers hold the pushed screen as a
        // MyEventsListViewController.
        return push(screen);
    }
};

TEST_F(EventListsTest, KindListShowsItsKindSortedAndReappliesTheFilterWhenShownAgain) {
    // Only 301 should show the last-minute mark: 306 is also named but is over, so it is not
    // listed.
    storeConstant("EVENT_RES_LAST_MINUTE", "301,306");
    storePicture(302);
    auto list = openKind(screen_directory::Screen::EventsRES);
    EXPECT_EQ(list->titlePage()->text(), "EVENTI");
    auto ids = idsOf(list->toShow());
    // Four RES courses remain (301, 302, 304, 305): 303 is FAD and 306 is over. Sorted by start
    // date: 302 and 304 (15 May), then 301 (20 June), then 305 (1 September).
    ASSERT_EQ(ids.size(), 4u);
    // Equal start dates sit next to each other, in either order.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.begin() + 2),
              (std::set<std::string>{"302", "304"}));
    EXPECT_EQ(ids[2], "301");
    EXPECT_EQ(ids[3], "305");
    // One section per event with one row each, so a section index is the event's position in
    // toShow; later tests rely on this mapping.
    EXPECT_EQ(list->tableView()->numberOfSections(), 4);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);

    // The card of 301: kind, place with city, two dates, the last-minute mark.
    auto* card = qobject_cast<MyEventTableViewCell*>(cellAt(list->tableView(), 2, 0));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleLabel()->text(), "Corso 301");
    EXPECT_EQ(card->eventTypeLabel()->text(), "Corso RES");
    // The city comes first, then ", ", then the place.
    EXPECT_EQ(card->locationLabel()->text(), "Roma, Centro congressi");
    EXPECT_EQ(card->dataLabel()->text(), "20 giugno 2024 - 21 giugno 2024");
    EXPECT_EQ(card->creditsLabel()->text(), "8");
    EXPECT_FALSE(card->lastMinuteContainer()->isHidden());
    // A one-day course shows one date; its stored picture is shown.
    const int row302 = ids[0] == "302" ? 0 : 1;
    auto* oneDay = qobject_cast<MyEventTableViewCell*>(cellAt(list->tableView(), row302, 0));
    EXPECT_EQ(oneDay->dataLabel()->text(), "15 maggio 2024");
    // Decoded off the main thread.
    settle();
    EXPECT_TRUE(oneDay->eventImage()->hasImage());
    EXPECT_TRUE(oneDay->lastMinuteContainer()->isHidden());
    auto* noCity = qobject_cast<MyEventTableViewCell*>(cellAt(list->tableView(), 1 - row302, 0));
    EXPECT_EQ(noCity->locationLabel()->text(), "Ospedale Maggiore");
    EXPECT_EQ(noCity->dataLabel()->text(), "15 maggio 2024") << "no end date";
    snapshot("event-list");

    // The filter screen changes the shared selections; the list applies them when shown again.
    MyEventFilterManager::instance().setFilter_Cities({"Roma"});
    // Changing the shared selection alone does not refilter a list that is already shown.
    EXPECT_EQ(list->toShow().size(), 4u);
    // Hiding and showing the list again is what makes it reapply the selections: only 301 is in
    // Roma.
    coverAndReturn();
    EXPECT_EQ(idsOf(list->toShow()), (std::vector<std::string>{"301"}));

    // A new list of another kind starts from its kind alone.
    auto fad = openKind(screen_directory::Screen::EventsFAD);
    EXPECT_EQ(idsOf(fad->toShow()), (std::vector<std::string>{"303"}));
    EXPECT_TRUE(MyEventFilterManager::instance().selections().cityIds.empty());
    auto* platformCard = qobject_cast<MyEventTableViewCell*>(cellAt(fad->tableView(), 0, 0));
    EXPECT_EQ(platformCard->locationLabel()->text(),
              ui::loc("strlocEvent_Details_Options_FAD_Platform"));
    EXPECT_EQ(platformCard->eventTypeLabel()->text(), "Corso FAD");

    // A tap opens the details of that event.
    fad->tableView()->tapRowAtIndexPath({0, 0});
    pump();
    auto details = top<MyEventDetailsViewController>();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->event().details.eventId, "303");
}

// The search matches both a city (Roma) and a profession (Ostetrica), and each setText narrows the
// list at once, without a pump.
TEST_F(EventListsTest, SearchNarrowsAtEachChangeAndTheFavouriteButtonsOnlySwap) {
    auto list = openKind(screen_directory::Screen::EventsRES);
    list->searchBar()->setText("Roma");
    EXPECT_EQ(idsOf(list->toShow()), (std::vector<std::string>{"301"}));
    list->searchBar()->setText("Ostetrica");
    EXPECT_EQ(idsOf(list->toShow()), (std::vector<std::string>{"305"}));
    // A tap ends editing; the text stays and keeps filtering.
    list->searchBar()->textField()->setFocus();
    // viewTapped is the list's tap-outside handler; it only drops focus from the field.
    list->viewTapped();
    EXPECT_FALSE(list->searchBar()->textField()->hasFocus());
    // The search text survives the list being covered and shown again.
    coverAndReturn();
    EXPECT_EQ(idsOf(list->toShow()), (std::vector<std::string>{"305"}));
    list->searchBar()->setText("");
    EXPECT_EQ(list->toShow().size(), 4u);

    // Only one of the two favourite buttons is visible at a time; a click swaps them and leaves
    // the four shown courses unchanged.
    EXPECT_TRUE(list->buttonFavoriteOn()->isHidden());
    EXPECT_FALSE(list->buttonFavoriteOff()->isHidden());
    list->buttonFavoriteOff()->click();
    EXPECT_FALSE(list->buttonFavoriteOn()->isHidden());
    EXPECT_TRUE(list->buttonFavoriteOff()->isHidden());
    EXPECT_EQ(list->toShow().size(), 4u);
    list->buttonFavoriteOn()->click();
    EXPECT_TRUE(list->buttonFavoriteOn()->isHidden());

    // A list made without events shows none and leaves the selections alone.
    MyEventFilterManager::instance().setFilter_Cities({"Roma"});
    // Unlike the kind lists, this screen does not reset the shared selections, so the Roma city
    // set just before is still there.
    auto empty = openKind(screen_directory::Screen::EventsList);
    EXPECT_TRUE(empty->toShow().empty());
    EXPECT_EQ(MyEventFilterManager::instance().selections().cityIds,
              (std::vector<std::string>{"Roma"}));
}

// A search moves every course to another row: the list then shows its top, or the course the
// user marked, never whichever course lies at the old scroll offset.
TEST_F(EventListsTest, ASearchTypedOrClearedShowsTheTopOrTheMarkedCourse) {
    // Adds 24 RES courses, 400 to 423, starting 1 to 24 July: i = 0 gives "2024070" + "1" =
    // "20240701", and i = 9 gives "202407" + "10". Odd i is Torino, so 12 are in Torino and 28 RES
    // courses are listed in all.
    for (int i = 0; i < 24; ++i)
        storeEvent(400 + i, kRES, (i < 9 ? "2024070" : "202407") + std::to_string(i + 1), "",
                   {{"citta", i % 2 ? "Torino" : "Bari"}});
    auto list = openKind(screen_directory::Screen::EventsRES);
    // real_input sends events as a user would, and that only works once the window is active.
    ASSERT_TRUE(real_input::activate(&window));
    auto* table = list->tableView();
    QLineEdit* field = list->searchBar()->textField();
    // Uses the one-event-per-section layout: the section of the first visible row indexes toShow.
    // It returns an empty id when no row is visible.
    auto firstInView = [&] {
        const auto rows = table->indexPathsForVisibleRows();
        return rows.empty()
                   ? std::string()
                   : list->toShow()[static_cast<std::size_t>(rows.front().section)].details.eventId;
    };
    // Clears the field the way a user does, select-all then Backspace, rather than with setText,
    // so the real editing path runs.
    auto clearSearch = [&] {
        real_input::click(field);
        real_input::press(Qt::Key_A, Qt::ControlModifier);
        real_input::press(Qt::Key_Backspace);
        pump();
    };

    // Searched and scrolled down the results, then cleared: the list starts at its top.
    real_input::click(field);
    real_input::type("Torino");
    pump();
    // 12 is the number of Torino courses among the 24 added above.
    ASSERT_EQ(list->shownCount(), 12u);
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
    pump();
    // Checks that the scroll really moved, so the return to 0 after clearing means something.
    ASSERT_NE(table->verticalScrollBar()->value(), 0);
    clearSearch();
    EXPECT_EQ(list->shownCount(), 28u);
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
    EXPECT_EQ(firstInView(), list->toShow()[0].details.eventId);
    // After clearing, no row is current, because none was marked.
    EXPECT_FALSE(table->currentIndexPath());

    // A course marked from the keyboard in the results stays in sight, marked, once cleared.
    real_input::type("Torino");
    pump();
    // Tab moves focus from the search field to the table. The first Down marks row 0, so five
    // presses mark the fifth result.
    real_input::press(Qt::Key_Tab);
    ASSERT_EQ(real_input::focused(), table);
    for (int i = 0; i < 5; ++i)
        real_input::press(Qt::Key_Down);
    ASSERT_TRUE(table->currentIndexPath());
    const std::string marked =
        list->toShow()[static_cast<std::size_t>(table->currentIndexPath()->section)]
            .details.eventId;
    clearSearch();
    ASSERT_TRUE(table->currentIndexPath());
    EXPECT_EQ(list->toShow()[static_cast<std::size_t>(table->currentIndexPath()->section)]
                  .details.eventId,
              marked);
    // The marked course must be both current and at the top of the view after the list grows back
    // to 28.
    EXPECT_EQ(firstInView(), marked);
}

TEST_F(EventListsTest, AClickIntoTheSearchBarTypesThereAndAClickElsewhereEndsEditing) {
    auto list = openKind(screen_directory::Screen::EventsRES);
    ASSERT_TRUE(real_input::activate(&window));
    QLineEdit* field = list->searchBar()->textField();
    real_input::click(field);
    EXPECT_EQ(real_input::focused(), field);
    real_input::type("Ostetrica");
    EXPECT_EQ(field->text(), "Ostetrica");
    EXPECT_EQ(idsOf(list->toShow()), (std::vector<std::string>{"305"}));
    // One section, as each event has its own section.
    EXPECT_EQ(list->tableView()->numberOfSections(), 1);

    // A tap outside the field ends editing; the text stays and keeps filtering.
    real_input::click(list->titlePage());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), "Ostetrica");
    EXPECT_EQ(idsOf(list->toShow()), (std::vector<std::string>{"305"}));
    snapshot("event-list-searched");

    // Back into the field: the keyboard clears the text and the kind's events are back.
    real_input::click(field);
    // Select-all followed by Backspace empties the field through the keyboard; the four RES
    // courses come back.
    real_input::press(Qt::Key_A, Qt::ControlModifier);
    real_input::press(Qt::Key_Backspace);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(list->toShow().size(), 4u);
}

// Courses 311 to 320 start 11 to 20 July ("202407" + "11" and so on), giving 4 + 10 = 14 RES
// courses, enough for the table to scroll.
TEST_F(EventListsTest, TheKeyboardWalksTheListAndOpensTheCurrentEvent) {
    // Enough courses that the list scrolls.
    for (int id = 311; id <= 320; ++id)
        storeEvent(id, kRES, "202407" + std::to_string(id - 300), "");
    auto list = openKind(screen_directory::Screen::EventsRES);
    ASSERT_EQ(list->toShow().size(), 14u);
    auto* table = list->tableView();
    ASSERT_TRUE(real_input::activate(&window));
    // From the search field, Tab reaches the list.
    real_input::click(list->searchBar()->textField());
    real_input::press(Qt::Key_Tab);
    ASSERT_EQ(real_input::focused(), table);

    real_input::press(Qt::Key_Down);
    // The first Down marks the first row when nothing was current.
    EXPECT_EQ(table->currentIndexPath(), (ui::IndexPath{0, 0}));
    for (int i = 0; i < 9; ++i)
        real_input::press(Qt::Key_Down);
    // Nine more presses reach section 9, which lies below the first screenful.
    ASSERT_EQ(table->currentIndexPath(), (ui::IndexPath{9, 0}));
    ui::TableViewCell* current = table->cellForRowAtIndexPath({9, 0});
    ASSERT_NE(current, nullptr);
    // The cell's whole geometry inside the viewport means the table scrolled to it.
    EXPECT_TRUE(table->viewport()->rect().contains(current->geometry()))
        << "the current course is scrolled into view";
    EXPECT_TRUE(current->isHighlighted());
    const std::string id = list->toShow()[9].details.eventId;
    // The row's accessible name carries the course title, so screen readers can announce it.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(current);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->text(QAccessible::Name).contains(QString::fromStdString("Corso " + id)));
    snapshot("event-list-keyboard");

    // Return opens the details of the current row, the same as a tap.
    real_input::press(Qt::Key_Return);
    pump();
    auto details = top<MyEventDetailsViewController>();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->event().details.eventId, id);
}

TEST_F(EventListsTest, FilterScreenEditsTheSharedSelectionsThroughThePicker) {
    auto list = openKind(screen_directory::Screen::EventsRES);
    // The filter button is found by its object name.
    list->view()->findChild<QPushButton*>("filterButton")->click();
    pump();
    auto filter = top<MyEventsListFilterViewController>();
    ASSERT_NE(filter, nullptr);
    // Five events, while the RES list showed four: the filter screen gets more than the kind's
    // filtered list.
    EXPECT_EQ(filter->allEvents().size(), 5u)
        << "all events handed to the list, not the filtered ones";
    auto* table = filter->tableView();
    // The professions facet is section 1: row 0 is its title row and row 1 shows the current
    // choice, or the no-filter text.
    EXPECT_EQ(table->numberOfSections(), 5);
    EXPECT_EQ(table->headerViewForSection(1)->text(),
              ui::loc("strlocEvent_Filter_Header_Professions"));
    auto rowText = [&](int section, int row) {
        return qobject_cast<AutoSingleLabelTableViewCell*>(cellAt(table, section, row))
            ->myLabel()
            ->text();
    };
    EXPECT_EQ(rowText(1, 0), ui::loc("strlocEvent_Filter_Row_Professions"));
    EXPECT_EQ(rowText(1, 1), ui::loc("strlocEvent_Filter_NoFilter"));
    // Row 1 of the kind section shows the list's kind, which is already selected.
    EXPECT_EQ(rowText(0, 1), "RES");
    snapshot("event-filter");

    // No selection: a tap opens the picker at once.
    table->tapRowAtIndexPath({1, 1});
    pump();
    auto picker = top<MyPickerStringMultiValueKeyViewController>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->pageTitle(), ui::loc("strlocEvent_Filter_Row_Professions"));
    // The helper is built from the same events the filter screen holds, so its ids match the
    // picker rows one for one.
    const auto helper =
        MyEventFilterManager::instance().getFilterHelper_Professions(filter->allEvents());
    ASSERT_EQ(picker->tableView()->numberOfRowsInSection(0), static_cast<int>(helper.ids.size()));
    // At least three rows are needed to tick rows 0 and 2 below.
    ASSERT_GE(helper.ids.size(), 3u);
    snapshot("event-filter-picker");
    // Ticked in reverse order, saved in row order.
    picker->tableView()->tapRowAtIndexPath({0, 2});
    picker->tableView()->tapRowAtIndexPath({0, 0});
    EXPECT_EQ(cellAt(picker->tableView(), 0, 0)->accessoryType(),
              ui::TableViewCell::AccessoryType::Checkmark);
    // Saving writes the selection and pops the picker back to the filter screen.
    picker->saveButton()->click();
    pump();
    EXPECT_EQ(top<MyEventsListFilterViewController>(), filter);
    EXPECT_EQ(MyEventFilterManager::instance().selections().professionsIds,
              (std::vector<std::string>{helper.ids[0], helper.ids[2]}));
    // A facet with several choices shows them joined with newlines in its row.
    EXPECT_EQ(rowText(1, 1).toStdString(), helper.ids[0] + "\n" + helper.ids[2]);
    cellAt(table, 0, 0);
    snapshot("event-filter-chosen");

    // With a selection, a tap opens the sheet; Reset empties only that facet.
    MyEventFilterManager::instance().setFilter_Cities({"Roma"});
    // The professions facet now has a selection, so a tap opens an action sheet instead of the
    // picker.
    table->tapRowAtIndexPath({1, 0});
    pump();
    auto sheet = presentedAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertController::Style::ActionSheet);
    EXPECT_EQ(actionTitles(*sheet),
              (std::vector<QString>{ui::loc("strlocAlertButtonCancel"),
                                    ui::loc("strlocEvent_Filter_ModifyFilter"),
                                    ui::loc("strlocEvent_Filter_ResetFilter")}));
    EXPECT_FALSE(sheet->alertTitle().has_value());
    // Reset empties only professions; the city and the kind stay.
    ASSERT_TRUE(tapAction(ui::loc("strlocEvent_Filter_ResetFilter")));
    EXPECT_TRUE(MyEventFilterManager::instance().selections().professionsIds.empty());
    EXPECT_EQ(MyEventFilterManager::instance().selections().cityIds,
              (std::vector<std::string>{"Roma"}));
    EXPECT_EQ(MyEventFilterManager::instance().selections().eventTypeIds,
              (std::vector<std::string>{kRES}));
    EXPECT_EQ(rowText(1, 1), ui::loc("strlocEvent_Filter_NoFilter"));

    // The kind picker lists kinds with events among the list's events and ticks the list's kind.
    table->tapRowAtIndexPath({0, 0});
    pump();
    ASSERT_TRUE(tapAction(ui::loc("strlocEvent_Filter_ModifyFilter")));
    auto kinds = top<MyPickerStringMultiValueKeyViewController>();
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->idsSelected(), (std::vector<std::string>{kRES}));
    const int kindRows = kinds->tableView()->numberOfRowsInSection(0);
    // With Roma selected, only 301 counts and it is RES, so one kind row is shown.
    EXPECT_EQ(kindRows, 1) << "only Roma's events count, and they are all RES";
    // Back discards the ticks.
    kinds->tableView()->tapRowAtIndexPath({0, 0});
    kinds->view()->findChild<QPushButton*>("backButton")->click();
    pump();
    EXPECT_EQ(MyEventFilterManager::instance().selections().eventTypeIds,
              (std::vector<std::string>{kRES}));

    // Back on the list, the new selections apply.
    filter->view()->findChild<QPushButton*>("backButton")->click();
    pump();
    EXPECT_EQ(idsOf(list->toShow()), (std::vector<std::string>{"301"}));
}

TEST_F(EventListsTest, PickerTicksAndSavesItsOwnCopy) {
    struct Saved {
        int calls = 0;
        std::vector<std::string> ids;
    };
    // Held through a shared_ptr so the save callback can update it after this scope hands it to
    // the picker.
    auto saved = std::make_shared<Saved>();
    // "gone" is selected but no longer a row: saving drops it.
    auto picker = std::make_shared<MyPickerStringMultiValueKeyViewController>(
        std::vector<std::string>{"b", "gone"}, std::vector<std::string>{"a", "b", "c"},
        std::optional<std::vector<std::string>>(std::vector<std::string>{"c"}),
        std::vector<std::string>{"A (1)", "B (2)", "C (3)"}, "Titolo");
    // Counts calls so the test can prove one save gives exactly one callback.
    picker->setSavedPressed([saved](const std::vector<std::string>& ids) {
        ++saved->calls;
        saved->ids = ids;
    });
    push(picker);
    auto* table = picker->tableView();
    // "c" is passed as invalid: its row is greyed with #aaaaaa and shows no checkmark.
    auto* invalid = qobject_cast<AutoSingleLabelTableViewCell*>(cellAt(table, 0, 2));
    EXPECT_EQ(invalid->myLabel()->text(), "C (3)");
    EXPECT_TRUE(invalid->myLabel()->styleSheet().contains("#aaaaaa"));
    EXPECT_EQ(invalid->accessoryType(), ui::TableViewCell::AccessoryType::None);
    table->tapRowAtIndexPath({0, 2});
    EXPECT_FALSE(picker->isSelected("c")) << "an invalid id cannot be ticked";
    table->tapRowAtIndexPath({0, 1});
    EXPECT_FALSE(picker->isSelected("b")) << "a tap unticks a ticked row";
    // Of the selection {b, gone}, b was unticked and "gone" is not a row, so the saved list is
    // empty.
    picker->savePressed(nullptr);
    pump();
    EXPECT_EQ(saved->calls, 1);
    EXPECT_TRUE(saved->ids.empty());

    // Single choice: ticking one unticks the others.
    auto single = std::make_shared<MyPickerStringMultiValueKeyViewController>(
        std::nullopt, std::vector<std::string>{"x", "y"}, std::vector<std::string>{"X", "Y"}, "T",
        true);
    push(single);
    // In single-choice mode, ticking y unticks x.
    single->tableView()->tapRowAtIndexPath({0, 0});
    single->tableView()->tapRowAtIndexPath({0, 1});
    EXPECT_EQ(single->idsSelected(), (std::vector<std::string>{"y"}));

    // Its favourites button pushes a new list even when one is open.
    MyApp::openIfPossibleFavorite([] {});
    single->view()->findChild<QToolButton*>("btnSettings")->click();
    pump();
    EXPECT_NE(top<MyEventsFavoritesViewController>(), nullptr);
    // Clears the open flag set above.
    MyApp::closeFavoriteActivity();
}

TEST_F(EventListsTest, FavouritesAndLastMinuteAreReadAtEachAppearance) {
    MyFavoriteManager::addFavoriteEvent("305");
    // 999 is not a stored event, so the favourites list skips it.
    MyFavoriteManager::addFavoriteEvent("999"); // not stored: skipped
    MyFavoriteManager::addFavoriteEvent("301");
    bool pushed = false;
    MyApp::openIfPossibleFavorite([&] {
        pushed = true;
        push(std::make_shared<MyEventsFavoritesViewController>());
    });
    ASSERT_TRUE(pushed);
    auto favourites = top<MyEventsFavoritesViewController>();
    // Shown by start date, 301 (June) before 305 (September), not in the order they were added.
    EXPECT_EQ(idsOf(favourites->toShow()), (std::vector<std::string>{"301", "305"}));
    snapshot("favourites");
    // Its own favourites control does nothing.
    favourites->view()->findChild<QToolButton*>("btnSettings")->click();
    pump();
    EXPECT_EQ(top<MyEventsFavoritesViewController>(), favourites);

    MyFavoriteManager::removeFavoriteEvent("301");
    // The favourites are read again when the list reappears, so the removed 301 is gone.
    coverAndReturn();
    EXPECT_EQ(idsOf(favourites->toShow()), (std::vector<std::string>{"305"}));
    favourites->view()->findChild<QPushButton*>("backButton")->click();
    pump();
    // Going back closes the favourites activity.
    EXPECT_FALSE(MyApp::isFavoriteActivityOpened());

    // 306 is over and 999 does not exist, so only 301 and 305 show, in start-date order rather
    // than the order of the constant.
    storeConstant("EVENT_RES_LAST_MINUTE", "305,306,301,999");
    auto offers = push(std::make_shared<MyEventsLastMinuteSubcirptionViewController>());
    EXPECT_EQ(idsOf(offers->toShow()), (std::vector<std::string>{"301", "305"}));
    snapshot("last-minute");
    storeConstant("EVENT_RES_LAST_MINUTE", "");
    // The constant is read again at each appearance; once it is empty, the list is empty.
    coverAndReturn();
    EXPECT_TRUE(offers->toShow().empty());
}

class ArchiveTest : public ScreensTest {
protected:
    // The cloud holds two courses of 2023 (one FAD, one RES) and a FAD draft.
    void SetUp() override {
        // The kind as a plain text: the cloud's one-element lists do not survive the local
        // database's array handling.
        auto cloudPost = [](int id, const char* kind, const char* start, const char* end,
                            const char* status = "publish") {
            // Every post is built by the fixture's post helper, with the kind also stored as
            // "categoria".
            return post(id, kind, start, end, {{"categoria", kind}}, status);
        };
        // 403 is a draft: it never reaches a year list, as 2023 FAD shows only 401.
        Json posts = {
            {"401", cloudPost(401, kFAD, "20230310", "20230312")},
            {"402", cloudPost(402, kRES, "20230601", "20230601")},
            {"403", cloudPost(403, kFAD, "20230701", "20230702", "draft")},
        };
        Json types = {
            {kFAD, {{"details", {{"id", kFAD}, {"name", "FAD"}}}}},
            {kRES, {{"details", {{"id", kRES}, {"name", "RES"}}}}},
            {kFSC, {{"details", {{"id", kFSC}, {"name", "FSC"}}}}},
        };
        // The backend is kept so tests can make later reads fail.
        backend =
            configureWithCloud({{"wp", {{"posts", {{"post", posts}}}}}, {"EventType", types}});
        archive = std::dynamic_pointer_cast<MyEventsArchiveViewController>(
            screen_directory::make(screen_directory::Screen::Archive));
        ASSERT_NE(archive, nullptr);
        push(archive);
    }
    std::shared_ptr<platform::rtdb::LocalBackend> backend;
    std::shared_ptr<MyEventsArchiveViewController> archive;
};

TEST_F(ArchiveTest, YearsOfEachKindOpenTheYearListAfterOneCloudRead) {
    auto* table = archive->tableView();
    // Rows run from 2019 up to the current year, so row 4 is 2023.
    EXPECT_EQ(archive->yearsToShow(), (std::vector<int>{2019, 2020, 2021, 2022, 2023, 2024}));
    ASSERT_EQ(table->numberOfSections(), 3);
    // Sections come in the order RES, FAD, FSC, which is not the order of the types in the cloud.
    EXPECT_EQ(table->headerViewForSection(0)->text(), "RES");
    EXPECT_EQ(table->headerViewForSection(1)->text(), "FAD");
    EXPECT_EQ(table->headerViewForSection(2)->text(), "FSC");
    auto* cell = qobject_cast<AutoSingleLabelTableViewCell*>(cellAt(table, 1, 4));
    EXPECT_EQ(cell->myLabel()->text(), "Anno 2023");
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCell::AccessoryType::DisclosureIndicator);
    snapshot("archive");

    // FAD 2023: the wait shows at once and the year is read once from the cloud.
    table->tapRowAtIndexPath({1, 4});
    EXPECT_TRUE(archive->hud()->isShown());
    settle();
    auto year = top<MyEventsListViewController>();
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->titlePage()->text(), "Anno 2023");
    EXPECT_EQ(idsOf(year->toShow()), (std::vector<std::string>{"401"}));
    // Opening a year sets the shared kind selection to the tapped section's kind.
    EXPECT_EQ(MyEventFilterManager::instance().selections().eventTypeIds,
              (std::vector<std::string>{kFAD}));
    EXPECT_FALSE(archive->hud()->isShown());
    // The year is marked downloaded, so later taps read it from the local store.
    EXPECT_TRUE(MyEventConstantsManager::isDownloadedByYear(2023));

    // The year is now answered from the store at once: the overlay never shows, even offline.
    nav->popViewControllerAnimated(false);
    pump();
    // The read failure proves that no cloud read happens for a year already downloaded.
    backend->setReadFailure(
        platform::rtdb::DatabaseError{platform::rtdb::ErrorCode::NetworkError, "offline"});
    table->tapRowAtIndexPath({0, 4});
    pump();
    // Waits 400 ms so that an overlay shown after a delay would have appeared by now.
    loop().advance(400ms);
    EXPECT_FALSE(archive->hud()->isShown());
    year = top<MyEventsListViewController>();
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(idsOf(year->toShow()), (std::vector<std::string>{"402"}));
}

TEST_F(ArchiveTest, AYearWithoutCoursesOpensAnEmptyListThatSaysSo) {
    // FAD 2020: the cloud holds no event of that year.
    archive->tableView()->tapRowAtIndexPath({1, 1});
    settle();
    // An empty year is not treated as a connection error.
    EXPECT_FALSE(presentedAlert()) << "no connection error for an empty year";
    auto year = top<MyEventsListViewController>();
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->titlePage()->text(), "Anno 2020");
    EXPECT_TRUE(year->toShow().empty());
    ASSERT_NE(year->emptyListLabel(), nullptr);
    EXPECT_TRUE(year->emptyListLabel()->isVisible());
    EXPECT_EQ(year->emptyListLabel()->text(), ui::loc("strlocArchiveNoEventsInYear"));
    // An empty year is not marked downloaded, so the next tap asks the cloud again.
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2020)) << "asked again next time";
    snapshot("archive-empty-year");
}

TEST_F(ArchiveTest, AYearWithoutCoursesOfTheChosenKindSaysSo) {
    // FSC 2023: the year has a FAD and a RES course, none of this kind.
    ASSERT_TRUE(real_input::activate(&window));
    // Section 2 is FSC, and row 4 is 2023.
    real_input::click(cellAt(archive->tableView(), 2, 4));
    settle();
    auto year = top<MyEventsListViewController>();
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->titlePage()->text(), "Anno 2023");
    EXPECT_TRUE(year->toShow().empty());
    ASSERT_NE(year->emptyListLabel(), nullptr);
    EXPECT_TRUE(year->emptyListLabel()->isVisible());
    EXPECT_EQ(year->emptyListLabel()->text(), ui::loc("strlocArchiveNoEventsInYear"));
    snapshot("archive-empty-kind");

    // A year list that the search empties says so too, and stops once the text is gone.
    real_input::click(year->view()->findChild<QPushButton*>("backButton"));
    pump();
    // FAD 2023 is already downloaded and holds 401, so the empty label stays hidden.
    real_input::click(cellAt(archive->tableView(), 1, 4));
    settle();
    year = top<MyEventsListViewController>();
    ASSERT_NE(year, nullptr);
    ASSERT_EQ(idsOf(year->toShow()), (std::vector<std::string>{"401"}));
    ASSERT_NE(year->emptyListLabel(), nullptr);
    EXPECT_FALSE(year->emptyListLabel()->isVisible());
    real_input::click(year->searchBar()->textField());
    // A search that matches nothing also shows the empty label.
    real_input::type("nessun corso ha questo titolo");
    EXPECT_TRUE(year->toShow().empty());
    EXPECT_TRUE(year->emptyListLabel()->isVisible());
    real_input::press(Qt::Key_A, Qt::ControlModifier);
    real_input::press(Qt::Key_Backspace);
    EXPECT_FALSE(year->emptyListLabel()->isVisible());
}

TEST_F(ArchiveTest, AFailedReadShowsTheConnectionAlertAndTheYearCanBeTriedAgain) {
    backend->setReadFailure(
        platform::rtdb::DatabaseError{platform::rtdb::ErrorCode::NetworkError, "offline"});
    // A failed read pushes nothing and shows the connection alert with a title and no message.
    archive->tableView()->tapRowAtIndexPath({1, 4});
    settle();
    EXPECT_EQ(top<MyEventsArchiveViewController>(), archive) << "nothing is opened";
    auto alert = presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), ui::loc("strlocErrorConnection"));
    EXPECT_FALSE(alert->message().has_value());
    EXPECT_FALSE(archive->hud()->isShown());
    snapshot("archive-error");
    // Action 0 dismisses the alert. The year is still not marked downloaded, so it will be read
    // again.
    alert->tapActionAtIndex(0);
    pump();
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));

    // With the failure cleared, the same tap reads the year and opens its list.
    backend->setReadFailure(std::nullopt);
    archive->tableView()->tapRowAtIndexPath({1, 4});
    settle();
    ASSERT_NE(top<MyEventsListViewController>(), nullptr);
}

TEST_F(ArchiveTest, OneKindHasOneSectionAndNoYearBefore2019) {
    // An archive made for one kind has a single section with no header text.
    auto fad = push(std::make_shared<MyEventsArchiveViewController>(kFAD));
    EXPECT_EQ(fad->tableView()->numberOfSections(), 1);
    EXPECT_TRUE(fad->tableView()->headerViewForSection(0) == nullptr ||
                fad->tableView()->headerViewForSection(0)->text().isEmpty());
    fad->tableView()->tapRowAtIndexPath({0, 4});
    settle();
    auto year = top<MyEventsListViewController>();
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(idsOf(year->toShow()), (std::vector<std::string>{"401"}));

    // The fake clock moves to 2018, before the first year 2019. When the archive appears again,
    // its years are worked out again from the clock, so none remain and the section has no rows.
    platform::current().fakeClock()->set(testing_support::romeTime("2018-12-31 23:00:00"));
    nav->popToViewController(fad.get(), false);
    pump();
    EXPECT_TRUE(fad->yearsToShow().empty());
    EXPECT_EQ(fad->tableView()->numberOfRowsInSection(0), 0);
}

} // namespace
} // namespace screens_test
