/*
 * Drives the reader screen on a three-page document, calling its tap, page-bar, toolbar and
 * delegate handlers directly more than it synthesizes input. The tests cover page turning and the
 * window of loaded pages, bookmarks saved across a close, hit testing of overlapping links, bar
 * hiding, off-thread tiles and zoom limits, the thumbnail grid, page geometry for odd or missing
 * files, and the opener. Every test reopens the same letture.pdf through `openReader`, which
 * presents the reader on the fixture's navigation stack.
 */
#include "platform/UrlOpener.h"
#include "platform/pdf/PdfTestFiles.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderContentTile.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderOpener.h"
#include "viewers/reader/ReaderThumbCache.h"
#include "viewers/reader/ReaderViewController.h"

#include <QApplication>
#include <QMouseEvent>
#include <chrono>

namespace {

using viewers_test::ViewersTest;

// Three pages of 300 × 400; page 1 has two overlapping links, both to later pages (the later
// annotation wins), and a web link; page 2 a link whose action is neither GoTo nor URI.
std::string readerPdf() {
    std::vector<pdf_test::PageSpec> specs(3);
    for (auto& s : specs) {
        s.width = 300;
        s.height = 400;
        s.content = "0 0 1 rg 0 0 150 400 re f";
    }
    // Objects: 1 catalog, 2 pages, 3 font, 4..6 the pages.
    specs[0].extra =
        "/Annots ["
        "<< /Subtype /Link /Rect [100 100 200 200] /A << /S /GoTo /D [5 0 R /Fit] >> >>"
        "<< /Subtype /Link /Rect [150 150 250 250] /A << /S /GoTo /D [6 0 R /Fit] >> >>"
        "<< /Subtype /Link /Rect [0 350 100 400] /A << /S /URI /URI (www.ecm.it/a b) >> >>"
        "<< /Subtype /Text /Rect [0 0 300 400] >>"
        "]";
    // Page 2's single link covers the whole page, so any tap on it reaches the Launch action.
    specs[1].extra =
        "/Annots [<< /Subtype /Link /Rect [0 0 300 400] /A << /S /Launch /F (x) >> >>]";
    return pdf_test::makeDocument(specs);
}

class ReaderScreenTest : public ViewersTest {
protected:
    ReaderScreenTest() {
        file = documents() / "letture.pdf";
        pdf_test::writeFile(file, readerPdf());
        window.resize(400, 700);
    }

    struct Closer : ReaderViewControllerDelegate {
        int closed = 0;
        void dismissReaderViewController(ReaderViewController*) override { ++closed; }
    };

    // Stores page 5 in a three-page document before opening. The first test expects the reader to
    // start at page 1 and reset the document's page number to 1. EXPECT_TRUE is used instead of
    // ASSERT_TRUE because this function returns a value.
    std::shared_ptr<ReaderViewController> openReader() {
        auto document = ReaderDocument::withDocumentFilePath(file, "");
        EXPECT_TRUE(document);
        document->setPageNumber(5);
        auto reader = ReaderViewController::initWithReaderDocument(document);
        reader->setDelegate(&closer);
        nav->presentViewController(reader, false);
        pump();
        pump();
        return reader;
    }

    // Tiles are drawn on other threads: runs the main loop until `done` holds.
    template <class F> bool waitFor(F done) { return pumpUntil(done); }

    QPointF middle(ReaderViewController& r) { return QPointF(r.view()->rect().center()); }

    std::filesystem::path file;
    Closer closer;
};

TEST_F(ReaderScreenTest, OpensAtFirstPageWithWindowOfPagesAndTurnsPages) {
    auto reader = openReader();
    ASSERT_TRUE(reader->isViewLoaded());
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_EQ(reader->document()->pageNumber(), 1);
    EXPECT_EQ(reader->maximumPage(), 3);
    auto pages = [&] {
        std::vector<std::int64_t> out;
        for (auto& [p, v] : reader->contentViews())
            out.push_back(p);
        return out;
    };
    // Only the page shown and its neighbours have content views: pages 1 and 2 at page 1, and all
    // three once page 2 is shown.
    EXPECT_EQ(pages(), (std::vector<std::int64_t>{1, 2}));

    const QRectF b = reader->view()->rect();
    reader->handleSingleTap(QPointF(b.width() - 10, b.height() / 2)); // right band
    EXPECT_EQ(reader->currentPage(), 2);
    EXPECT_EQ(pages(), (std::vector<std::int64_t>{1, 2, 3}));
    // A double tap in the right band turns the page as a single tap does.
    reader->handleDoubleTap(QPointF(b.width() - 10, b.height() / 2), 1);
    EXPECT_EQ(reader->currentPage(), 3);
    reader->handleSingleTap(QPointF(b.width() - 10, b.height() / 2)); // already last
    EXPECT_EQ(reader->currentPage(), 3);
    reader->handleSingleTap(QPointF(10, b.height() / 2)); // left band
    EXPECT_EQ(reader->currentPage(), 2);
    // A double tap in the top strip between the bands does nothing.
    reader->handleDoubleTap(QPointF(b.width() / 2, 10), 1);
    EXPECT_EQ(reader->currentPage(), 2);
    // That double tap also left the page at its minimum zoom.
    EXPECT_EQ(reader->contentViews().at(2)->zoomScale(),
              reader->contentViews().at(2)->minimumZoomScale());

    // The page bar jumps; pages outside the document are ignored.
    reader->pagebarGotoPage(reader->mainPagebar(), 1);
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_EQ(reader->mainPagebar()->pageNumberTag(), 1);
    // Page 9 is beyond the three pages, so the jump is dropped and page 1 stays.
    reader->pagebarGotoPage(reader->mainPagebar(), 9);
    EXPECT_EQ(reader->currentPage(), 1);
    // The bars follow the width: close at (14, 14), thumbs 24 points from the right edge.
    EXPECT_EQ(reader->mainToolbar()->doneButton()->pos(), QPoint(14, 14));
    EXPECT_EQ(reader->mainToolbar()->thumbsButton()->geometry().right() + 1,
              reader->mainToolbar()->width() - 24);
    viewers_test::snapshot(reader->view(), "reader_page1");
}

TEST_F(ReaderScreenTest, PageBarTrackingJumpsOnRelease) {
    auto reader = openReader();
    ReaderMainPagebar* bar = reader->mainPagebar();
    ReaderTrackControl* control = bar->trackControl();
    ASSERT_EQ(bar->miniThumbViews().size(), 3u); // pages 1, 2, 3 in the row
    // Each of the three mini thumbnails takes 35 points, and the control is 2 short of that: 105 −
    // 2 = 103.
    EXPECT_EQ(control->width(), 3 * 35 - 2);
    // Tracking near the right end selects page 3 and updates the label before any release.
    control->beginTracking(control->width() - 2);
    EXPECT_EQ(control->tag, 3);
    EXPECT_EQ(bar->pageNumberLabel()->text().toStdString(), "3 di 3"); // Italian texts
    // A release outside the control still jumps to the tracked page, and the tag returns to 0.
    control->endTracking(control->width() + 40, false);                // lifted outside
    EXPECT_EQ(reader->currentPage(), 3);
    EXPECT_EQ(control->tag, 0);
    // Lifting on the page shown sends no jump.
    control->beginTracking(control->width() - 2);
    control->endTracking(control->width() - 2, true);
    EXPECT_EQ(reader->currentPage(), 3);
}

TEST_F(ReaderScreenTest, BookmarkToggleIsArchived) {
    auto reader = openReader();
    // Toggles the bookmark for the page shown, which is page 1.
    reader->tappedInToolbarMarkButton(reader->mainToolbar(), nullptr);
    EXPECT_EQ(reader->document()->bookmarks(), (std::set<std::int64_t>{1}));
    // Closing tells the delegate once and saves the document, so a fresh unarchive of the same
    // file reads the bookmark back.
    reader->closeDocument();
    EXPECT_EQ(closer.closed, 1);
    auto again = ReaderDocument::unarchiveFromFileName(file, "");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bookmarks(), (std::set<std::int64_t>{1}));
    // A second toggle on the same page removes the bookmark.
    reader->tappedInToolbarMarkButton(reader->mainToolbar(), nullptr);
    EXPECT_TRUE(reader->document()->bookmarks().empty());
}

TEST_F(ReaderScreenTest, LinksAnswerTapsInListOrder) {
    auto reader = openReader();
    ReaderContentView* content = reader->contentViews().at(1);
    ReaderContentPage* page = content->contentPage();
    // Three links come from page 1's four annotations.
    ASSERT_EQ(page->links().size(), 3u); // the text annotation gives none
    // Reverse order of the annotations: the web link first.
    EXPECT_EQ(page->links()[0]->rect(), (platform::pdf::Rect{0, 50, 100, -50}));

    // Page units → page view: the view may be shown scaled.
    const double unit = page->width() / 300.0;
    // View point (175, 225) is PDF y 175, which lies inside both [100 100 200 200] and [150 150
    // 250 250]. The later link, to object 6 (page 3), is the one returned.
    auto target = page->processSingleTap(QPointF(175 * unit, 225 * unit)); // y up: 175
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(target));
    EXPECT_EQ(std::get<std::int64_t>(target), 3); // the later, overlapping link
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        page->processSingleTap(QPointF(175 * unit, 225 * unit), false)));

    // Through the screen: a tap on the link goes to page 3.
    const QPointF inRoot = page->mapTo(reader->view(), QPointF(175 * unit, 225 * unit));
    // The same point in the root view's coordinates, through the controller, turns to page 3.
    reader->handleSingleTap(inRoot);
    EXPECT_EQ(reader->currentPage(), 3);

    // A link without a scheme that begins with "www" opens as http.
    reader->showDocumentPage(1);
    page = reader->contentViews().at(1)->contentPage();
    auto* opener = dynamic_cast<platform::RecordingUrlOpener*>(platform::current().urlOpener.get());
    ASSERT_TRUE(opener);
    reader->handleSingleTap(page->mapTo(reader->view(), QPointF(50 * unit, 20 * unit)));
    ASSERT_EQ(opener->opened().size(), 1u);
    EXPECT_EQ(opener->opened()[0], "http://www.ecm.it/a%20b");

    // A Launch action leads out of the document to the file it names, which is never followed.
    reader->showDocumentPage(2);
    ReaderContentPage* page2 = reader->contentViews().at(2)->contentPage();
    // The Launch link comes back as an OtherFileLink naming "x" rather than as a page or a URL.
    EXPECT_EQ(page2->processSingleTap(QPointF(10, 10)),
              ReaderContentPage::Target(ReaderContentPage::OtherFileLink{"x"}));
}

TEST_F(ReaderScreenTest, BarsHideOnTouchAndComeBackAfterDelay) {
    auto reader = openReader();
    ReaderContentView* content = reader->contentViews().at(1);
    const QRectF b = reader->view()->rect();
    // One touch near the edge leaves the bars.
    content->message()->contentViewTouchesBegan(
        content, {content->mapFrom(reader->view(), QPointF(b.width() / 2, 20))});
    EXPECT_EQ(reader->mainToolbar()->alpha(), 1.0);
    // Two fingers hide them anywhere.
    content->message()->contentViewTouchesBegan(content, {QPointF(1, 1), QPointF(2, 2)});
    EXPECT_EQ(reader->mainToolbar()->alpha(), 0.0);
    EXPECT_EQ(reader->mainPagebar()->alpha(), 0.0);
    // A tap right after the bars are hidden leaves them hidden. After one second on the fake
    // clock, the same tap brings both bars back.
    reader->handleSingleTap(QPointF(b.width() / 2, 100)); // too soon
    EXPECT_EQ(reader->mainToolbar()->alpha(), 0.0);
    clock().advance(std::chrono::seconds(1));
    reader->handleSingleTap(QPointF(b.width() / 2, 100));
    EXPECT_EQ(reader->mainToolbar()->alpha(), 1.0);
    EXPECT_EQ(reader->mainPagebar()->alpha(), 1.0);
}

TEST_F(ReaderScreenTest, TilesAreDrawnOffTheMainThreadAndZoomBounces) {
    auto reader = openReader();
    ReaderContentView* content = reader->contentViews().at(1);
    ReaderContentPage* page = content->contentPage();
    page->repaint();
    // Tiles finish on other threads, so the main loop runs until one is counted. Every counted
    // tile must have been drawn off the main thread.
    ASSERT_TRUE(waitFor([&] { return page->tilesDrawn() > 0; }));
    EXPECT_EQ(page->tilesDrawnOffMainThread(), page->tilesDrawn());

    // Zoom: doubling up to the maximum, then an overshoot that springs back, then the minimum.
    const QPointF centre(page->width() / 2.0, page->height() / 2.0);
    const double minimum = content->minimumZoomScale();
    // Four increments from the fit scale reach the real maximum. The fifth overshoots and springs
    // back to the maximum, and the sixth returns to the minimum.
    for (int i = 0; i < 4; ++i)
        content->zoomIncrement(content->contentPage()->mapFrom(content, content->rect().center()));
    EXPECT_DOUBLE_EQ(content->zoomScale(), content->realMaximumZoom());
    EXPECT_FALSE(content->zoomBounced());
    content->zoomIncrement(centre);
    EXPECT_TRUE(content->zoomBounced());
    EXPECT_DOUBLE_EQ(content->zoomScale(), content->realMaximumZoom());
    content->zoomIncrement(centre);
    EXPECT_DOUBLE_EQ(content->zoomScale(), minimum);
    EXPECT_FALSE(content->zoomBounced());

    // Zoomed in, the tiles come at a finer level of detail.
    content->zoomIncrement(centre);
    const int before = page->tilesDrawn();
    page->repaint();
    ASSERT_TRUE(waitFor([&] { return page->tilesDrawn() > before; }));
    // Level for each scale: 1 gives 0, 3 gives 2, and any huge scale is capped at 15.
    EXPECT_EQ(ReaderContentTile::levelForScale(1.0), 0);
    EXPECT_EQ(ReaderContentTile::levelForScale(3.0), 2);
    EXPECT_EQ(ReaderContentTile::levelForScale(1e9), 15);
    viewers_test::snapshot(reader->view(), "reader_zoomed");
}

TEST_F(ReaderScreenTest, ThumbsButtonPresentsTheGridWhichPicksAPage) {
    auto reader = openReader();
    reader->mainToolbar()->thumbsButton()->click();
    pump();
    // The thumbs button presents a grid whose delegate is the reader itself. Going to a page and
    // dismissing both run through that delegate.
    auto grid = std::dynamic_pointer_cast<ThumbsViewController>(reader->presentedViewController());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->delegate(), reader.get());
    grid->delegate()->thumbsViewControllerGotoPage(*grid, 3);
    EXPECT_EQ(reader->currentPage(), 3);
    grid->delegate()->dismissThumbsViewController(*grid);
    pump();
    EXPECT_FALSE(reader->presentedViewController());
}

TEST_F(ReaderScreenTest, PageGeometryAndClamping) {
    std::vector<pdf_test::PageSpec> specs(2);
    specs[0].width = 595.5;
    specs[0].height = 842.7;
    specs[1].rotate = 90;
    const auto odd = documents() / "odd.pdf";
    pdf_test::writeFile(odd, pdf_test::makeDocument(specs));
    // A view built for page 0 keeps tag 0 and still reports the first page's width of 595.5.
    ReaderContentView zero(QRect(0, 0, 400, 600), odd, 0, "");
    EXPECT_EQ(zero.tag(), 0);
    EXPECT_EQ(zero.contentPage()->pageWidth(), 595.5);
    ReaderContentPage first(odd, 0, "");
    EXPECT_EQ(first.size(), QSize(594, 842));
    // Page 9 of a two-page file reports the 90° rotation given to the second page.
    ReaderContentPage beyond(odd, 9, "");
    EXPECT_EQ(beyond.pageAngle(), 90);
    EXPECT_EQ(beyond.size(), QSize(100, 200));
    // A missing file keeps the requested tag but yields an empty page with no links.
    ReaderContentView missing(QRect(0, 0, 400, 600), documents() / "none.pdf", 4, "");
    EXPECT_EQ(missing.tag(), 4);
    EXPECT_EQ(missing.contentPage()->size(), QSize(0, 0));
    EXPECT_TRUE(missing.contentPage()->links().empty());
}

TEST_F(ReaderScreenTest, OpenerMakesReaderThatClosesThroughTheHost) {
    installReaderOpener();
    ui::ViewController* dismissed = nullptr;
    // The callback receives the reader when the reader's done button closes it.
    auto reader = PdfReaderOpener::shared()->makeReader(
        file.string(), root, [&](ui::ViewController* r) { dismissed = r; });
    ASSERT_TRUE(reader);
    auto* screen = dynamic_cast<ReaderViewController*>(reader.get());
    ASSERT_TRUE(screen);
    nav->presentViewController(reader, false);
    pump();
    pump();
    screen->mainToolbar()->doneButton()->click();
    EXPECT_EQ(dismissed, screen);
    const auto notPdf = documents() / "note.txt";
    viewers_test::writeFile(notPdf, "hello");
    // A file that is not a PDF yields no reader.
    EXPECT_FALSE(PdfReaderOpener::shared()->makeReader(notPdf.string(), root, {}));
    // Clears the shared opener installed at the start of this test.
    PdfReaderOpener::setShared(nullptr);
}

} // namespace
