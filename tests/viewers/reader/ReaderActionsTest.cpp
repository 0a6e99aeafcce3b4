// The reader's export, print and progress overlay, and the look of its bars.
#include "platform/UrlOpener.h"
#include "platform/pdf/Document.h"
#include "platform/pdf/PdfTestFiles.h"
#include "ui/AlertController.h"
#include "ui/Strings.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderDocument.h"
#include "viewers/reader/ReaderViewController.h"
#include "viewers/reader/ThumbsPageThumb.h"
#include "viewers/reader/ThumbsViewController.h"

#include <QApplication>
#include <QPrinter>
#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

using viewers_test::ViewersTest;

// Five pages, each filled with a grey of its own, so their order shows in any render.
std::string fivePages() {
    std::vector<pdf_test::PageSpec> specs(5);
    for (int i = 0; i < 5; ++i) {
        specs[i].width = 300;
        specs[i].height = 400;
        // The greys run 0.1, 0.3, 0.5, 0.7 and 0.9, about 51 apart on a 0..255 scale. A tolerance
        // of 3 therefore cannot mistake one page for its neighbour.
        const double grey = 0.1 + 0.2 * i;
        // std::to_string writes six decimals, e.g. 0.300000, and g sets that grey as the fill. The
        // rectangle then covers the whole 300-by-400 page.
        specs[i].content = std::to_string(grey) + " g 0 0 300 400 re f";
    }
    return pdf_test::makeDocument(specs);
}

// The grey in the middle of a page of a PDF file, 0 to 255.
int middleGrey(const std::filesystem::path& file, int number) {
    // -1 stands for a file, page or render that could not be had.
    auto doc = platform::pdf::Document::open(file);
    if (!doc) return -1;
    auto page = doc->page(number);
    if (!page) return -1;
    // The whole page is fitted into 20 by 20 pixels; the fill is flat, so the centre pixel carries
    // its grey.
    auto image = page->render(20, 20, page->fitTransform(platform::pdf::Rect{0, 0, 20, 20}));
    if (!image) return -1;
    // (row 10 × width 20 + column 10) × 4 bytes is the start of the centre pixel, read as its red
    // channel. With a flat grey, all channels agree.
    return image->bytes()[(10 * 20 + 10) * 4];
}

class ReaderActionsTest : public ViewersTest {
protected:
    ReaderActionsTest() {
        file = documents() / "cinque.pdf";
        pdf_test::writeFile(file, fivePages());
        // This 390-by-844 window size is what the bar geometry checks below are written against.
        window.resize(390, 844);
        auto document = ReaderDocument::withDocumentFilePath(file, "");
        reader = ReaderViewController::initWithReaderDocument(document);
        nav->presentViewController(reader, false);
        pump();
        pump();
    }

    std::filesystem::path file;
    std::shared_ptr<ReaderViewController> reader;
};

TEST_F(ReaderActionsTest, PrintingToAPdfFileGivesEveryPageInOrderOrTheRangeAsked) {
    const auto out = dir_ / "stampa.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(out.string()));
    printer.setResolution(150);
    printer.setDocName("cinque.pdf");
    // printDocument writes through the QPrinter. The output is read back as a PDF and compared
    // page by page with the source.
    ASSERT_TRUE(ReaderViewController::printDocument(*reader->document(), printer));
    auto printed = platform::pdf::Document::open(out);
    ASSERT_TRUE(printed);
    ASSERT_EQ(*printed->pageCount(), 5);
    // Each printed page must keep the grey of the source page with the same number, so a dropped
    // or reordered page shows as an error of about 51.
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(middleGrey(out, i), middleGrey(file, i), 3) << "page " << i;

    // A range: pages 2 to 4.
    const auto part = dir_ / "parte.pdf";
    QPrinter ranged(QPrinter::HighResolution);
    ranged.setOutputFormat(QPrinter::PdfFormat);
    ranged.setOutputFileName(QString::fromStdString(part.string()));
    ranged.setResolution(150);
    ranged.setPrintRange(QPrinter::PageRange);
    // setFromTo(2, 4) is 1-based and inclusive, which gives three pages. Printed page i must
    // therefore match source page i + 1.
    ranged.setFromTo(2, 4);
    ASSERT_TRUE(ReaderViewController::printDocument(*reader->document(), ranged));
    auto partial = platform::pdf::Document::open(part);
    ASSERT_TRUE(partial);
    ASSERT_EQ(*partial->pageCount(), 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(middleGrey(part, i), middleGrey(file, i + 1), 3) << "page " << i;
}

TEST_F(ReaderActionsTest, ExportOffersOpenWithAndASavedCopy) {
    reader->tappedInToolbarExportButton(reader->mainToolbar(), nullptr);
    pump();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(reader->presentedViewController());
    ASSERT_TRUE(sheet);
    // The sheet has three actions; only the two after index 0 are checked by title.
    ASSERT_EQ(sheet->actions().size(), 3u);
    EXPECT_EQ(sheet->actions()[1].title, ui::loc("strlocReader_OpenWith"));
    EXPECT_EQ(sheet->actions()[2].title, ui::loc("strlocReader_SaveCopy"));
    viewers_test::snapshot(&window, "reader_export");
    // Open With goes to the platform URL opener, which in these tests must be a RecordingUrlOpener
    // that keeps what it was asked to open.
    sheet->tapActionAtIndex(1);
    pump();
    auto* opener = dynamic_cast<platform::RecordingUrlOpener*>(platform::current().urlOpener.get());
    ASSERT_TRUE(opener);
    ASSERT_EQ(opener->opened().size(), 1u);
    // The document is handed over as one file URL built from its path.
    EXPECT_EQ(opener->opened()[0], "file://" + file.string());

    const auto copy = dir_ / "copia.pdf";
    // The chooser stands in for the save dialog. It receives the suggested name, which must be the
    // document's file name, and returns where to write. The copy must then match the source byte
    // for byte.
    reader->setSaveCopyChooser([&](const QString& suggested) {
        EXPECT_EQ(suggested, "cinque.pdf");
        return QString::fromStdString(copy.string());
    });
    reader->tappedInToolbarExportButton(reader->mainToolbar(), nullptr);
    pump();
    sheet = std::dynamic_pointer_cast<ui::AlertController>(reader->presentedViewController());
    ASSERT_TRUE(sheet);
    sheet->tapActionAtIndex(2);
    pump();
    EXPECT_EQ(viewers_test::textOf(copy), viewers_test::textOf(file));
}

TEST_F(ReaderActionsTest, TheProgressOverlayShowsAfterItsDelayAndHides) {
    reader->showHUD();
    ASSERT_TRUE(reader->hud());
    // showHUD only arms the overlay, with the default label; it stays hidden until its delay has
    // passed on the test clock.
    EXPECT_FALSE(reader->hud()->isShown());
    EXPECT_EQ(reader->hud()->labelText(), ui::loc("strlocUpdating"));
    // 300 ms on the test clock is past the delay, and pumping runs the timer that came due.
    clock().advance(std::chrono::milliseconds(300));
    pump();
    EXPECT_TRUE(reader->hud()->isShown());
    reader->hideHUD();
    EXPECT_FALSE(reader->hud()->isShown());
    // A wait shorter than the delay shows nothing.
    reader->showHUD("Attendere");
    clock().advance(std::chrono::milliseconds(100));
    pump();
    // Hiding with a zero duration before the delay ran out cancels the pending show, so nothing
    // appears even after 300 more ms.
    reader->hideHUDWithDuration(0);
    clock().advance(std::chrono::milliseconds(300));
    pump();
    EXPECT_FALSE(reader->hud()->isShown());
}

TEST_F(ReaderActionsTest, BarsFadeAndKeepTheirHairlinesOutsideAndLabelsInPlace) {
    ReaderMainToolbar* toolbar = reader->mainToolbar();
    ReaderMainPagebar* pagebar = reader->mainPagebar();
    // The toolbar's hairline lies just below it, the page bar's just above it.
    ASSERT_TRUE(toolbar->hairline());
    // The toolbar is 68 high, so its 1-pixel hairline at y 68 lies just outside it.
    EXPECT_EQ(toolbar->hairline()->geometry(), QRect(0, 68, 390, 1));
    ASSERT_TRUE(pagebar->hairline());
    // The page bar's top is 844 - 68 = 776, which puts its hairline on row 775.
    EXPECT_EQ(pagebar->hairline()->geometry(), QRect(0, 844 - 68 - 1, 390, 1));
    viewers_test::snapshot(reader->view(), "reader_fit");

    // Hiding fades over a quarter second and then hides; showing comes back at once.
    reader->contentViewTouchesBegan(reader->contentViews().at(1), {QPointF(1, 1), QPointF(2, 2)});
    // Alpha drops to 0 at once while the widget stays visible. The widget itself is hidden only
    // when the fade ends.
    EXPECT_EQ(toolbar->alpha(), 0.0);
    EXPECT_TRUE(toolbar->isVisible()); // still fading
    pumpUntil([&] { return !toolbar->isVisible() && !pagebar->isVisible(); });
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_FALSE(pagebar->isVisible());
    EXPECT_FALSE(pagebar->pageNumberView()->isVisible());
    viewers_test::snapshot(reader->view(), "reader_bars_hidden");
    clock().advance(std::chrono::seconds(1));
    // (195, 400) is near the middle of the 390-by-844 window. A single tap there brings both bars
    // back at once.
    reader->handleSingleTap(QPointF(195, 400));
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_TRUE(pagebar->isVisible());

    // A change of height alone moves the bar; its label and hairline follow.
    const QRect label = pagebar->pageNumberView()->geometry();
    // Only the height changes, from 844 to 700. The page bar must sit at 700 - 68 = 632, and its
    // label must move by 700 - 844 = -144 with no change of size.
    window.resize(390, 700);
    pump();
    EXPECT_EQ(pagebar->y(), 700 - 68);
    EXPECT_EQ(pagebar->pageNumberView()->geometry(), label.translated(0, 700 - 844));
    EXPECT_EQ(pagebar->hairline()->geometry(), QRect(0, 700 - 68 - 1, 390, 1));
}

TEST_F(ReaderActionsTest, GridScreenHasAToolbarViewAndUnclippedRibbons) {
    // Page 2 is bookmarked so the grid has a ribbon to draw.
    reader->document()->bookmarks().insert(2);
    reader->mainToolbar()->thumbsButton()->click();
    pump();
    auto grid = std::dynamic_pointer_cast<ThumbsViewController>(reader->presentedViewController());
    ASSERT_TRUE(grid);
    auto* toolbar = grid->mainToolbar();
    // The grid's toolbar must be a UIXToolbarView, the class that carries a hairline.
    ASSERT_TRUE(qobject_cast<UIXToolbarView*>(toolbar));
    ASSERT_TRUE(static_cast<UIXToolbarView*>(toolbar)->hairline());
    // The ribbon hangs two points over the top of the page: it is not inside the image view.
    ThumbsPageThumb cell(QRect(0, 0, 160, 160));
    cell.showBookmark(true);
    EXPECT_NE(cell.bookMark()->parentWidget(), cell.imageView());
    EXPECT_EQ(cell.bookMark()->y(), cell.imageView()->y() - 2);
    // The snapshot shows the pages once their thumbnails have come.
    const auto& cells = grid->thumbsView()->visibleCells();
    ASSERT_EQ(cells.size(), 5u);
    // Thumbnails arrive asynchronously. The test waits until every visible cell's image view holds
    // an image, and fails if pumpUntil gives up first.
    EXPECT_TRUE(pumpUntil([&] {
        return std::all_of(cells.begin(), cells.end(),
                           [](ReaderThumbView* c) { return !c->imageView()->image().isNull(); });
    }));
    viewers_test::snapshot(grid->view(), "reader_grid");
}

} // namespace
