// What a reload costs: cells that show what they showed keep their measured height, rows that
// end below the view are not filled, and the list is still drawn again and left tidy.
#include "UiTestSupport.h"
#include "ui/TableView.h"
#include "ui/ViewAdditions.h"

#include <QEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using ui::IndexPath;
using ui::TableView;
using ui::TableViewCell;

namespace {

int gRefillMeasures = 0;

// A plain cell that counts how often the table asks for its height.
class MeasureCountingCell : public TableViewCell {
public:
    explicit MeasureCountingCell(QString id) : TableViewCell(std::move(id)) {}
    int heightForWidth(int w) const override {
        ++gRefillMeasures;
        return TableViewCell::heightForWidth(w);
    }
    QSize sizeHint() const override {
        ++gRefillMeasures;
        return TableViewCell::sizeHint();
    }
};

// One text per row; a cell filled with the text it already shows says so, as a card does.
class RefillTextRows : public ui::TableViewDataSource {
public:
    std::vector<QString> texts;
    int fills = 0;
    int numberOfRowsInSection(TableView&, int) override { return int(texts.size()); }
    TableViewCell* cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        ++fills;
        TableViewCell* cell = t.dequeueReusableCell("counting", ip);
        const QString before = cell->textLabel()->text();
        ui::resetCell(cell);
        cell->textLabel()->setText(texts[ip.row]);
        if (before == texts[ip.row]) cell->keepMeasuredHeight();
        return cell;
    }
};

QString refillLines(int words) {
    QString text = QStringLiteral("Riga");
    for (int i = 0; i < words; ++i)
        text += QStringLiteral(" parola");
    return text;
}

class RefillViewportPaints : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

class TableViewRefillTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        table.show();
        table.resize(390, 600);
        table.registerClass<MeasureCountingCell>("counting");
        table.setDataSource(&rows);
        table.setEstimatedRowHeight(44);
    }
    int heightOf(int row) const { return table.rectForRow({0, row})->second; }
    int shownCells() const {
        int n = 0;
        for (auto* cell : table.viewport()->findChildren<TableViewCell*>())
            if (cell->isVisible()) ++n;
        return n;
    }

    RefillTextRows rows;
    TableView table;
};

TEST_F(TableViewRefillTest, CellsShowingTheSameContentKeepTheirHeightUntilContentOrWidthChanges) {
    for (int i = 0; i < 40; ++i)
        rows.texts.push_back(refillLines(i % 3 == 0 ? 30 : 2));
    table.reloadData();
    pump();
    const int inView = int(table.indexPathsForVisibleRows().size());
    ASSERT_GT(inView, 3);
    const int tall = heightOf(0), short1 = heightOf(1);
    ASSERT_GT(tall, short1);

    // The same rows again: filled, not measured, and the list is still drawn again.
    RefillViewportPaints paints;
    table.viewport()->installEventFilter(&paints);
    gRefillMeasures = 0;
    rows.fills = 0;
    table.reloadData();
    pump();
    EXPECT_EQ(rows.fills, inView);
    EXPECT_EQ(gRefillMeasures, 0);
    EXPECT_GT(paints.count, 0);
    EXPECT_EQ(heightOf(0), tall);
    EXPECT_EQ(shownCells(), inView);

    // A row whose text changed is measured again, and only it.
    rows.texts[1] = refillLines(30);
    gRefillMeasures = 0;
    table.reloadData();
    pump();
    EXPECT_GT(gRefillMeasures, 0);
    EXPECT_EQ(heightOf(1), tall);
    EXPECT_EQ(heightOf(0), tall);
    const int oneRow = gRefillMeasures;
    gRefillMeasures = 0;
    rows.texts[2] = refillLines(30);
    table.reloadData();
    EXPECT_EQ(gRefillMeasures, oneRow) << "the kept rows were measured too";

    // A new width measures every row in view again, even one that says it is unchanged.
    gRefillMeasures = 0;
    table.resize(250, 600);
    pump();
    table.reloadData();
    pump();
    EXPECT_GT(gRefillMeasures, 0);
    EXPECT_GT(heightOf(0), tall) << "the narrower text wraps on more lines";
    table.viewport()->removeEventFilter(&paints);
}

TEST_F(TableViewRefillTest, RowsTallerThanTheEstimateFillOnlyWhatEndsInView) {
    for (int i = 0; i < 200; ++i)
        rows.texts.push_back(refillLines(40));
    table.reloadData();
    pump();
    const int inView = int(table.indexPathsForVisibleRows().size());
    ASSERT_GE(inView, 1);
    ASSERT_LT(inView, 600 / 44);
    // The first rows' heights push the others out before they are filled.
    EXPECT_LE(rows.fills, inView + 1);
    EXPECT_LE(table.cellWidgetCount(), inView + 1);
}

TEST_F(TableViewRefillTest, AReloadToFewerRowsLeavesNoCellShownBelowThem) {
    for (int i = 0; i < 30; ++i)
        rows.texts.push_back(refillLines(2));
    table.reloadData();
    pump();
    ASSERT_GT(shownCells(), 5);
    rows.texts.resize(2);
    table.reloadData();
    pump();
    EXPECT_EQ(shownCells(), 2);
    rows.texts.clear();
    table.reloadData();
    pump();
    EXPECT_EQ(shownCells(), 0);
}

TEST_F(TableViewRefillTest, CellsPreparedAheadAreUsedByTheFirstFill) {
    int made = 0;
    table.registerCell("counting", [&made] {
        ++made;
        return new MeasureCountingCell("counting");
    });
    pump();
    int prepared = 0;
    while (table.prepareCell("counting"))
        ++prepared;
    ++prepared; // the last call made one too, and said there were enough
    EXPECT_EQ(made, prepared);
    EXPECT_FALSE(table.prepareCell("counting"));
    EXPECT_FALSE(table.prepareCell("unregistered"));
    EXPECT_EQ(shownCells(), 0) << "prepared cells wait hidden";

    // Rows at the estimated height: the first fill and a scroll by half a row, which shows one
    // row more, make no cell and leave none of the prepared ones unused.
    for (int i = 0; i < 30; ++i)
        rows.texts.push_back(refillLines(2));
    table.setRowHeight(44);
    pump();
    EXPECT_EQ(made, prepared);
    EXPECT_EQ(shownCells(), prepared - 1);
    table.verticalScrollBar()->setValue(22);
    pump();
    EXPECT_EQ(made, prepared);
    EXPECT_EQ(shownCells(), prepared);
}

TEST_F(TableViewRefillTest, CellsArePreparedOnceTheViewIsDrawnUntilAScreenfulOrRowsCome) {
    TableView fresh;
    fresh.registerClass<MeasureCountingCell>("counting");
    fresh.setDataSource(&rows);
    fresh.setEstimatedRowHeight(44);
    fresh.resize(390, 600);
    fresh.reloadData();
    fresh.prepareCells("counting");
    pump();
    EXPECT_EQ(fresh.cellWidgetCount(), 0) << "nothing before the first frame";

    fresh.show();
    // The first frame, then one cell per pass of the event loop, until the preparing stops.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    int prepared = 0;
    for (int pass = 0, still = 0; pass < 400 && still < 20; ++pass) {
        QCoreApplication::processEvents();
        const int now = fresh.cellWidgetCount();
        still = now == prepared ? still + 1 : 0;
        prepared = now;
    }
    pump();
    EXPECT_EQ(fresh.cellWidgetCount(), prepared);
    // As many as rows at the estimated height show while the list scrolls: no cell is made
    // for them, and every one prepared is in use.
    rows.texts.assign(30, refillLines(2));
    fresh.setRowHeight(44);
    fresh.verticalScrollBar()->setValue(22);
    pump();
    int shown = 0;
    for (auto* cell : fresh.viewport()->findChildren<TableViewCell*>())
        if (cell->isVisible()) ++shown;
    EXPECT_EQ(fresh.cellWidgetCount(), prepared) << "the prepared cells were enough";
    EXPECT_EQ(shown, prepared) << "no more were prepared than a screenful uses";
    rows.texts.clear();

    // Rows that come stop the preparing at once.
    TableView other;
    other.registerClass<MeasureCountingCell>("counting");
    other.setDataSource(&rows);
    other.setEstimatedRowHeight(44);
    other.resize(390, 600);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    pump();
    other.prepareCells("counting");
    rows.texts.assign(2, refillLines(2));
    other.reloadData();
    pump();
    EXPECT_EQ(other.cellWidgetCount(), 2);
}

} // namespace
