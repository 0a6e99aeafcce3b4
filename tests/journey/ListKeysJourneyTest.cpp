// A user who walks a kind's list with the keyboard and a screen reader: the row the keys mark is
// the one shown and the one heard, Page Down and End keep it in sight, Return opens it.
#include "../ui/CachingScreenReader.h"
#include "JourneySupport.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>

namespace journey {
namespace {

class ListKeysJourney : public JourneyTest {
protected:
    ui::TableViewCell* markedCell() const {
        ui::TableView* list = table();
        auto ip = list ? list->currentIndexPath() : std::nullopt;
        return ip ? list->cellForRowAtIndexPath(*ip) : nullptr;
    }
    // The marked row's place among all the rows of the list (a course list has a section of
    // one row per course).
    int markedRow() const {
        auto ip = table()->currentIndexPath();
        if (!ip) return -1;
        int place = ip->row;
        for (int s = 0; s < ip->section; ++s)
            place += table()->numberOfRowsInSection(s);
        return place;
    }
    int rowCount() const {
        int rows = 0;
        for (int s = 0; s < table()->numberOfSections(); ++s)
            rows += table()->numberOfRowsInSection(s);
        return rows;
    }
    // The marked row is drawn as marked and lies whole in the list's view.
    bool markedInSight() const {
        ui::TableViewCell* cell = markedCell();
        if (!cell || !cell->isVisible() || !cell->isHighlighted()) return false;
        return table()->viewport()->rect().contains(cell->geometry());
    }
    static QString courseTitle(const QWidget* cell) {
        auto* title = cell ? cell->findChild<QLabel*>("titleLabel") : nullptr;
        return title ? title->text() : QString();
    }
    static QAccessibleInterface* accessible(QObject* o) {
        return QAccessible::queryAccessibleInterface(o);
    }
};

TEST_F(ListKeysJourney, TheRowTheKeysMarkIsTheRowShownHeardAndOpened) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi FAD"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return visibleRows().size() >= 2; }));
    ui::TableView* list = table();
    ASSERT_TRUE(list);
    const int count = rowCount();
    ASSERT_GE(count, 8);

    // A list, named by what the user chose on the home screen.
    QAccessibleInterface* listed = accessible(list);
    EXPECT_EQ(listed->role(), QAccessible::List);
    EXPECT_EQ(listed->text(QAccessible::Name), "Corsi FAD");
    ASSERT_NE(listed->tableInterface(), nullptr);
    EXPECT_EQ(listed->tableInterface()->rowCount(), count);

    CachingScreenReader reader;
    ASSERT_TRUE(tapNamed("searchField"));
    for (int i = 0; i < 10 && QApplication::focusWidget() != list; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);

    key(Qt::Key_Home);
    QString before;
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE("row " + std::to_string(row + 1));
        if (row > 0) key(Qt::Key_Down);
        ASSERT_TRUE(eventually([&] { return markedRow() == row; }));
        ASSERT_TRUE(markedInSight());
        ui::TableViewCell* cell = markedCell();
        const QString title = courseTitle(cell);
        ASSERT_FALSE(title.isEmpty());
        ASSERT_NE(title, before) << "two rows alike would not show a stale name";
        before = title;
        // What the reader holds for the focus, and what a fresh read of the focused row says.
        ASSERT_FALSE(reader.heard.empty());
        EXPECT_TRUE(reader.heard.back().contains(title)) << reader.heard.back().toStdString();
        QAccessibleInterface* focused = listed->focusChild();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->object(), cell);
        EXPECT_EQ(focused->text(QAccessible::Name), reader.heard.back());
        ASSERT_NE(focused->tableCellInterface(), nullptr);
        EXPECT_EQ(focused->tableCellInterface()->rowIndex(), row);
    }

    // Page Down: the mark moves on and stays in sight, to the end of the list.
    for (int press = 1; markedRow() < count - 1; ++press) {
        ASSERT_LT(press, count) << "Page Down is stuck at row " << markedRow() + 1;
        const int from = markedRow();
        key(Qt::Key_PageDown);
        ASSERT_TRUE(eventually([&] { return markedRow() > from; }))
            << "press " << press << " from row " << from + 1 << " of " << count;
        EXPECT_TRUE(markedInSight()) << "press " << press;
        EXPECT_TRUE(reader.heard.back().contains(courseTitle(markedCell())));
    }
    key(Qt::Key_Home);
    ASSERT_TRUE(eventually([&] { return markedRow() == 0; }));

    // End marks the last course in sight at once; Return opens that one.
    key(Qt::Key_End);
    ASSERT_TRUE(eventually([&] { return markedRow() == count - 1; }));
    ASSERT_TRUE(markedInSight());
    const QString last = courseTitle(markedCell());
    EXPECT_TRUE(reader.heard.back().contains(last));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    EXPECT_TRUE(waitForText(last));
}

// The pointer: a drag up the list scrolls it and opens nothing; a click on a card cut by the
// bottom of the list opens it without moving the list, which is where the user left it when
// they come back.
TEST_F(ListKeysJourney, ADragScrollsTheListAndAClickedCardLeavesItWhereItWas) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi FAD"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return visibleRows().size() >= 2; }));
    ui::TableView* list = table();
    ASSERT_TRUE(list);
    QWidget* port = list->viewport();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), port->height() / 2);

    const int top = bar->value();
    drag(port->mapTo(window(), QPoint(port->width() / 2, port->height() * 3 / 4)),
         port->mapTo(window(), QPoint(port->width() / 2, port->height() / 4)));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_GT(bar->value(), top) << "the list did not move under the drag";
    EXPECT_EQ(screenTitle(), "EVENTI") << "a drag opened a course";

    // A card cut by the bottom edge, most of it out of sight.
    ui::TableViewCell* cut = nullptr;
    for (int notch = 0; notch < 20 && !cut; ++notch) {
        for (ui::TableViewCell* cell : list->visibleCells())
            if (cell->isVisible() && cell->geometry().bottom() >= port->height() &&
                cell->geometry().top() < port->height() - 40)
                cut = cell;
        if (!cut) wheel(centreOf(port), 1);
    }
    ASSERT_TRUE(cut) << "no card is cut by the bottom of the list";
    const QString title = courseTitle(cut);
    const int left = bar->value();
    ASSERT_TRUE(
        clickAt(port->mapTo(window(), QPoint(port->width() / 2, (cut->y() + port->height()) / 2))));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    EXPECT_TRUE(waitForText(title));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(table()->verticalScrollBar()->value(), left);
}

} // namespace
} // namespace journey
