/*
 * Tests the thumbnail grid widget and the screen built on it. GridDelegate supplies the count and
 * new cells and records every callback the grid makes. expectOnlyVisibleCells checks the grid's
 * cell rule: one cell in use per index in view, and spare cells untagged and hidden. ThumbsScreen
 * opens the controller over a five-page PDF with a private queue and cache. ThumbsScrolling drives
 * drags and flicks with a manual clock.
 */
#include "platform/pdf/PdfTestFiles.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderThumbQueue.h"
#include "viewers/reader/ReaderThumbView.h"
#include "viewers/reader/ReaderThumbsView.h"
#include "viewers/reader/ThumbsPageThumb.h"
#include "viewers/reader/ThumbsViewController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <set>

namespace {

using viewers_test::ViewersTest;

// Counts cells and records what the grid reports.
class GridDelegate : public ReaderThumbsViewDelegate {
public:
    std::int64_t count = 0;
    // Counts cells built. The grid is meant to recycle cells, so this stays near one screenful
    // however far it scrolls.
    int made = 0;
    std::vector<std::int64_t> updated, selected, pressed, refreshed;
    std::int64_t numberOfThumbsInThumbsView(ReaderThumbsView&) override { return count; }
    // Each call builds a new cell, and the grid takes it.
    ReaderThumbView* thumbsViewThumbCellWithFrame(ReaderThumbsView&, const QRect& frame) override {
        ++made;
        return new ReaderThumbView(frame);
    }
    void thumbsViewUpdateThumbCell(ReaderThumbsView&, ReaderThumbView&, std::int64_t i) override {
        updated.push_back(i);
    }
    void thumbsViewDidSelectThumbWithIndex(ReaderThumbsView&, std::int64_t i) override {
        selected.push_back(i);
    }
    bool respondsToRefresh() const override { return true; }
    void thumbsViewRefreshThumbCell(ReaderThumbsView&, ReaderThumbView&, std::int64_t i) override {
        refreshed.push_back(i);
    }
    bool respondsToPress() const override { return true; }
    void thumbsViewDidPressThumbWithIndex(ReaderThumbsView&, std::int64_t i) override {
        pressed.push_back(i);
    }
};

// Tags are collected into a set, so a duplicated index shows only when the caller also compares
// counts.
std::set<std::int64_t> tagsOf(const ReaderThumbsView& grid) {
    std::set<std::int64_t> tags;
    for (auto* cell : grid.visibleCells())
        tags.insert(cell->tag());
    return tags;
}

// Every cell in use lies in view at its index's frame; nothing else is in use.
void expectOnlyVisibleCells(const ReaderThumbsView& grid) {
    // The visible index range includes both of its ends.
    const auto range = grid.visibleIndexSetForContentOffset();
    std::set<std::int64_t> expected;
    for (auto i = range.first; i <= range.last; ++i)
        expected.insert(i);
    EXPECT_EQ(tagsOf(grid), expected);
    EXPECT_EQ(grid.visibleCells().size(), expected.size()); // no index twice
    for (auto* cell : grid.visibleCells())
        EXPECT_TRUE(cell->isVisibleTo(cell->parentWidget()));
    for (auto* cell : grid.queuedCells()) {
        EXPECT_EQ(cell->tag(), ReaderThumbView::kNoTag);
        EXPECT_FALSE(cell->isVisibleTo(cell->parentWidget()));
    }
}

class ThumbsGrid : public ViewersTest {
protected:
    // Sets the delegate, the inset and the thumb size but loads nothing; each test reloads itself.
    std::unique_ptr<ReaderThumbsView> makeGrid(int width, int height, double side,
                                               std::int64_t count, double inset = 0) {
        auto grid = std::make_unique<ReaderThumbsView>(QRect(0, 0, width, height));
        delegate.count = count;
        grid->setDelegate(&delegate);
        grid->setTopContentInset(inset);
        grid->setThumbSize(QSizeF(side, side));
        return grid;
    }
    GridDelegate delegate;
};

// Columns are the width divided by the side, rounded down: 768 gives 3 and 1024 gives 4. 800 also
// gives 3, with (800 − 768) / 2 = 16 to each side. At 100 wide one column is kept and the content
// widens to 256. Three pages at 1280 fill 3 columns with a margin of (1280 − 768) / 2 = 256. Ten
// cells in 3 columns make 4 rows of 256. The index equal to the column count starts the second
// row, at y 256.
TEST_F(ThumbsGrid, ColumnsMarginAndContentSizeFollowTheWidth) {
    struct Case {
        int width;
        double side;
        std::int64_t count;
        std::int64_t columns, margin;
        QSizeF content;
    };
    const Case cases[] = {
        {768, 256, 10, 3, 0, {768, 4 * 256}},
        {1024, 256, 10, 4, 0, {1024, 3 * 256}},
        {800, 256, 10, 3, 16, {800, 4 * 256}},
        {100, 256, 2, 1, 0, {256, 2 * 256}}, // narrower than one cell
        {1280, 256, 3, 3, 256, {1280, 256}}, // fewer pages than columns: the row centred
        {768, 256, 0, 0, 0, {}},             // no cells: no content
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto grid = makeGrid(c.width, 600, c.side, c.count);
        grid->reloadThumbsCenterOnIndex(0);
        EXPECT_EQ(grid->contentSize(), c.content);
        if (c.count == 0) {
            EXPECT_TRUE(grid->visibleCells().empty());
            EXPECT_TRUE(grid->queuedCells().empty());
            continue;
        }
        EXPECT_EQ(grid->thumbsX(), c.columns);
        EXPECT_EQ(grid->thumbX(), c.margin);
        EXPECT_EQ(grid->thumbCellFrameForIndex(c.columns),
                  QRect(static_cast<int>(c.margin), 256, 256, 256));
    }
}

// With no cells the offset sits 68 above zero, the inset's height, and the offset net of the inset
// is zero. The index to centre on is then ignored.
TEST_F(ThumbsGrid, EmptyGridGoesAboveItsInset) {
    auto grid = makeGrid(390, 844, 130, 0, 68);
    grid->reloadThumbsCenterOnIndex(5);
    EXPECT_EQ(grid->contentOffset(), QPointF(0, -68));
    EXPECT_EQ(grid->insetContentOffset(), QPointF(0, 0));
    EXPECT_TRUE(grid->visibleCells().empty());
}

// The size is taken once. A zero size does not count as that once, so 50 × 50 still takes after
// it.
TEST_F(ThumbsGrid, SecondThumbSizeIsIgnored) {
    auto grid = makeGrid(390, 844, 130, 3);
    grid->setThumbSize(QSizeF(200, 200));
    EXPECT_EQ(grid->thumbSize(), QSizeF(130, 130));
    ReaderThumbsView fresh(QRect(0, 0, 100, 100));
    fresh.setThumbSize(QSizeF(0, 0));
    fresh.setThumbSize(QSizeF(50, 50));
    EXPECT_EQ(fresh.thumbSize(), QSizeF(50, 50));
}

// 390 / 130 gives 3 columns, so 60 cells make 20 rows and 2600 points of content. The offsets
// include one near the end and one back near the top.
TEST_F(ThumbsGrid, ScrollingRecyclesCellsAndKeepsOnlyThoseInView) {
    auto grid = makeGrid(390, 400, 130, 60); // 3 columns, 20 rows, about 4 rows in view
    grid->show();
    grid->reloadThumbsCenterOnIndex(0);
    expectOnlyVisibleCells(*grid);
    EXPECT_EQ(tagsOf(*grid).count(0), 1u);
    const int firstMade = delegate.made;
    EXPECT_LE(firstMade, 15);

    for (int y : {130, 300, 1000, 2000, 2199, 50}) {
        SCOPED_TRACE(y);
        grid->setContentOffset(QPointF(0, y));
        expectOnlyVisibleCells(*grid);
    }
    // Cells come back from the spare list: no more than a screenful and a row exist.
    EXPECT_LE(delegate.made, firstMade + 3);
    EXPECT_EQ(delegate.made,
              static_cast<int>(grid->visibleCells().size() + grid->queuedCells().size()));
}

// maxY is 2600 − 844 − 1 = 1755. Index 39 sits in row 13, whose middle is 130 × 13 + 65 = 1755,
// and half the 844-point view is 422, so the offset is 1333. Indexes before 0 clamp to 0, and
// indexes past the end clamp to maxY.
TEST_F(ThumbsGrid, CentringKeepsTheRowInTheMiddleAndTheOffsetInRange) {
    const int height = 844, inset = 68;
    auto grid = makeGrid(390, height, 130, 60, inset); // content 20 × 130 = 2600
    const double maxY = 2600 - height - 1;
    struct Case {
        std::int64_t index;
        double insetY;
    };
    const Case cases[] = {
        {39, 65 + 130 * 13 - 422}, // page 40: row 13 centred
        {0, 0},
        {59, maxY},
        {500, maxY}, // beyond the end: the last cell
        {-4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        grid->reloadThumbsCenterOnIndex(c.index);
        EXPECT_EQ(grid->insetContentOffset(), QPointF(0, c.insetY));
        expectOnlyVisibleCells(*grid);
    }
    // The x offset is dropped and y is cut to whole points: 260.7 gives 260. An offset past the
    // end clamps to maxY.
    grid->reloadThumbsContentOffset(QPointF(7, 260.7));
    EXPECT_EQ(grid->insetContentOffset(), QPointF(0, 260));
    grid->reloadThumbsContentOffset(QPointF(0, 99999));
    EXPECT_EQ(grid->insetContentOffset(), QPointF(0, maxY));
}

TEST_F(ThumbsGrid, WidthChangeMovesCellsToTheNewColumns) {
    auto grid = makeGrid(390, 400, 130, 30);
    grid->show();
    grid->reloadThumbsCenterOnIndex(0);
    ASSERT_EQ(grid->thumbsX(), 3);
    // The resize takes effect through the event loop, hence processEvents.
    grid->resize(260, 400); // 2 columns: fewer indexes in view
    QApplication::processEvents();
    EXPECT_EQ(grid->thumbsX(), 2);
    expectOnlyVisibleCells(*grid);
    for (auto* cell : grid->visibleCells())
        EXPECT_EQ(cell->geometry(), grid->thumbCellFrameForIndex(cell->tag()));
    grid->resize(520, 400); // 4 columns
    QApplication::processEvents();
    EXPECT_EQ(grid->thumbsX(), 4);
    expectOnlyVisibleCells(*grid);
}

// The click at (195, 195) falls in column 1 and row 1, index 3 + 1 = 4. The press marks the cell
// as touched, and the release clears the mark and selects it.
TEST_F(ThumbsGrid, TapsLongPressesAndHighlightFindTheCell) {
    auto grid = makeGrid(390, 400, 130, 7);
    grid->show();
    grid->reloadThumbsCenterOnIndex(0);
    // A real click on the viewport at the cell of index 4 (row 1, column 1).
    const QPoint at(195, 195);
    QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    EXPECT_EQ(grid->touchedCell() ? grid->touchedCell()->tag() : -1, 4);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &release);
    EXPECT_EQ(grid->touchedCell(), nullptr);
    EXPECT_EQ(delegate.selected, std::vector<std::int64_t>{4});

    // (300, 300) falls at column 2 and row 2, index 8, past the seven cells, so nothing is
    // selected.
    grid->handleTapGesture(QPointF(300, 300)); // index 8 does not exist: between cells
    EXPECT_EQ(delegate.selected.size(), 1u);
    grid->handlePressGesture(QPointF(10, 10));
    EXPECT_EQ(delegate.pressed, std::vector<std::int64_t>{0});
    // Only an index whose cell is in use is refreshed.
    grid->refreshThumbWithIndex(6);
    grid->refreshThumbWithIndex(50); // not in use
    EXPECT_EQ(delegate.refreshed, std::vector<std::int64_t>{6});
}

// The reader's side of the grid screen.
class ScreenDelegate : public ThumbsViewControllerDelegate {
public:
    std::vector<std::string> calls;
    void thumbsViewControllerGotoPage(ThumbsViewController&, std::int64_t page) override {
        calls.push_back("goto " + std::to_string(page));
    }
    void dismissThumbsViewController(ThumbsViewController&) override { calls.push_back("dismiss"); }
};

class ThumbsScreen : public ViewersTest {
protected:
    ThumbsScreen() {
        pdfPath_ = documents() / "Atlante cardiologia.pdf";
        pdf_test::writeFile(pdfPath_, pdf_test::pages(5));
        document = ReaderDocument::withDocumentFilePath(pdfPath_, "");
    }
    ~ThumbsScreen() override {
        drain();
        if (screen) nav->dismissViewControllerAnimated(false);
    }
    // The delegate and cache are set before presenting, and the pump lets the screen lay out and
    // request its thumbnails.
    void open() {
        screen = ThumbsViewController::initWithReaderDocument(document);
        ASSERT_TRUE(screen);
        screen->setDelegate(&delegate);
        screen->setThumbCache(cache_);
        nav->presentViewController(screen, false);
        pump();
    }
    // Waits for the pipeline's queues, then delivers on the main loop.
    void drain() {
        queue_->loadQueue().waitUntilAllOperationsAreFinished();
        queue_->workQueue().waitUntilAllOperationsAreFinished();
        queue_->loadQueue().waitUntilAllOperationsAreFinished();
        pump();
    }
    // Returns the cell in use for an index, or null when that index has no cell in view.
    ThumbsPageThumb* cellAt(std::int64_t index) {
        for (auto* cell : screen->thumbsView()->visibleCells())
            if (cell->tag() == index) return dynamic_cast<ThumbsPageThumb*>(cell);
        return nullptr;
    }

    std::filesystem::path pdfPath_;
    std::shared_ptr<ReaderDocument> document;
    std::shared_ptr<ThumbsViewController> screen;
    ScreenDelegate delegate;
    std::shared_ptr<ReaderThumbQueue> queue_ = std::make_shared<ReaderThumbQueue>();
    std::shared_ptr<ReaderThumbCache> cache_ =
        ReaderThumbCache::make(queue_, platform::current().mainLoop);
};

TEST_F(ThumbsScreen, RefusesNoDocument) {
    EXPECT_EQ(ThumbsViewController::initWithReaderDocument(nullptr), nullptr);
}

// Each size divides the width evenly: 320 / 2, 375 / 3, 390 / 3 and 768 / 3.
TEST_F(ThumbsScreen, CellSizeRule) {
    EXPECT_EQ(ThumbsViewController::thumbSizeFor(320, true), 160);
    EXPECT_EQ(ThumbsViewController::thumbSizeFor(375, true), 125);
    EXPECT_EQ(ThumbsViewController::thumbSizeFor(390, true), 130);
    EXPECT_EQ(ThumbsViewController::thumbSizeFor(768, false), 256);
}

// The 240 content side leaves 8 points to each side of 256. The default 180 × 240 rectangle is
// centred across: (256 − 180) / 2 = 38.
TEST_F(ThumbsScreen, CellGeometryOfA256PointCell) {
    ThumbsPageThumb cell(QRect(0, 0, 256, 256), 19);
    EXPECT_EQ(cell.maximumContentSize(), QSizeF(240, 240));
    EXPECT_EQ(cell.defaultRect(), QRect(38, 8, 180, 240));
    EXPECT_EQ(cell.imageView()->geometry(), QRect(38, 8, 180, 240));
    const QRect mark = cell.markRectInImageView();
    EXPECT_EQ(mark.x(), 180 - mark.width() - 8);
    EXPECT_EQ(mark.y(), -2);

    QImage page(100, 144, QImage::Format_RGB32);
    page.fill(Qt::white);
    cell.showImage(page);
    // A 100 × 144 image is centred in the cell: (256 − 100) / 2 = 78 and (256 − 144) / 2 = 56. The
    // back view follows it.
    EXPECT_EQ(cell.imageView()->geometry(), QRect(78, 56, 100, 144));
    EXPECT_EQ(cell.backView()->geometry(), cell.imageView()->geometry());
    cell.showTouched(true);
    EXPECT_FALSE(cell.tintView()->isHidden());
    // reuse puts the cell back to its empty default: no image, the default rectangle, and tint and
    // ribbon hidden.
    cell.reuse();
    EXPECT_TRUE(cell.imageView()->image().isNull());
    EXPECT_EQ(cell.imageView()->geometry(), cell.defaultRect());
    EXPECT_TRUE(cell.tintView()->isHidden());
    EXPECT_TRUE(cell.bookMark()->isHidden());
}

TEST_F(ThumbsScreen, ShowsOneCellPerPageAndThePagesArrive) {
    open();
    auto* grid = screen->thumbsView();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->thumbCount(), 5);
    EXPECT_EQ(grid->visibleCells().size(), 5u);
    EXPECT_EQ(grid->thumbSize(), QSizeF(130, 130)); // a 390-point-wide window
    // The grid's top inset equals the toolbar's height, 68.
    EXPECT_EQ(grid->topContentInset(), 68);
    EXPECT_EQ(screen->mainToolbar()->height(), 68);
    for (std::int64_t i = 0; i < 5; ++i) {
        auto* cell = cellAt(i);
        ASSERT_TRUE(cell);
        // Labels count pages from 1, so index i is labelled i + 1.
        EXPECT_EQ(cell->textLabel()->text(), QString::number(i + 1));
    }
    drain();
    for (std::int64_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto* cell = cellAt(i);
        const QImage& image = cell->imageView()->image();
        ASSERT_FALSE(image.isNull());
        // A 200 × 100 page fitted into 114 × 114 points: 200 × 0.57 falls just short of 114
        // in doubles, so 113, made even: 112 × 56.
        EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(112, 56));
        EXPECT_EQ(cell->imageView()->size(), QSize(112, 56));
    }
    viewers_test::snapshot(screen->view(), "thumbs-grid");

    // A second opening answers from memory at once.
    nav->dismissViewControllerAnimated(false);
    pump();
    open();
    ASSERT_TRUE(cellAt(0));
    EXPECT_FALSE(cellAt(0)->imageView()->image().isNull());
}

TEST_F(ThumbsScreen, OnePageDocumentShowsOneCell) {
    pdf_test::writeFile(pdfPath_, pdf_test::pages(1));
    document = ReaderDocument::initWithFilePath(pdfPath_, "");
    ASSERT_TRUE(document);
    open();
    EXPECT_EQ(screen->thumbsView()->visibleCells().size(), 1u);
}

// Page 40 is index 39. Its row's middle must lie within 66 points, about half a 130-point row, of
// the view's middle.
TEST_F(ThumbsScreen, OpensCentredOnTheReadersPage) {
    pdf_test::writeFile(pdfPath_, pdf_test::pages(60));
    document = ReaderDocument::initWithFilePath(pdfPath_, "");
    ASSERT_TRUE(document);
    document->setPageNumber(40);
    open();
    auto* grid = screen->thumbsView();
    ASSERT_TRUE(cellAt(39));
    const QRect frame = grid->thumbCellFrameForIndex(39);
    // Centred in inset offsets: counted from the top of the first row.
    const double middle = grid->insetContentOffset().y() + grid->height() / 2.0;
    EXPECT_NEAR(frame.center().y(), middle, 66);
    // A screenful of cells, not one per page, is in use.
    EXPECT_LE(grid->visibleCells().size(), 24u);
}

// Tapping index 2 goes to page 3, counted from 1, and then dismisses. Tapping the page already
// shown does the same.
TEST_F(ThumbsScreen, TapGoesToThePageThenCloses) {
    document->setPageNumber(2);
    open();
    screen->thumbsView()->handleTapGesture(
        screen->thumbsView()->thumbCellFrameForIndex(2).center());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"goto 3", "dismiss"}));
    delegate.calls.clear();
    screen->thumbsView()->handleTapGesture(
        screen->thumbsView()->thumbCellFrameForIndex(1).center()); // the page already shown
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"goto 2", "dismiss"}));
}

TEST_F(ThumbsScreen, BackButtonCloses) {
    open();
    screen->mainToolbar()->doneButton()->click();
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"dismiss"});
}

TEST_F(ThumbsScreen, LongPressTogglesTheBookmarkAndItsRibbon) {
    open();
    auto* grid = screen->thumbsView();
    const QPointF cell3 = grid->thumbCellFrameForIndex(2).center();
    EXPECT_TRUE(cellAt(2)->bookMark()->isHidden());
    grid->handlePressGesture(cell3);
    EXPECT_TRUE(document->bookmarks().contains(3));
    EXPECT_FALSE(cellAt(2)->bookMark()->isHidden());
    grid->handlePressGesture(cell3);
    EXPECT_FALSE(document->bookmarks().contains(3));
    EXPECT_TRUE(cellAt(2)->bookMark()->isHidden());
}

// A press held on a cell, then released: the long press marks the page and the release is no
// tap.
TEST_F(ThumbsScreen, HoldingACellMarksItsPage) {
    open();
    auto* grid = screen->thumbsView();
    // A cell's frame is in content coordinates, and subtracting the content offset puts the point
    // in the viewport's.
    const QPoint cell3 = grid->thumbCellFrameForIndex(2).center() - grid->contentOffset().toPoint();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell3);
    EXPECT_EQ(grid->touchedCell(), cellAt(2));
    // Holding one millisecond short of kLongPressMs marks nothing, and the last millisecond does.
    loop().advance(std::chrono::milliseconds(ReaderThumbsView::kLongPressMs - 1));
    EXPECT_FALSE(document->bookmarks().contains(3));
    loop().advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(document->bookmarks().contains(3));
    EXPECT_FALSE(cellAt(2)->bookMark()->isHidden());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell3);
    // The release after a long press selects nothing, so no page is opened.
    EXPECT_TRUE(delegate.calls.empty());
}

// Forty pages opened at page 36: the grid opens near its bottom.
class ThumbsScrolling : public ThumbsScreen {
protected:
    ThumbsScrolling() {
        pdf_test::writeFile(pdfPath_, pdf_test::pages(40));
        document = ReaderDocument::initWithFilePath(pdfPath_, "");
        document->setPageNumber(36);
    }
    // The pointer held down at `from`, moved by `dy` in `steps` steps `pause` apart on the clock,
    // and released there.
    void drag(QPoint from, int dy, int steps, std::chrono::milliseconds pause) {
        QWidget* port = screen->thumbsView()->viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            clock().advance(pause);
            QTest::mouseMove(port, from + QPoint(0, dy * i / steps));
        }
        QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(0, dy));
        pump();
    }
    double offset() { return screen->thumbsView()->insetContentOffset().y(); }
};

TEST_F(ThumbsScrolling, ADragMovesTheGridWithThePointer) {
    open();
    auto* grid = screen->thumbsView();
    const double bottom = offset();
    ASSERT_GT(bottom, 300);
    const QPoint from(195, 400);
    QWidget* port = grid->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, from);
    // 25 points each tenth of a second: too slow to glide on.
    for (int i = 1; i <= 10; ++i) {
        clock().advance(std::chrono::milliseconds(100));
        QTest::mouseMove(port, from + QPoint(0, 25 * i));
        // The content follows the pointer.
        EXPECT_EQ(offset(), bottom - 25 * i) << i;
    }
    EXPECT_EQ(grid->touchedCell(), nullptr); // no highlight while dragging
    QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(0, 250));
    pump();
    // A slow release stays where the pointer left the grid; a drag is no tap.
    EXPECT_EQ(offset(), bottom - 250);
    EXPECT_TRUE(delegate.calls.empty());
    expectOnlyVisibleCells(*grid);
    EXPECT_TRUE(cellAt(grid->visibleIndexSetForContentOffset().first));

    // Pulled past its ends, the grid stops at its first row and with its last row's bottom
    // at the bottom of the view.
    drag(from, 2000, 20, std::chrono::milliseconds(300));
    EXPECT_EQ(offset(), 0);
    EXPECT_TRUE(cellAt(0));
    drag(QPoint(195, 600), -2000, 20, std::chrono::milliseconds(300));
    EXPECT_EQ(grid->contentOffset().y() + grid->height(), grid->contentSize().height());
    EXPECT_TRUE(cellAt(39));
    expectOnlyVisibleCells(*grid);
}

TEST_F(ThumbsScrolling, AFlickGlidesOnAndSlowsDown) {
    open();
    auto* grid = screen->thumbsView();
    const double bottom = offset();
    // 60 points in 60 ms, animations off: the glide ends at once where it would come to rest,
    // 400 points further (1 point per ms, slowing with a 400 ms time constant).
    drag(QPoint(195, 300), 60, 3, std::chrono::milliseconds(20));
    EXPECT_FALSE(grid->isGliding());
    EXPECT_EQ(offset(), bottom - 60 - 400);
    expectOnlyVisibleCells(*grid);

    // Animated, the glide moves on with the clock, ever slower, and stops there.
    platform::current().settings->setString("KEY_UI_ANIMATIONS", "ENABLED");
    const double start = offset();
    drag(QPoint(195, 300), -60, 3, std::chrono::milliseconds(20));
    ASSERT_TRUE(grid->isGliding());
    EXPECT_EQ(offset(), start + 60);
    double previous = offset(), step = 1e9;
    // Three ticks of the glide at a time.
    for (int i = 0; i < 10; ++i) {
        // Each 48 ms moves the glide forward by no more than the step before it.
        loop().advance(std::chrono::milliseconds(48));
        const double moved = offset() - previous;
        EXPECT_GT(moved, 0) << i;
        EXPECT_LE(moved, step) << i;
        step = moved;
        previous = offset();
    }
    loop().advance(std::chrono::seconds(5));
    EXPECT_FALSE(grid->isGliding());
    EXPECT_EQ(offset(), start + 60 + 400);
    expectOnlyVisibleCells(*grid);

    // A press stops a glide where it is, and is no tap.
    drag(QPoint(195, 500), 90, 3, std::chrono::milliseconds(10));
    ASSERT_TRUE(grid->isGliding());
    loop().advance(std::chrono::milliseconds(100));
    const double held = offset();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(195, 400));
    EXPECT_FALSE(grid->isGliding());
    loop().advance(std::chrono::seconds(1));
    EXPECT_EQ(offset(), held);
    EXPECT_TRUE(delegate.calls.empty());
    // The next tap picks a page again.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(195, 400));
    EXPECT_EQ(delegate.calls.size(), 2u);
}

// The bookmarks {4, 2} come back in page order, and segment 1 shows only them, labelled 2 and 4.
// Tapping index 1 opens page 4.
TEST_F(ThumbsScreen, BookmarkFilterShowsOnlyMarkedPagesAndBack) {
    document->bookmarks() = {4, 2};
    open();
    auto& toolbar = *screen->mainToolbar();
    toolbar.showControlTapped(1);
    EXPECT_TRUE(screen->showBookmarked());
    EXPECT_EQ(screen->bookmarked(), (std::vector<std::int64_t>{2, 4}));
    ASSERT_EQ(screen->thumbsView()->visibleCells().size(), 2u);
    EXPECT_EQ(cellAt(0)->textLabel()->text(), "2");
    EXPECT_EQ(cellAt(1)->textLabel()->text(), "4");
    EXPECT_FALSE(cellAt(1)->bookMark()->isHidden());
    screen->thumbsView()->handleTapGesture(
        screen->thumbsView()->thumbCellFrameForIndex(1).center());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"goto 4", "dismiss"}));

    // A bookmark removed in bookmarks mode shows the next time the mode is entered.
    screen->thumbsView()->handlePressGesture(
        screen->thumbsView()->thumbCellFrameForIndex(0).center());
    toolbar.showControlTapped(0);
    EXPECT_FALSE(screen->showBookmarked());
    EXPECT_EQ(screen->thumbsView()->thumbCount(), 5);
    // A segment number with no segment leaves the grid showing all five pages.
    toolbar.showControlTapped(7); // no such segment
    EXPECT_EQ(screen->thumbsView()->thumbCount(), 5);
    toolbar.showControlTapped(1);
    EXPECT_EQ(screen->bookmarked(), std::vector<std::int64_t>{4});
}

// The held load queue keeps cell 0's image from arriving before reuse clears its tag. Afterwards
// the late image must not land on the cell, while cell 1 still gets its own.
TEST_F(ThumbsScreen, ReusedCellIgnoresTheLateImage) {
    queue_->loadQueue().setSuspended(true);
    open();
    auto* cell = cellAt(0);
    ASSERT_TRUE(cell);
    const auto tag = cell->targetTag();
    EXPECT_NE(tag, 0u);
    cell->reuse(); // as if recycled before its image came
    EXPECT_EQ(cell->targetTag(), 0u);
    queue_->loadQueue().setSuspended(false);
    drain();
    EXPECT_TRUE(cell->imageView()->image().isNull());
    EXPECT_FALSE(cellAt(1)->imageView()->image().isNull());
}

} // namespace
