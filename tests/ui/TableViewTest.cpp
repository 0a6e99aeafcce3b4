/*
 * Tests a table view that keeps only a screenful of cell widgets and reuses them as rows scroll
 * by. `Rows` serves as both the data source and the delegate, and it also records every row the
 * delegate is told was selected. Before each test, the fixture shows a 390×844 table, registers
 * `CountingCell` under "cellIdentifier", wires in `rows` and pumps events once. Each test then
 * changes the row counts, titles or texts of `rows` and calls `reloadData` before it inspects
 * cells, headers, heights, taps or keyboard movement.
 */
#include "ui/TableView.h"

#include "RealInput.h"
#include "UiTestSupport.h"
#include "ui/ViewAdditions.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

using ui::IndexPath;
using ui::TableView;
using ui::TableViewCell;

namespace {

// Goes up by one for each `CountingCell` constructed. `SetUp` sets it back to zero, so a test can
// bound how many widgets its own table ever built, and not only how many it holds now.
int cellsMade = 0;

class CountingCell : public TableViewCell {
public:
    explicit CountingCell(QString id) : TableViewCell(std::move(id)) { ++cellsMade; }
};

// A data source of many rows with optional long texts and section titles.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // The default is one section of 10000 rows. The number of sections is the size of this vector,
    // so tests replace the whole vector before `reloadData`.
    std::vector<int> counts{10000};
    // May be shorter than `counts`: a section without an entry gets an empty title.
    std::vector<QString> titles;
    // Both the cell filling and the tests' expectations read this function, so a test that
    // replaces it changes the labels and the expected names together.
    std::function<QString(IndexPath)> text = [](IndexPath ip) {
        return QStringLiteral("Riga %1").arg(ip.row);
    };
    // Appended in call order; tests compare its size to prove that a tap did or did not reach the
    // delegate.
    std::vector<IndexPath> selected;

    int numberOfSectionsInTableView(TableView&) override { return int(counts.size()); }
    // `s` is not range-checked and must be below `counts.size()`.
    int numberOfRowsInSection(TableView&, int s) override { return counts[s]; }
    QString titleForHeaderInSection(TableView&, int s) override {
        return s < int(titles.size()) ? titles[s] : QString();
    }
    TableViewCell* cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        // The identifier matches the one `SetUp` registers, so the table builds `CountingCell`s
        // for it.
        TableViewCell* cell = t.dequeueReusableCell("cellIdentifier", ip);
        // Resetting before filling keeps a checkmark or disabled interaction left by the cell's
        // previous row from showing on this one.
        ui::resetCell(cell);
        cell->textLabel()->setText(text(ip));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        selected.push_back(ip);
    }
};

class TableViewTest : public ui_test::UiTest {
protected:
    // The size 390×844 is what the screenful bound in the first test is computed from. The class
    // is registered before the data source is set, so any cell asked for from then on can be
    // built.
    void SetUp() override {
        cellsMade = 0;
        table.show();
        table.resize(390, 844);
        table.registerClass<CountingCell>("cellIdentifier");
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.setEstimatedRowHeight(50);
        pump();
    }
    int visibleRows() const { return int(table.indexPathsForVisibleRows().size()); }
    // A press and release at one point of the viewport.
    void tap(QPoint at) {
        // `at` is in viewport coordinates. `sendEvent` delivers both events synchronously, so any
        // selection is already in `rows.selected` when `tap` returns.
        QMouseEvent press(QEvent::MouseButtonPress, at, table.viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, table.viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table.viewport(), &press);
        QCoreApplication::sendEvent(table.viewport(), &release);
    }

    // Declared before `table`, so the table is destroyed first, while its data source and delegate
    // still exist.
    Rows rows;
    TableView table;
};

TEST_F(TableViewTest, ATenThousandRowTableKeepsOnlyAScreenfulOfCells) {
    table.reloadData();
    // 844 / 30 = 28 full rows, plus 2 for the partly shown rows at the top and bottom, gives 30.
    const int screenful = 844 / 30 + 2; // rows are at least 30 high
    EXPECT_GT(visibleRows(), 5);
    EXPECT_LE(table.cellWidgetCount(), screenful);
    EXPECT_EQ(table.numberOfRowsInSection(0), 10000);

    // Scrolling through the whole table reuses the same few widgets.
    QScrollBar* bar = table.verticalScrollBar();
    // 40 steps of 2000 pixels move through the table piece by piece, so cells are dequeued and
    // refilled many times. The jump to the maximum afterwards makes sure the end is reached
    // whatever the real content height is.
    for (int step = 0; step < 40; ++step)
        bar->setValue(bar->value() + 2000);
    bar->setValue(bar->maximum());
    EXPECT_LE(table.cellWidgetCount(), screenful + 2);
    // Limits constructions over the whole scroll, which proves the widgets were reused and not
    // replaced.
    EXPECT_LE(cellsMade, screenful + 2);
    auto shown = table.indexPathsForVisibleRows();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().row, 9999);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 9999})->textLabel()->text(), "Riga 9999");
    // Row 0 scrolled out of view, so it has no cell and the lookup returns null.
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0}), nullptr);
}

TEST_F(TableViewTest, DequeuedCellsComeBackResetAndFilledForTheirRow) {
    rows.counts = {100};
    table.reloadData();
    TableViewCell* first = table.cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    first->setAccessoryType(TableViewCell::AccessoryType::Checkmark);
    first->setUserInteractionEnabled(false);
    // Scrolling to the last of 100 rows takes row 0 off screen, so its cell returns to the pool.
    table.scrollToRowAtIndexPath({0, 99});
    // The first cell went to the pool and now serves a row further down, reset.
    auto cells = table.visibleCells();
    // The same widget object is among the visible cells, so it was dequeued again for another row.
    ASSERT_NE(std::find(cells.begin(), cells.end(), first), cells.end());
    auto ip = table.indexPathForCell(first);
    ASSERT_TRUE(ip.has_value());
    // Whatever row the cell serves now, its text was filled for that row.
    EXPECT_EQ(first->textLabel()->text(), QStringLiteral("Riga %1").arg(ip->row));
    EXPECT_EQ(first->accessoryType(), TableViewCell::AccessoryType::None);
    EXPECT_TRUE(first->isUserInteractionEnabled());
}

TEST_F(TableViewTest, AutomaticHeightsGrowWithTheText) {
    rows.counts = {3};
    QString longText;
    // 40 repetitions give 280 characters, far wider than the 390-pixel table, so row 1 has to wrap
    // onto many lines.
    for (int i = 0; i < 40; ++i)
        longText += "parola ";
    rows.text = [&](IndexPath ip) { return ip.row == 1 ? longText : QStringLiteral("breve"); };
    table.reloadData();
    auto shortRow = table.rectForRow({0, 0});
    auto longRow = table.rectForRow({0, 1});
    ASSERT_TRUE(shortRow && longRow);
    // Each rect is a pair of top and height; the long row must be more than twice as tall as the
    // short one.
    EXPECT_GT(longRow->second, shortRow->second * 2);
    // Rows are packed without gaps: row 1 starts exactly where row 0 ends.
    EXPECT_EQ(longRow->first, shortRow->first + shortRow->second);
    // A fixed row height wins over the measure.
    table.setRowHeight(60);
    EXPECT_EQ(table.rectForRow({0, 1})->second, 60);
}

TEST_F(TableViewTest, SectionHeadersShowTheirTitlesAsPlainText) {
    rows.counts = {2, 2, 2};
    // The first title contains markup that must be shown literally. The second, empty title must
    // produce no header.
    rows.titles = {"<b>Informazioni</b>", "", "Servizi"};
    table.reloadData();
    QLabel* h0 = table.headerViewForSection(0);
    ASSERT_NE(h0, nullptr);
    EXPECT_EQ(h0->text(), "<b>Informazioni</b>");
    EXPECT_EQ(h0->textFormat(), Qt::PlainText);
    EXPECT_EQ(table.headerViewForSection(1), nullptr); // an empty title takes no room
    ASSERT_NE(table.headerViewForSection(2), nullptr);
    // The header sits above its section's first row.
    EXPECT_LT(table.headerViewForSection(2)->y(), table.cellForRowAtIndexPath({2, 0})->y());
}

TEST_F(TableViewTest, ATapReachesTheDelegateUnlessTheCellRefusesInteraction) {
    rows.counts = {20};
    table.reloadData();
    TableViewCell* cell = table.cellForRowAtIndexPath({0, 3});
    ASSERT_NE(cell, nullptr);
    // Real mouse events go through the viewport at the cell's centre, not through a direct call.
    tap(cell->geometry().center());
    ASSERT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(rows.selected[0], (IndexPath{0, 3}));

    cell->setUserInteractionEnabled(false);
    // The programmatic tap honours the cell's interaction flag too, so nothing new is selected.
    // Row 19 still has interaction and is selected.
    table.tapRowAtIndexPath({0, 3});
    EXPECT_EQ(rows.selected.size(), 1u);
    table.tapRowAtIndexPath({0, 19});
    EXPECT_EQ(rows.selected.back(), (IndexPath{0, 19}));
}

TEST_F(TableViewTest, ATapInTheEmptySpaceBelowAShortListSelectsNothing) {
    rows.counts = {3};
    table.reloadData();
    pump();
    TableViewCell* last = table.cellForRowAtIndexPath({0, 2});
    ASSERT_NE(last, nullptr);
    // `QRect::bottom()` is top + height − 1, so + 1 is the first pixel just below the last cell.
    tap(QPoint(100, last->geometry().bottom() + 1));
    tap(QPoint(100, 700));
    EXPECT_TRUE(rows.selected.empty());
}

// Two sections with titles, so moving down from row (0,1) has to cross the header of section 1.
TEST_F(TableViewTest, ArrowKeysMoveAMarkedCurrentRowIntoViewAndEnterTapsIt) {
    rows.counts = {2, 40};
    rows.titles = {"Prima", "Seconda"};
    table.reloadData();
    // Real key and mouse input only reaches an active window.
    ASSERT_TRUE(real_input::activate(&table));
    auto cell = [&](IndexPath ip) { return table.cellForRowAtIndexPath(ip); };
    auto inView = [&](IndexPath ip) {
        TableViewCell* c = cell(ip);
        // A row counts as in view only if its whole cell lies inside the viewport, not merely part
        // of it.
        return c && c->isVisible() && table.viewport()->rect().contains(c->geometry());
    };

    // A click on a row gives the list the keyboard; the keys go on from that row, and the
    // click itself leaves no mark behind.
    real_input::click(cell({0, 1}));
    EXPECT_EQ(real_input::focused(), &table);
    EXPECT_EQ(rows.selected, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_FALSE(cell({0, 1})->isHighlighted());

    // Traced from (0,1): Down crosses the header to (1,0). Up goes to (0,1), then (0,0), and stays
    // at (0,0). End goes to the last row (1,39), and Down stays there. Up goes to (1,38), and Home
    // returns to (0,0).
    struct Step {
        Qt::Key key;
        IndexPath current;
    } steps[] = {
        {Qt::Key_Down, {1, 0}}, // over the second section's header
        {Qt::Key_Up, {0, 1}},   {Qt::Key_Up, {0, 0}},    {Qt::Key_Up, {0, 0}}, // stays at the top
        {Qt::Key_End, {1, 39}}, {Qt::Key_Down, {1, 39}}, {Qt::Key_Up, {1, 38}},
        {Qt::Key_Home, {0, 0}},
    };
    for (const auto& step : steps) {
        real_input::press(step.key);
        ASSERT_EQ(table.currentIndexPath(), step.current) << step.key;
        EXPECT_TRUE(inView(step.current)) << step.key;
        EXPECT_TRUE(cell(step.current)->isHighlighted()) << step.key;
        // Exactly one row is marked.
        int marked = 0;
        // `bool` adds as 0 or 1, so this counts the highlighted visible cells.
        for (auto* c : table.visibleCells())
            marked += c->isHighlighted();
        EXPECT_EQ(marked, 1) << step.key;
        // A screen reader reads the row it moved to.
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(cell(step.current));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(QAccessible::Name), rows.text(step.current));
        // A name given to a row does not follow its cell to another row.
        for (auto* c : table.visibleCells()) {
            // Cells without a name are skipped; a cell that has one must carry the text of the row
            // it now serves.
            if (c->accessibleName().isEmpty()) continue;
            EXPECT_EQ(c->accessibleName(), rows.text(*table.indexPathForCell(c))) << step.key;
        }
    }
    EXPECT_EQ(rows.selected.size(), 1u) << "moving selects nothing";

    // End then Up makes (1,38) current, and Return taps it.
    real_input::press(Qt::Key_End);
    real_input::press(Qt::Key_Up);
    real_input::press(Qt::Key_Return);
    EXPECT_EQ(rows.selected.back(), (IndexPath{1, 38}));
    real_input::press(Qt::Key_Home);
    // `Key_Enter`, the keypad key, taps the same way as `Key_Return`.
    real_input::press(Qt::Key_Enter);
    EXPECT_EQ(rows.selected.back(), (IndexPath{0, 0}));
    // A row that takes no interaction is not tapped from the keyboard either.
    cell({0, 0})->setUserInteractionEnabled(false);
    real_input::press(Qt::Key_Return);
    // The three selections are the click, Return and Enter; the last Return, on a cell without
    // interaction, adds none.
    EXPECT_EQ(rows.selected.size(), 3u);

    // The mark follows the keyboard focus; a reload that drops the row drops the current row.
    table.clearFocus();
    EXPECT_FALSE(cell({0, 0})->isHighlighted());
    // Zero rows and no titles, so the current row cannot survive the reload.
    rows.counts = {0};
    rows.titles.clear();
    table.reloadData();
    EXPECT_EQ(table.currentIndexPath(), std::nullopt);
}

TEST_F(TableViewTest, AnUnregisteredIdentifierStillGivesACell) {
    testing_support::LogCapture log;
    // Asked without an index path, for an identifier nothing registered.
    TableViewCell* cell = table.dequeueReusableCell("nobody");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "nobody");
    EXPECT_TRUE(log.contains("no cell registered for nobody"));
}

TEST_F(TableViewTest, ResetCellClearsEverythingAReusedCellCarries) {
    TableViewCell cell("x");
    cell.textLabel()->setText("titolo");
    cell.detailTextLabel()->setText("dettaglio");
    cell.imageView()->setImage(QImage(4, 4, QImage::Format_RGB32));
    cell.setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    cell.setAccessoryView(new QLabel("!"));
    cell.setUserInteractionEnabled(false);
    cell.setEditing(true);
    cell.textLabel()->setStyleSheet("color: red;");
    ui::resetCell(&cell);
    EXPECT_TRUE(cell.textLabel()->text().isEmpty());
    EXPECT_TRUE(cell.detailTextLabel()->text().isEmpty());
    EXPECT_FALSE(cell.imageView()->hasImage());
    EXPECT_EQ(cell.accessoryType(), TableViewCell::AccessoryType::None);
    EXPECT_EQ(cell.accessoryView(), nullptr);
    EXPECT_TRUE(cell.isUserInteractionEnabled());
    EXPECT_FALSE(cell.isEditing());
    // Reset sets an explicit black text colour instead of emptying the style sheet.
    EXPECT_EQ(cell.textLabel()->styleSheet(), "color: #000000;");
}

} // namespace
