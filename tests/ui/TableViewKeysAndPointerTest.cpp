// A list moved by the keys and by the pointer as a user moves it: the keys move a marked row that
// is always in sight, a click opens the row where it is, a drag or a swipe scrolls, a flick glides.
#include "RealInput.h"
#include "UiTestSupport.h"
#include "platform/Settings.h"
#include "ui/TableView.h"
#include "ui/Transition.h"
#include "ui/ViewAdditions.h"

#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using ui::IndexPath;
using ui::TableView;
using ui::TableViewCell;

namespace {

// Rows of wrapped texts: `words` words each (every fifth row three times as many), so that the
// measured heights are far from the estimate.
class Courses : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int count = 60;
    int words = 24;
    std::vector<IndexPath> opened;

    QString text(int row) const {
        QString t = QStringLiteral("Corso %1").arg(row);
        const int n = row % 5 == 0 ? words * 3 : words;
        for (int i = 0; i < n; ++i)
            t += QStringLiteral(" parola");
        return t;
    }
    int numberOfRowsInSection(TableView&, int) override { return count; }
    TableViewCell* cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        TableViewCell* cell = t.dequeueReusableCell("course", ip);
        ui::resetCell(cell);
        cell->textLabel()->setText(text(ip.row));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { opened.push_back(ip); }
};

class TableViewKeysAndPointerTest : public ui_test::UiTest {
protected:
    void SetUp() override { makeTable(); }
    // A new list, never shown.
    void makeTable() {
        list = std::make_unique<TableView>();
        list->resize(390, 600);
        list->registerClass<TableViewCell>("course");
        list->setDataSource(&rows);
        list->setDelegate(&rows);
        list->setEstimatedRowHeight(44);
    }
    TableView& table() const { return *list; }
    // Opens the list as a screen does: rows handed over, the window shown and active, the
    // keyboard in the list.
    void open() {
        table().reloadData();
        ASSERT_TRUE(real_input::activate(&table()));
        table().setFocus();
        pump();
        ASSERT_EQ(real_input::focused(), &table());
    }
    void press(Qt::Key key) {
        real_input::press(key);
        pump();
    }
    QScrollBar* bar() const { return table().verticalScrollBar(); }
    int viewHeight() const { return table().viewport()->height(); }
    // The row's cell lies whole inside the view (or fills it, for a row taller than the view).
    bool inSight(const IndexPath& ip) const {
        TableViewCell* cell = table().cellForRowAtIndexPath(ip);
        if (!cell || !cell->isVisible()) return false;
        const QRect r = cell->geometry();
        return r.height() >= viewHeight() ? r.top() <= 0 && r.bottom() >= viewHeight() - 1
                                          : r.top() >= 0 && r.bottom() < viewHeight();
    }
    // The row the keys act on, marked where the user sees it.
    std::optional<int> markedRow() const {
        auto ip = table().currentIndexPath();
        if (!ip) return std::nullopt;
        TableViewCell* cell = table().cellForRowAtIndexPath(*ip);
        if (!cell || !cell->isHighlighted() || !inSight(*ip)) return -1 - ip->row;
        return ip->row;
    }
    // Wheel notches over the middle of the list (negative: towards its end).
    void wheel(int notches) {
        QWidget* port = table().viewport();
        const QPointF at(195, 300);
        QWheelEvent event(at, port->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &event);
    }
    void useAnimations() {
        platform::current().settings->setString(ui::Transition::kAnimationsKey, "ENABLED");
    }
    // The pointer pressed at `from`, moved by `dy` in `steps` steps `pause` apart on the clock,
    // and released there.
    void drag(QPoint from, int dy, int steps, std::chrono::milliseconds pause) {
        QWidget* port = table().viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            platform::current().fakeClock()->advance(pause);
            QTest::mouseMove(port, from + QPoint(0, dy * i / steps));
        }
        QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(0, dy));
        pump();
    }

    Courses rows;
    std::unique_ptr<TableView> list;
};

// Rows shorter than, as tall as and much taller than the estimate: one press of End marks the
// last row and shows it at the end of the list; one press of Home the first.
TEST_F(TableViewKeysAndPointerTest, EndAndHomeMarkAndShowTheLastAndFirstRowInOnePress) {
    for (int words : {0, 4, 24, 60}) {
        SCOPED_TRACE("words per row: " + std::to_string(words));
        rows.words = words;
        makeTable();
        open();
        press(Qt::Key_End);
        EXPECT_EQ(markedRow(), rows.count - 1);
        EXPECT_EQ(bar()->value(), bar()->maximum());
        TableViewCell* last = table().cellForRowAtIndexPath({0, rows.count - 1});
        ASSERT_NE(last, nullptr) << "the last row is not laid out";
        EXPECT_EQ(last->geometry().bottom(), viewHeight() - 1)
            << "the last row ends at the bottom of the view";
        press(Qt::Key_Home);
        EXPECT_EQ(markedRow(), 0);
        EXPECT_EQ(bar()->value(), 0);
    }
}

// Each Page Down marks the row that lay at the bottom edge while the marked row lay at the top,
// a screenful on, until the last row; Page Up walks back the same way.
TEST_F(TableViewKeysAndPointerTest, PageDownAndPageUpMoveTheMarkByAScreenfulInSight) {
    open();
    press(Qt::Key_Home);
    for (int direction : {1, -1}) {
        SCOPED_TRACE(direction > 0 ? "Page Down" : "Page Up");
        int presses = 0;
        const int end = direction > 0 ? rows.count - 1 : 0;
        while (markedRow() != end && presses < rows.count) {
            const int from = *markedRow();
            const auto [fromTop, fromHeight] = *table().rectForRow({0, from});
            press(direction > 0 ? Qt::Key_PageDown : Qt::Key_PageUp);
            ++presses;
            const std::optional<int> to = markedRow();
            ASSERT_TRUE(to && *to >= 0) << "the mark is out of sight after press " << presses;
            ASSERT_EQ(*to > from, direction > 0) << from << " -> " << *to;
            if (*to == end) break;
            // The edge a screenful away from the row left lies within the row marked.
            const auto [toTop, toHeight] = *table().rectForRow({0, *to});
            const int edge =
                direction > 0 ? fromTop + viewHeight() : fromTop + fromHeight - viewHeight();
            EXPECT_LE(toTop, edge) << from << " -> " << *to;
            EXPECT_GT(toTop + toHeight, edge) << from << " -> " << *to;
        }
        EXPECT_EQ(markedRow(), end);
        EXPECT_GE(presses, 3) << "a screenful at a time";
        EXPECT_TRUE(rows.opened.empty());
    }
}

// Return and Space open the marked row, and only it, brought back into sight when the wheel
// moved it away; with no marked row they open nothing.
TEST_F(TableViewKeysAndPointerTest, ReturnAndSpaceOpenTheMarkedRowInSight) {
    open();
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    EXPECT_TRUE(rows.opened.empty());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        rows.opened.clear();
        press(Qt::Key_Home);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        ASSERT_EQ(markedRow(), 2);
        wheel(-40);
        pump();
        ASSERT_FALSE(inSight({0, 2}));
        press(key);
        ASSERT_EQ(rows.opened.size(), 1u);
        EXPECT_EQ(rows.opened[0], (IndexPath{0, 2}));
        EXPECT_EQ(markedRow(), 2);
    }
}

// A click on a row cut by the bottom of the view opens it without moving the list, so the list is
// where the user left it when they come back.
TEST_F(TableViewKeysAndPointerTest, AClickOpensAHalfVisibleRowWhereItIs) {
    open();
    bar()->setValue(300);
    pump();
    TableViewCell* cut = nullptr;
    for (TableViewCell* cell : table().visibleCells())
        if (cell->geometry().bottom() >= viewHeight() && cell->geometry().top() < viewHeight() - 20)
            cut = cell;
    ASSERT_NE(cut, nullptr);
    const IndexPath ip = *table().indexPathForCell(cut);
    real_input::click(cut, QPoint(100, (viewHeight() - cut->y()) / 2));
    pump();
    ASSERT_EQ(rows.opened.size(), 1u);
    EXPECT_EQ(rows.opened[0], ip);
    EXPECT_EQ(bar()->value(), 300);
}

// A press that moves past the tap distance drags the list with the pointer and opens nothing; a
// slow release leaves it where the pointer did; a tap still opens the row under it.
TEST_F(TableViewKeysAndPointerTest, ADragScrollsTheListAndATapStillOpensARow) {
    open();
    bar()->setValue(1000);
    pump();
    QWidget* port = table().viewport();
    const QPoint from(195, 450);
    QTest::mousePress(port, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        platform::current().fakeClock()->advance(std::chrono::milliseconds(100));
        QTest::mouseMove(port, from - QPoint(0, 30 * i));
        EXPECT_EQ(bar()->value(), 1000 + 30 * i) << i;
    }
    for (TableViewCell* cell : table().visibleCells())
        EXPECT_FALSE(cell->isHighlighted()) << "a drag highlights no row";
    QTest::mouseRelease(port, Qt::LeftButton, {}, from - QPoint(0, 300));
    pump();
    EXPECT_EQ(bar()->value(), 1300);
    EXPECT_TRUE(rows.opened.empty());
    EXPECT_FALSE(table().isGliding());

    // Down again, past the top: the list stops at its first row.
    drag(QPoint(195, 100), 2000, 20, std::chrono::milliseconds(300));
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(rows.opened.empty());

    const IndexPath first = *table().indexPathForCell(table().visibleCells().front());
    real_input::click(table().visibleCells().front());
    ASSERT_EQ(rows.opened.size(), 1u);
    EXPECT_EQ(rows.opened[0], first);
}

// Released while moving fast, the list glides on with the clock, ever slower, and comes to rest
// (at once when animations are off); a press stops a glide where it is and opens nothing.
TEST_F(TableViewKeysAndPointerTest, AFlickGlidesOnAndAPressStopsIt) {
    open();
    bar()->setValue(1000);
    pump();
    // 60 points in 60 ms upwards: 1 point a millisecond, 400 points further at rest.
    drag(QPoint(195, 400), -60, 3, std::chrono::milliseconds(20));
    EXPECT_FALSE(table().isGliding());
    EXPECT_EQ(bar()->value(), 1000 + 60 + 400);

    useAnimations();
    const int start = bar()->value();
    drag(QPoint(195, 400), -60, 3, std::chrono::milliseconds(20));
    ASSERT_TRUE(table().isGliding());
    EXPECT_EQ(bar()->value(), start + 60);
    int previous = bar()->value(), step = 1 << 30;
    for (int i = 0; i < 10; ++i) {
        loop().advance(std::chrono::milliseconds(48));
        const int moved = bar()->value() - previous;
        EXPECT_GT(moved, 0) << i;
        EXPECT_LE(moved, step) << i;
        step = moved;
        previous = bar()->value();
    }
    loop().advance(std::chrono::seconds(5));
    EXPECT_FALSE(table().isGliding());
    EXPECT_EQ(bar()->value(), start + 60 + 400);
    EXPECT_TRUE(rows.opened.empty());

    drag(QPoint(195, 400), -90, 3, std::chrono::milliseconds(10));
    ASSERT_TRUE(table().isGliding());
    loop().advance(std::chrono::milliseconds(100));
    const int held = bar()->value();
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, QPoint(195, 300));
    EXPECT_FALSE(table().isGliding());
    loop().advance(std::chrono::seconds(1));
    EXPECT_EQ(bar()->value(), held);
    EXPECT_TRUE(rows.opened.empty());
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, QPoint(195, 300));
    EXPECT_EQ(rows.opened.size(), 1u);
}

// A finger on a touch screen: a swipe scrolls the list, a tap opens the row under it.
TEST_F(TableViewKeysAndPointerTest, ATouchSwipeScrollsAndATouchTapOpens) {
    static QPointingDevice* const touchScreen =
        QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    open();
    QWindow* window = table().windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint from = table().viewport()->mapTo(&table(), QPoint(195, 500));
    QTest::touchEvent(window, touchScreen).press(0, from, window);
    for (int i = 1; i <= 8; ++i) {
        platform::current().fakeClock()->advance(std::chrono::milliseconds(100));
        QTest::touchEvent(window, touchScreen).move(0, from - QPoint(0, 40 * i), window);
    }
    QTest::touchEvent(window, touchScreen).release(0, from - QPoint(0, 320), window);
    pump();
    EXPECT_EQ(bar()->value(), 320);
    EXPECT_TRUE(rows.opened.empty());

    TableViewCell* row = table().visibleCells()[1];
    const IndexPath ip = *table().indexPathForCell(row);
    const QPoint at = row->mapTo(&table(), row->rect().center());
    QTest::touchEvent(window, touchScreen).press(0, at, window);
    QTest::touchEvent(window, touchScreen).release(0, at, window);
    pump();
    ASSERT_EQ(rows.opened.size(), 1u);
    EXPECT_EQ(rows.opened[0], ip);
    EXPECT_EQ(bar()->value(), 320);
}

} // namespace
