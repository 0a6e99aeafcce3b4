// What a screen reader gets from the screens: the accessibility tree Qt hands to the desktop
// (QAccessibleInterface), with its names, roles, states and reading order.
#include "../ui/AccessibilityEvents.h"
#include "../ui/RealInput.h"
#include "ScreensTestSupport.h"
#include "screens/MyEventDetailsViewController.h"
#include "screens/MyEventSubscriptionViewController.h"
#include "screens/MyEventsListViewController.h"
#include "screens/MyInfoCreditsEcmRequestViewController.h"
#include "screens/MyNewsViewController.h"
#include "screens/MyPickerStringMultiValueKeyViewController.h"
#include "screens/ScreenDirectory.h"
#include "services/MyApp.h"
#include "services/MyDataManager.h"
#include "services/MyEventsManager.h"
#include "ui/SearchBar.h"
#include "ui/Strings.h"
#include "viewers/AutoSingleLabelTableViewCell.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace screens_test {
namespace {

using screen_directory::Screen;

// Returns null when Qt has no interface for the object, so callers that dereference it depend on
// the widget being accessible.
QAccessibleInterface* accessible(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

QString spokenName(QObject* o) {
    QAccessibleInterface* a = accessible(o);
    // Gives "<no interface>" rather than an empty name, so a failed expectation shows that the
    // interface was missing, not that the name was blank.
    return a ? a->text(QAccessible::Name) : QString("<no interface>");
}

// Every name and text under a node, as a screen reader reading the node whole meets them.
QStringList everythingSaid(QAccessibleInterface* node) {
    QStringList said;
    // A null node yields nothing, and an invisible node is skipped together with its whole
    // subtree, because a screen reader does not reach it.
    if (!node || node->state().invisible) return said;
    // Both the name and the value are gathered, because either could carry a drawn mark such as
    // the chevron or the tick that the tests require never to be spoken.
    said << node->text(QAccessible::Name) << node->text(QAccessible::Value);
    for (int i = 0; i < node->childCount(); ++i)
        said << everythingSaid(node->child(i));
    return said;
}

// The shown children of a list's viewport, in the order a screen reader reads them.
QStringList readingOrder(ui::TableView* table) {
    QStringList out;
    // Reads the viewport's accessible children, not the table's, and assumes the viewport has an
    // interface.
    QAccessibleInterface* port = accessible(table->viewport());
    for (int i = 0; i < port->childCount(); ++i) {
        QAccessibleInterface* child = port->child(i);
        // Invisible children are dropped so that the result can be compared item for item with
        // shownOrder.
        if (!child->state().invisible) out << child->text(QAccessible::Name);
    }
    return out;
}

// The same rows and headers as the user sees them, top to bottom.
QStringList shownOrder(ui::TableView* table) {
    // Each shown widget is paired with its y position, so that rows and headers gathered in two
    // separate passes can be merged by where they sit.
    std::vector<std::pair<int, QString>> shown;
    // Only AutoSingleLabelTableViewCell rows count here; a visible cell of any other type is left
    // out of the order.
    for (auto* cell : table->visibleCells())
        if (auto* row = qobject_cast<AutoSingleLabelTableViewCell*>(cell); row && row->isVisible())
            shown.emplace_back(row->y(), row->myLabel()->text());
    // Headers are looked up per section because they are not among visibleCells; a section with no
    // header or a hidden one adds nothing.
    for (int s = 0; s < table->numberOfSections(); ++s)
        if (QLabel* h = table->headerViewForSection(s); h && h->isVisible())
            shown.emplace_back(h->y(), h->text());
    // The sort uses y alone and std::sort is not stable, so two items at the same y come out in no
    // fixed order.
    std::sort(shown.begin(), shown.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& [y, text] : shown)
        out << text;
    return out;
}

class ScreenReaderTest : public ScreensTest {
protected:
    // Stores the three kinds, leader "37" and three RES events; 701 runs across two days, while
    // 702 and 703 each start and end on the same day.
    void SetUp() override {
        storeKinds();
        storeLeader("37", {{"name", "Chiara"}, {"surname", "Bellini"}, {"email", "c@example.org"}});
        storeEvent(701, kRES, "20240620", "20240621", {{"utente", "37"}});
        storeEvent(702, kRES, "20240701", "20240701");
        storeEvent(703, kRES, "20240801", "20240801");
    }
    // Dereferences the lookup for "701" directly, so it relies on SetUp having stored that event.
    MyEvent event() { return *MyApp::dataManager()->eventsManager()->getEvent("701"); }
};

TEST_F(ScreenReaderTest, FormFieldsAndTheSearchFieldAreNamedByWhatTheyAskFor) {
    using Make = std::function<std::shared_ptr<ui::ViewController>()>;
    // Each entry names a form, says how to build it, and lists its line edits by object name, each
    // paired with the string key whose localized text must be that field's spoken name.
    const struct {
        const char* form;
        Make make;
        std::vector<std::pair<const char*, const char*>> fields; // object name, label key
    } forms[] = {
        {"subscription",
         [&] { return std::make_shared<MyEventSubscriptionViewController>(event()); },
         {{"inputName", "strlocForm_Name"},
          {"inputSurname", "strlocForm_Surname"},
          {"inputEmail", "strlocForm_Email"}}},
        {"ECM credits",
         [] { return std::make_shared<MyInfoCreditsEcmRequestViewController>(); },
         {{"inputName", "strlocForm_Name"},
          {"inputSurname", "strlocForm_Surname"},
          {"inputCF", "strlocForm_FiscalCode"}}},
    };
    // Each form is pushed, checked and popped back to the root before the next, so findChild sees
    // only one form's fields at a time.
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        auto screen = push(form.make());
        for (const auto& [name, key] : form.fields) {
            auto* field = screen->view()->findChild<QLineEdit*>(name);
            ASSERT_NE(field, nullptr) << name;
            ASSERT_NE(accessible(field), nullptr);
            EXPECT_EQ(accessible(field)->role(), QAccessible::EditableText) << name;
            EXPECT_EQ(spokenName(field), ui::loc(key)) << name;
        }
        nav->popToRootViewControllerAnimated(false);
        pump();
    }

    // The search field says what it is for; once it holds text, its clear button says what it
    // does.
    auto list = std::dynamic_pointer_cast<MyEventsListViewController>(
        push(screen_directory::make(Screen::EventsRES)));
    ASSERT_NE(list, nullptr);
    // The window must be active for the real clicks and typing below to reach the widgets.
    ASSERT_TRUE(real_input::activate(&window));
    auto* search = list->view()->findChild<ui::SearchBar*>()->textField();
    EXPECT_EQ(accessible(search)->role(), QAccessible::EditableText);
    EXPECT_EQ(spokenName(search), ui::loc("strlocSearch_Placeholder"));
    real_input::click(search);
    real_input::type("Corso");
    // The clear button is taken as the last visible QToolButton under the field; it is sought only
    // after "Corso" has been typed, because the test expects it to show once there is text.
    QToolButton* clear = nullptr;
    for (auto* b : search->findChildren<QToolButton*>())
        if (b->isVisible()) clear = b;
    ASSERT_NE(clear, nullptr) << "no clear button shows";
    EXPECT_EQ(accessible(clear)->role(), QAccessible::Button);
    EXPECT_EQ(spokenName(clear), ui::loc("strlocAccess_SearchClear"));
    real_input::click(clear);
    // Clicking the clear button must leave the field empty, not just announce itself.
    EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(ScreenReaderTest, AListIsReadTopToBottomWithItsHeadersInPlaceAfterAReturn) {
    auto archive = push(screen_directory::make(Screen::Archive));
    auto* table = archive->view()->findChild<ui::TableView*>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(real_input::activate(&window));
    // Three scroll positions are checked: the top, partway down, and 100000, which the scroll bar
    // clamps to its maximum, that is, the bottom.
    for (int scroll : {0, 200, 100000}) {
        SCOPED_TRACE("scrolled to " + std::to_string(scroll));
        table->verticalScrollBar()->setValue(scroll);
        pump();
        // Each position is checked twice, each time after coverAndReturn has covered the screen
        // and shown it again, so the order must still hold after a second return.
        for (int visit = 0; visit < 2; ++visit) {
            coverAndReturn();
            const QStringList shown = shownOrder(table);
            // At least five entries, one of them FAD or FSC, keep the comparison below from
            // passing on two lists that are empty or nearly so.
            ASSERT_GE(shown.size(), 5);
            ASSERT_TRUE(shown.contains("FAD") || shown.contains("FSC"));
            // Both orders are joined with " / " so that a mismatch prints the two sequences side
            // by side.
            EXPECT_EQ(readingOrder(table).join(" / ").toStdString(),
                      shown.join(" / ").toStdString());
            // Every visible cell must be a list item, and nothing spoken anywhere under it may
            // contain the drawn chevron.
            for (auto* cell : table->visibleCells()) {
                EXPECT_EQ(accessible(cell)->role(), QAccessible::ListItem);
                // The chevron is drawn, not read.
                const QStringList said = everythingSaid(accessible(cell));
                EXPECT_FALSE(said.join(" ").contains(QStringLiteral("›")))
                    << said.join(" | ").toStdString();
            }
        }
    }
}

TEST_F(ScreenReaderTest, APickersTickedRowsAreCheckedNotAMarkReadAloud) {
    // With "b" passed first and "c" in the optional list, the expectations below have row b ticked
    // at the start and row c not checkable.
    auto picker = push(std::make_shared<MyPickerStringMultiValueKeyViewController>(
        std::vector<std::string>{"b"}, std::vector<std::string>{"a", "b", "c"},
        std::optional<std::vector<std::string>>(std::vector<std::string>{"c"}),
        std::vector<std::string>{"Medico (2)", "Infermiere (1)", "Farmacista (0)"}, "Titolo"));
    ASSERT_TRUE(real_input::activate(&window));
    auto* table = picker->tableView();
    struct Row {
        bool checkable, checked;
    };
    // For each row, cellAt scrolls it into view; its checkable and checked flags must match the
    // expectation, and no "✓" may appear in anything spoken under it.
    auto expectRows = [&](std::vector<Row> rows) {
        for (int r = 0; r < int(rows.size()); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            QAccessibleInterface* row = accessible(cellAt(table, 0, r));
            const QAccessible::State state = row->state();
            EXPECT_EQ(bool(state.checkable), rows[r].checkable);
            EXPECT_EQ(bool(state.checked), rows[r].checked);
            const QStringList said = everythingSaid(row);
            EXPECT_FALSE(said.join(" ").contains(QStringLiteral("✓")))
                << said.join(" | ").toStdString();
        }
    };
    // The greyed row cannot be ticked.
    expectRows({{true, false}, {true, true}, {false, false}});
    EXPECT_EQ(spokenName(cellAt(table, 0, 0)), "Medico (2)");
    // Clicking row 0 ticks it while row b stays ticked, so several values can be ticked at once;
    // clicking row 1 then unticks b.
    real_input::click(cellAt(table, 0, 0));
    pump();
    expectRows({{true, true}, {true, true}, {false, false}});
    real_input::click(cellAt(table, 0, 1));
    pump();
    expectRows({{true, true}, {true, false}, {false, false}});
}

// A picker is titled by the facet it edits, the same words seen at its top and heard as the
// window's name; with nothing to choose (RES facets without RES courses) it says so.
TEST_F(ScreenReaderTest, APickerShowsTheTitleItIsHeardByAndSaysWhenThereIsNothingToChoose) {
    const QString title = QStringLiteral("Scegli le professioni");
    // Runs once with two values and once with none; the same ids are passed as both the values and
    // the optional list.
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "no values" : "values");
        const std::vector<std::string> ids =
            empty ? std::vector<std::string>{} : std::vector<std::string>{"a", "b"};
        auto picker = push(std::make_shared<MyPickerStringMultiValueKeyViewController>(
            std::nullopt, ids, ids, title));
        ASSERT_TRUE(real_input::activate(&window));
        pump();
        auto* shownTitle = picker->view()->findChild<QLabel*>("pageTitle");
        ASSERT_NE(shownTitle, nullptr);
        EXPECT_TRUE(shownTitle->isVisible());
        EXPECT_EQ(shownTitle->text(), title);
        // The window's accessible name must be the same title that is shown at the top.
        EXPECT_EQ(window.accessibleName(), title);
        auto* nothing = picker->view()->findChild<QLabel*>("emptyListLabel");
        // The empty label must show exactly when there are no values; with values it may be absent
        // or hidden.
        EXPECT_EQ(nothing && nothing->isVisible(), empty);
        if (empty) {
            EXPECT_EQ(nothing->text(), ui::loc("strlocPicker_NothingToChoose"));
            snapshot("picker-nothing-to-choose");
        }
        // Popped after each run so that the next push starts from the root and findChild sees only
        // the new picker.
        nav->popViewControllerAnimated(false);
        pump();
    }
}

TEST_F(ScreenReaderTest, TheDetailsTabsArePageTabs) {
    auto details = push(std::make_shared<MyEventDetailsViewController>(event()));
    ASSERT_TRUE(real_input::activate(&window));
    QWidget* view = details->view();
    auto* tabs = view->findChild<QWidget*>("tabs");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(accessible(tabs)->role(), QAccessible::PageTabList);
    const struct {
        const char* object;
        const char* key;
    } tabCases[] = {
        {"tabDetailsButton", "strlocEvent_Details_Tab_Details"},
        {"tabRationalButton", "strlocEvent_Details_Tab_Rational"},
        {"tabMenuButton", "strlocEvent_Details_Tab_Menu"},
    };
    // Returns the names of the tabs whose state is selected, joined by commas, and fails if any
    // tab reports itself checkable; one name is expected whenever one tab is chosen.
    auto selected = [&] {
        QStringList names;
        for (const auto& t : tabCases) {
            QAccessibleInterface* tab = accessible(view->findChild<QPushButton*>(t.object));
            EXPECT_FALSE(tab->state().checkable) << t.object;
            if (tab->state().selected) names << tab->text(QAccessible::Name);
        }
        return names.join(",");
    };
    for (const auto& t : tabCases) {
        auto* button = view->findChild<QPushButton*>(t.object);
        ASSERT_NE(button, nullptr) << t.object;
        QAccessibleInterface* tab = accessible(button);
        EXPECT_EQ(tab->role(), QAccessible::PageTab) << t.object;
        EXPECT_EQ(tab->text(QAccessible::Name), ui::loc(t.key));
        EXPECT_TRUE(tab->state().selectable);
        // The press action must be offered, since the test later uses it as a screen reader would
        // to choose a tab.
        EXPECT_TRUE(tab->actionInterface() && tab->actionInterface()->actionNames().contains(
                                                  QAccessibleActionInterface::pressAction()));
    }
    EXPECT_EQ(selected(), ui::loc("strlocEvent_Details_Tab_Details"));
    // Choosing a tab is told as the tab list's selection: the tab chosen is selected, the one
    // left is not; nothing is told as a check box's state.
    struct Told {
        QAccessible::Event type;
        QString name;
        bool checkedChanged;
        bool selected;
    };
    // Static because installUpdateHandler takes a plain function pointer, so the lambda cannot
    // capture; it is cleared first so events from an earlier run of the test are not counted.
    static std::vector<Told> told;
    told.clear();
    // Records only events on page tabs: the event type, the tab's name, whether a StateChanged
    // event flipped checked, and whether the tab was selected when the event arrived.
    QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
        QAccessibleInterface* a = e->accessibleInterface();
        if (!a || a->role() != QAccessible::PageTab) return;
        const bool checkedChanged =
            e->type() == QAccessible::StateChanged &&
            static_cast<QAccessibleStateChangeEvent*>(e)->changedStates().checked;
        told.push_back(
            {e->type(), a->text(QAccessible::Name), checkedChanged, bool(a->state().selected)});
    });
    // Events are turned on only around the click, and the handler is removed before the checks, so
    // only the events of this one tab change are recorded.
    ui_test::setAccessibilityEventsOn(true);
    real_input::click(view->findChild<QPushButton*>("tabRationalButton"));
    ui_test::setAccessibilityEventsOn(false);
    QAccessible::installUpdateHandler(nullptr);
    EXPECT_EQ(selected(), ui::loc("strlocEvent_Details_Tab_Rational"));
    bool chosenTold = false, leftTold = false;
    for (const Told& t : told) {
        EXPECT_FALSE(t.checkedChanged) << t.name.toStdString() << " told as checked or not";
        // Either SelectionAdd or Selection counts as telling that the chosen tab is selected.
        if (t.type == QAccessible::SelectionAdd || t.type == QAccessible::Selection)
            chosenTold =
                chosenTold || (t.name == ui::loc("strlocEvent_Details_Tab_Rational") && t.selected);
        if (t.type == QAccessible::SelectionRemove)
            leftTold =
                leftTold || (t.name == ui::loc("strlocEvent_Details_Tab_Details") && !t.selected);
    }
    EXPECT_TRUE(chosenTold) << "the chosen tab is not told selected";
    EXPECT_TRUE(leftTold) << "the tab left is not told unselected";
    // A screen reader's press action is a tap.
    accessible(view->findChild<QPushButton*>("tabDetailsButton"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected(), ui::loc("strlocEvent_Details_Tab_Details"));
}

// The news screen's only line is what the screen says: the focus comes to it, Tab reaches it,
// and it is heard by its words.
TEST_F(ScreenReaderTest, TheNewsLineTakesTheFocusAndIsHeard) {
    auto news = push(std::make_shared<MyNewsViewController>());
    ASSERT_TRUE(real_input::activate(&window));
    pump();
    auto* line = news->view()->findChild<QLabel*>("newsMessage");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(spokenName(line), ui::loc("strlocNews_Message"));
    // The line must hold the focus as soon as the screen is shown, before any Tab is pressed.
    EXPECT_EQ(real_input::focused(), line) << "the screen's first control after its Indietro";
    QStringList reached;
    // Four Tab presses record the object name of each widget that gets the focus; both the line
    // and the back button must be reached among them.
    for (int i = 0; i < 4; ++i) {
        real_input::press(Qt::Key_Tab);
        if (QWidget* f = real_input::focused()) reached << f->objectName();
    }
    EXPECT_TRUE(reached.contains("newsMessage")) << reached.join(", ").toStdString();
    EXPECT_TRUE(reached.contains("backButton")) << reached.join(", ").toStdString();
}

TEST_F(ScreenReaderTest, TheListStarKeepsTheKeyboardAsItTurnsOnAndOff) {
    auto list = std::dynamic_pointer_cast<MyEventsListViewController>(
        push(screen_directory::make(Screen::EventsRES)));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(real_input::activate(&window));
    // Into the window, then Tab to the star, as a keyboard user does.
    real_input::click(list->view()->findChild<ui::SearchBar*>()->textField());
    // Presses Tab up to 40 times until the off star has the focus; the assertion that follows
    // fails if it never does.
    for (int i = 0; i < 40 && real_input::focused() != list->buttonFavoriteOff(); ++i)
        real_input::press(Qt::Key_Tab);
    ASSERT_EQ(real_input::focused(), list->buttonFavoriteOff());
    // Space presses the focused star; the on star must then show and hold the focus, and be heard
    // by its own name.
    real_input::press(Qt::Key_Space);
    ASSERT_FALSE(list->buttonFavoriteOn()->isHidden());
    EXPECT_EQ(real_input::focused(), list->buttonFavoriteOn());
    EXPECT_EQ(spokenName(real_input::focused()), ui::loc("strlocAccess_ListFavoriteOn"));
    // A second Space turns the star off again, and the focus and the spoken name must follow to
    // the off star.
    real_input::press(Qt::Key_Space);
    ASSERT_FALSE(list->buttonFavoriteOff()->isHidden());
    EXPECT_EQ(real_input::focused(), list->buttonFavoriteOff());
    EXPECT_EQ(spokenName(real_input::focused()), ui::loc("strlocAccess_ListFavoriteOff"));
}

} // namespace
} // namespace screens_test
