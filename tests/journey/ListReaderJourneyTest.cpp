// A screen-reader user in the course lists: what the list shows instead of rows is heard, the
// focus given back to a row is heard as that row last, and Home keeps the first section's header
// in sight.
#include "HeardEvents.h"
#include "JourneySupport.h"
#include "ui/Strings.h"
#include "ui/TableView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace journey {
namespace {

class ListReaderJourney : public JourneyTest {
protected:
    // Listens to what Qt tells the desktop's screen-reader bridge, as Orca hears it.
    void listen() { heard.listen(); }
    // Tabs from the search field until the list has the keyboard.
    [[nodiscard]] bool focusList() {
        if (findNamed("searchField") && !tapNamed("searchField")) return false;
        for (int i = 0; i < 10 && QApplication::focusWidget() != table(); ++i)
            key(Qt::Key_Tab);
        return QApplication::focusWidget() == table();
    }
    static QAccessibleInterface* accessible(QObject* o) {
        return QAccessible::queryAccessibleInterface(o);
    }

    HeardEvents heard;
};

TEST_F(ListReaderJourney, TheFocusGivenBackToARowIsHeardAsThatRowLast) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi FAD"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return visibleRows().size() >= 2; }));
    ui::TableView* list = table();
    ASSERT_TRUE(focusList());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_TRUE(waitUntilIdle());
    auto marked = list->currentIndexPath();
    ASSERT_TRUE(marked);
    const QString row = accessible(list->cellForRowAtIndexPath(*marked))->text(QAccessible::Name);
    ASSERT_FALSE(row.isEmpty());

    // Back from the row opened with Return, and from the filter screen: the row is heard last,
    // and the list itself is not heard after it.
    listen();
    for (bool details : {true, false}) {
        SCOPED_TRACE(details ? "back from the details" : "back from the filter");
        if (details)
            key(Qt::Key_Return);
        else
            ASSERT_TRUE(tapNamed("filterButton"));
        ASSERT_TRUE(eventually([&] { return screenTitle() != "EVENTI"; }));
        ASSERT_TRUE(waitUntilIdle());
        heard.clear();
        key(Qt::Key_Left, Qt::AltModifier);
        ASSERT_TRUE(waitForTitle("EVENTI"));
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_EQ(QApplication::focusWidget(), list);
        std::vector<const HeardEvent*> focus;
        for (const auto& h : heard)
            if (h.type == QAccessible::Focus) focus.push_back(&h);
        ASSERT_FALSE(focus.empty()) << "the focus came back unheard";
        EXPECT_EQ(focus.back()->role, QAccessible::ListItem) << focus.back()->name.toStdString();
        EXPECT_EQ(focus.back()->name, row);
        bool rowHeard = false;
        for (const HeardEvent* h : focus) {
            rowHeard = rowHeard || h->name == row;
            EXPECT_FALSE(rowHeard && h->object == list)
                << "the list was heard after its row: \"" << h->name.toStdString() << "\"";
        }
    }
}

// Return ends a search typed from the keyboard: the keys go on in its results, from the first
// course, marked and heard as that course; a search without results keeps the field to mend it.
TEST_F(ListReaderJourney, ReturnInTheSearchTakesTheKeysToItsResultsOrKeepsThemInTheField) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi FAD"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return visibleRows().size() >= 2; }));
    ui::TableView* list = table();
    ASSERT_TRUE(list);
    auto* field = qobject_cast<QLineEdit*>(findNamed("searchField"));
    ASSERT_TRUE(field);
    for (int i = 0; i < 10 && QApplication::focusWidget() != field; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    type("a"); // in the titles of most courses
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_GE(list->numberOfSections(), 1);
    listen();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(QApplication::focusWidget(), list);
    ASSERT_EQ(list->currentIndexPath(), (ui::IndexPath{0, 0}));
    ui::TableViewCell* first = list->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible() && first->isHighlighted()) << "the row is marked";
    std::vector<const HeardEvent*> focus;
    for (const auto& h : heard)
        if (h.type == QAccessible::Focus) focus.push_back(&h);
    ASSERT_FALSE(focus.empty()) << "the focus went unheard";
    EXPECT_EQ(focus.back()->object, first);
    EXPECT_EQ(focus.back()->role, QAccessible::ListItem);
    EXPECT_TRUE(focus.back()->focused);
    // The keys go on from there.
    if (list->numberOfSections() > 1) {
        key(Qt::Key_Down);
        EXPECT_TRUE(eventually([&] { return list->currentIndexPath() == ui::IndexPath{1, 0}; }));
    }

    // Nothing found: Return leaves the keys in the field, where the search is mended.
    for (int i = 0; i < 10 && QApplication::focusWidget() != field; ++i)
        key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), field);
    key(Qt::Key_A, Qt::ControlModifier);
    type("zzq");
    ASSERT_TRUE(waitForText(ui::loc("strlocEvents_NoSearchMatch")));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(QApplication::focusWidget(), field);
    key(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "zz") << "typing goes on in the field";
}

TEST_F(ListReaderJourney, ALineShownInsteadOfRowsIsInTheListAndHeardAsItAppears) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi FAD"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return visibleRows().size() >= 2; }));
    ui::TableView* list = table();
    QAccessibleInterface* listed = accessible(list);
    ASSERT_TRUE(tapNamed("searchField"));
    listen();

    // Typed until no course matches.
    type("zzq");
    const QString none = ui::loc("strlocEvents_NoSearchMatch");
    ASSERT_TRUE(waitForText(none));
    ASSERT_TRUE(waitUntilIdle());
    QLabel* line = list->emptyTextLabel();
    ASSERT_TRUE(line);
    QAccessibleInterface* said = accessible(line);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text(QAccessible::Name), none);
    EXPECT_EQ(said->role(), QAccessible::Notification);
    EXPECT_EQ(said->parent(), listed);
    ASSERT_GT(listed->childCount(), 0);
    EXPECT_EQ(listed->tableInterface()->rowCount(), 0);
    EXPECT_EQ(listed->child(listed->indexOfChild(said)), said);
    QStringList children;
    for (int i = 0; i < listed->childCount(); ++i)
        children << listed->child(i)->text(QAccessible::Name);
    EXPECT_EQ(children, QStringList{none});
    int shown = 0;
    for (const auto& h : heard)
        if (h.object == line && h.type == QAccessible::ObjectShow) {
            ++shown;
            EXPECT_EQ(h.name, none);
            EXPECT_EQ(h.role, QAccessible::Notification);
        }
    // Each keystroke is a search: the ones that end empty are each told.
    EXPECT_GE(shown, 1) << "the line is not told as it appears";
    EXPECT_LE(shown, 3) << "told more often than searches ended empty";

    // Another search that matches nothing is told again, once; clearing the search takes the
    // line away.
    heard.clear();
    type("z");
    ASSERT_TRUE(waitUntilIdle());
    int again = 0;
    for (const auto& h : heard)
        if (h.object == line) {
            EXPECT_EQ(h.type, QAccessible::ObjectShow);
            again += h.type == QAccessible::ObjectShow;
        }
    EXPECT_EQ(again, 1) << "a new search that ends empty is told as the first one was";
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Backspace);
    ASSERT_TRUE(eventually([&] { return visibleRows().size() >= 2; }));
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(listed->indexOfChild(said), -1);
}

// The line of an empty list is said once, after the screen's title and its focus, while its
// screen is on top: never from the screen sliding away after the list was left, phone-sized or
// wide.
class EmptyLineJourney : public ListReaderJourney {
protected:
    // Where the line was told among what was heard: after the window's name and a focus, once.
    void expectToldOnceAfterTitle(QLabel* line, const char* where) {
        int told = 0, named = -1, focused = -1, at = -1;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const HeardEvent& h = heard[i];
            if (h.object.data() == window() && h.type == QAccessible::NameChanged) named = int(i);
            if (h.type == QAccessible::Focus) focused = int(i);
            if (h.object == line && h.type == QAccessible::ObjectShow) {
                ++told;
                at = int(i);
                EXPECT_EQ(h.role, QAccessible::Notification) << where;
            }
        }
        EXPECT_EQ(told, 1) << where;
        EXPECT_GT(at, named) << where << ": the line before the screen's title";
        EXPECT_GT(at, focused) << where << ": the line before the focus";
    }
    void expectNotTold(QLabel* line, const char* where) {
        for (const auto& h : heard)
            EXPECT_FALSE(h.object == line && h.type == QAccessible::ObjectShow)
                << where << ": the line told off its screen";
    }
};

TEST_F(EmptyLineJourney, TheLineIsSaidAfterTheTitleAndOnlyWhileItsListIsOnTop) {
    keepAnimations();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(waitUntilIdle());
    listen();
    for (const int width : {390, 1280}) {
        SCOPED_TRACE("window " + std::to_string(width) + " wide");
        window()->resize(width, 844);
        ASSERT_TRUE(waitUntilIdle());

        // No favourite yet: the list says so as it comes.
        heard.clear();
        ASSERT_TRUE(tap("Preferiti"));
        ASSERT_TRUE(waitForTitle("Preferiti"));
        ASSERT_TRUE(waitUntilIdle());
        QLabel* favourites = table() ? table()->emptyTextLabel() : nullptr;
        ASSERT_TRUE(favourites && favourites->isVisible());
        expectToldOnceAfterTitle(favourites, "empty Preferiti");
        heard.clear();
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Catalogo ECM"));
        ASSERT_TRUE(waitUntilIdle());
        expectNotTold(favourites, "back from Preferiti");

        // A search that matches nothing, then back to the home screen.
        ASSERT_TRUE(tap("Corsi FAD"));
        ASSERT_TRUE(waitForTitle("EVENTI"));
        ASSERT_TRUE(eventually([&] { return visibleRows().size() >= 2; }));
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(tapNamed("searchField"));
        type("zzq");
        ASSERT_TRUE(waitForText(ui::loc("strlocEvents_NoSearchMatch")));
        ASSERT_TRUE(waitUntilIdle());
        QLabel* search = table()->emptyTextLabel();
        ASSERT_TRUE(search);
        heard.clear();
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Catalogo ECM"));
        ASSERT_TRUE(waitUntilIdle());
        expectNotTold(search, "back from a search with no match");
    }
}

TEST_F(ListReaderJourney, HomeKeepsTheFirstSectionsHeaderInSight) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Archivio"));
    ASSERT_TRUE(waitForTitle("Archivio"));
    ASSERT_TRUE(eventually([&] { return visibleRows().size() >= 2; }));
    ui::TableView* list = table();
    ASSERT_EQ(list->numberOfSections(), 3);
    ASSERT_TRUE(focusList());
    auto headerInSight = [&](int section) {
        QLabel* header = list->headerViewForSection(section);
        return header && header->isVisible() &&
               list->viewport()->rect().contains(header->geometry());
    };
    for (int k : {Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Home,
                  Qt::Key_End, Qt::Key_Up, Qt::Key_Home}) {
        key(k);
        ASSERT_TRUE(waitUntilIdle());
    }
    ASSERT_EQ(list->currentIndexPath(), (ui::IndexPath{0, 0}));
    EXPECT_TRUE(headerInSight(0)) << "RES is out of sight after Home";
    EXPECT_EQ(list->headerViewForSection(0)->text(), "RES");
}

} // namespace
} // namespace journey
