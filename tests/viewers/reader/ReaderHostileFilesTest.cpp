// Files written to hurt a reader, generated here: huge page boxes, a page count that lies, loops
// in the page tree and the outline, ten thousand pages. Each opens without a crash or a stall,
// and what the reader holds depends on the screen, not on what the file declares.
#include "platform/pdf/PdfTestFiles.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderDocumentOutline.h"
#include "viewers/reader/ReaderOpenPDFDocument.h"
#include "viewers/reader/ReaderThumbsView.h"
#include "viewers/reader/ReaderTileCache.h"
#include "viewers/reader/ReaderViewController.h"
#include "viewers/reader/ThumbsViewController.h"

#include <QApplication>
#include <QFontMetrics>
#include <limits>

namespace {

using viewers_test::ViewersTest;

// A page of `side` × `side` points with a grid of lines and some text over it.
std::string posterOf(double side) {
    pdf_test::PageSpec spec;
    spec.width = side;
    spec.height = side;
    std::ostringstream content;
    content << "0 0 0 RG " << side / 200 << " w\n";
    for (int i = 1; i < 10; ++i)
        content << side * i / 10 << " 0 m " << side * i / 10 << " " << side << " l S 0 "
                << side * i / 10 << " m " << side << " " << side * i / 10 << " l S\n";
    content << "BT /F1 " << side / 20 << " Tf 0 0 1 rg " << side / 10 << " " << side / 2
            << " Td (Manifesto) Tj ET\n";
    spec.content = content.str();
    return pdf_test::makeDocument({spec});
}

// Two real pages under a page tree whose count claims `count`.
std::string lyingCount(const std::string& count) {
    std::string doc = pdf_test::pages(2);
    const std::string honest = "/Count 2";
    doc.replace(doc.find(honest), honest.size(), "/Count " + count);
    // The cross-reference offsets after the change are off; the PDF layer repairs them.
    return doc;
}

// Two pages, and a page tree whose second kid is the tree itself.
std::string pageTreeCycle() {
    pdf_test::PdfBuilder b;
    const int catalog = b.reserve(), pages = b.reserve();
    const int content = b.addStream("0 0 0 rg 0 0 50 50 re f");
    const int page =
        b.add("<< /Type /Page /Parent " + std::to_string(pages) +
              " 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(content) + " 0 R >>");
    b.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R " +
                     std::to_string(pages) + " 0 R] /Count 3 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    return b.finish(catalog);
}

// An outline whose items point at each other in a ring, and whose child is its parent.
std::string outlineCycle() {
    std::vector<pdf_test::PageSpec> specs(2);
    return pdf_test::makeDocument(
        specs, "", [](pdf_test::PdfBuilder& b, const pdf_test::Layout& l) {
            const int outlines = b.reserve(), a = b.reserve(), c = b.reserve();
            const std::string A = std::to_string(a), C = std::to_string(c);
            b.set(outlines, "<< /Type /Outlines /First " + A + " 0 R /Last " + C + " 0 R >>");
            b.set(a, "<< /Title (Uno) /Next " + C + " 0 R /First " + A + " 0 R /Dest [" +
                         std::to_string(l.pageObjects[0]) + " 0 R /Fit] >>");
            b.set(c, "<< /Title (Due) /Next " + A + " 0 R /Prev " + A + " 0 R /Dest [1 /Fit] >>");
            return "/Outlines " + std::to_string(outlines) + " 0 R";
        });
}

// `n` pages sharing one content stream.
std::string manyPages(int n) {
    pdf_test::PdfBuilder b;
    const int catalog = b.reserve(), pages = b.reserve();
    const int content = b.addStream("0 0 0 rg 10 10 80 80 re f");
    std::string kids;
    kids.reserve(static_cast<std::size_t>(n) * 8);
    for (int i = 0; i < n; ++i) {
        const int page =
            b.add("<< /Type /Page /Parent " + std::to_string(pages) +
                  " 0 R /MediaBox [0 0 100 140] /Contents " + std::to_string(content) + " 0 R >>");
        kids += std::to_string(page) + " 0 R ";
    }
    b.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    return b.finish(catalog);
}

class ReaderHostileFilesTest : public ViewersTest {
protected:
    ReaderHostileFilesTest() { window.resize(390, 844); }

    std::shared_ptr<ReaderViewController> open(const std::string& name, const std::string& bytes) {
        const auto file = documents() / name;
        pdf_test::writeFile(file, bytes);
        auto document = ReaderDocument::withDocumentFilePath(file, "");
        EXPECT_TRUE(document) << name;
        if (!document) return nullptr;
        auto reader = ReaderViewController::initWithReaderDocument(document);
        nav->presentViewController(reader, false);
        pump();
        pump();
        return reader;
    }

    // Paints the page shown until its tiles have all come.
    bool settle(ReaderContentPage* page) {
        return pumpUntil([page] {
            page->repaint();
            return page->pendingTiles() == 0 && page->tileCount() > 0;
        });
    }
};

TEST_F(ReaderHostileFilesTest, PosterPagesCostWhatTheScreenShows) {
    // 14,400 points is the largest page the format allows; 100,000 goes beyond it.
    for (const double side : {14400.0, 100000.0}) {
        auto reader = open("manifesto.pdf", posterOf(side));
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->maximumPage(), 1);
        ReaderContentView* content = reader->contentViews().at(1);
        ReaderContentPage* page = content->contentPage();
        ASSERT_TRUE(page->hasPage());
        ASSERT_TRUE(settle(page)) << side;
        // Fitted to a 390-point screen: tiles for about that many pixels, not for the page.
        EXPECT_LE(page->tileCost(), 2LL * 1024 * 1024) << side;
        EXPECT_LE(page->shownPixelWidth(), 400) << side;
        // At the deepest zoom the tiles still cover the screen only.
        for (int i = 0; i < 6; ++i)
            content->zoomIncrement(QPointF(page->width() / 2.0, page->height() / 2.0));
        ASSERT_TRUE(settle(page)) << side;
        EXPECT_LE(ReaderTileCache::shared().totalCost(),
                  ReaderTileCache::shared().totalCostLimit() + 8LL * 1024 * 1024)
            << side;
        nav->dismissViewControllerAnimated(false);
        pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The pages gone, so are their tiles.
    EXPECT_EQ(ReaderTileCache::shared().totalCost(), 0);
}

TEST_F(ReaderHostileFilesTest, ACountThatLiesOrATreeThatLoopsGivesThePagesThatAreThere) {
    const struct {
        const char* name;
        std::string bytes;
        int pages;
    } cases[] = {
        {"bugia.pdf", lyingCount("2147483647"), 2},
        {"bugia-piccola.pdf", lyingCount("5"), 2},
        {"ciclo.pdf", pageTreeCycle(), 1},
    };
    // A count believed and walked page by page would not end within the test's time-out.
    for (const auto& c : cases) {
        auto reader = open(c.name, c.bytes);
        ASSERT_TRUE(reader) << c.name;
        EXPECT_EQ(reader->document()->pageCount(), c.pages) << c.name;
        EXPECT_EQ(reader->maximumPage(), c.pages) << c.name;
        // The grid shows the pages there are.
        reader->mainToolbar()->thumbsButton()->click();
        pump();
        auto grid =
            std::dynamic_pointer_cast<ThumbsViewController>(reader->presentedViewController());
        ASSERT_TRUE(grid) << c.name;
        EXPECT_EQ(grid->numberOfThumbsInThumbsView(*grid->thumbsView()), c.pages) << c.name;
        reader->dismissThumbsViewController(*grid);
        // The last page turns; nothing beyond it.
        reader->showDocumentPage(c.pages + 1);
        EXPECT_EQ(reader->currentPage(), 1) << c.name;
        reader->showDocumentPage(c.pages);
        EXPECT_EQ(reader->currentPage(), c.pages) << c.name;
        nav->dismissViewControllerAnimated(false);
        pump();
    }
}

TEST_F(ReaderHostileFilesTest, AnOutlineThatLoopsIsReadOnce) {
    const auto file = documents() / "indice.pdf";
    pdf_test::writeFile(file, outlineCycle());
    const auto outline = ReaderDocumentOutline::outlineFromFileURL(file, "");
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->size(), 2u);
    EXPECT_EQ((*outline)[0]->title(), "Uno");
    EXPECT_EQ((*outline)[1]->title(), "Due");
    auto reader = open("indice-2.pdf", outlineCycle());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->maximumPage(), 2);
}

// Opening does work for the pages in view only: at most three page views and a row of page-bar
// thumbnails, whatever the page count.
TEST_F(ReaderHostileFilesTest, TenThousandPagesOpenAtOnceAndTheLabelFits) {
    auto reader = open("diecimila.pdf", manyPages(10000));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->maximumPage(), 10000);
    EXPECT_LE(reader->contentViews().size(), 3u);
    reader->showDocumentPage(556);
    QLabel* label = reader->mainPagebar()->pageNumberLabel();
    EXPECT_EQ(label->text(), "556 di 10000");
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    EXPECT_GE(label->font().pixelSize(), 12);
    reader->showDocumentPage(10000);
    EXPECT_EQ(label->text(), "10000 di 10000");
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    // The page bar's row holds one thumbnail per slot, not one per page.
    EXPECT_LE(reader->mainPagebar()->miniThumbViews().size(), 12u);
    EXPECT_LE(reader->contentViews().size(), 3u);
    viewers_test::snapshot(reader->view(), "reader_10000_pages");
}

// A grid asked to show more cells than a widget can be high stays whole: it shows the cells in
// view and no size overflows.
TEST_F(ReaderHostileFilesTest, AGridOfTwoBillionCellsShowsTheCellsInView) {
    struct Delegate : ReaderThumbsViewDelegate {
        std::int64_t numberOfThumbsInThumbsView(ReaderThumbsView&) override {
            return std::numeric_limits<std::int32_t>::max();
        }
        ReaderThumbView* thumbsViewThumbCellWithFrame(ReaderThumbsView&,
                                                      const QRect& frame) override {
            return new ReaderThumbView(frame);
        }
        void thumbsViewUpdateThumbCell(ReaderThumbsView&, ReaderThumbView&, std::int64_t) override {
        }
        void thumbsViewDidSelectThumbWithIndex(ReaderThumbsView&, std::int64_t) override {}
    } delegate;
    ReaderThumbsView grid(QRect(0, 0, 390, 776));
    grid.setDelegate(&delegate);
    grid.setThumbSize(QSizeF(130, 130));
    grid.reloadThumbsCenterOnIndex(std::numeric_limits<std::int32_t>::max() - 1);
    EXPECT_FALSE(grid.visibleCells().empty());
    EXPECT_LE(grid.visibleCells().size(), 3u * 8u);
    grid.reloadThumbsCenterOnIndex(0);
    EXPECT_FALSE(grid.visibleCells().empty());
}

} // namespace
