/*
 * Checks the PDF engine's thumbnail and page-rendering paths against small generated documents by
 * sampling pixels whose colour follows from the page geometry. Before each test the fixture writes
 * a three-page test PDF and a text file that only has a .pdf name. The MyUtilsPdf thumbnails are
 * checked for fit, margins, crop and rotation. The EnginePdfPageRenderer is checked for page
 * counts and page bounds, and the installed shared renderer for the document thumbnail. Failures
 * show as null images or nullopt.
 */
#include "platform/pdf/PdfTestFiles.h"
#include "util/MyUtilsPdf.h"
#include "viewers/PdfPageRendererEngine.h"
#include "viewers/ViewersTestSupport.h"

#include <gtest/gtest.h>

namespace {

using viewers_test::ViewersTest;

// Dark means red, green and blue each under 40. Alpha is not checked, so a dark pixel of any
// opacity passes.
bool isBlack(const platform::Image& image, int x, int y) {
    const auto p = image.pixel(x, y);
    return p.r < 40 && p.g < 40 && p.b < 40;
}
// Light means all three channels above 215 and fully opaque, so a transparent background fails
// where a painted white fill passes.
bool isWhite(const platform::Image& image, int x, int y) {
    const auto p = image.pixel(x, y);
    return p.r > 215 && p.g > 215 && p.b > 215 && p.a == 255;
}

class PdfEngine : public ViewersTest {
protected:
    PdfEngine() {
        // gtest builds a new fixture for every TEST_F, so each test starts from this file. Tests
        // that need another layout overwrite pdf_ themselves.
        pdf_ = documents() / "doc.pdf";
        pdf_test::writeFile(pdf_, pdf_test::pages(3)); // 200 × 100, black over the left half
        // The name ends in .pdf but the content is not PDF, so the failure paths below must judge
        // by the bytes rather than the extension.
        notPdf_ = documents() / "note.pdf";
        viewers_test::writeFile(notPdf_, "plain text, not a PDF");
    }
    std::filesystem::path pdf_, notPdf_;
};

TEST_F(PdfEngine, ThumbnailFitsTheFirstPageInto400By600OnWhite) {
    const auto image = MyUtilsPdf::getPdfThumbnail(pdf_);
    // The page fits the fixed 400-by-600 box at scale min(400/200, 600/100) = min(2, 6) = 2. That
    // gives 400 by 200, centred with 200 pixels of margin above and below.
    ASSERT_EQ(image.width(), 400);
    ASSERT_EQ(image.height(), 600);
    // Scale 2: the page spans y 200..400, its left half black.
    EXPECT_TRUE(isBlack(image, 100, 300));
    EXPECT_TRUE(isWhite(image, 300, 300));
    EXPECT_TRUE(isWhite(image, 100, 100)); // margin above the page
    EXPECT_TRUE(isWhite(image, 100, 500)); // and below

    // A non-PDF file and a missing path both give a null image, not a blank thumbnail.
    EXPECT_TRUE(MyUtilsPdf::getPdfThumbnail(notPdf_).isNull());
    EXPECT_TRUE(MyUtilsPdf::getPdfThumbnail(documents() / "missing.pdf").isNull());
}

TEST_F(PdfEngine, ThumbnailFitsTheMediaBoxAndTurnsARotatedPage) {
    // Crop box: the right half only; the thumbnail still fits the whole media box.
    pdf_test::PageSpec cropped{200, 100, 0, "[100 0 200 100]", "0 0 0 rg 100 0 100 100 re f"};
    pdf_test::writeFile(pdf_, pdf_test::makeDocument({cropped}));
    auto image = MyUtilsPdf::getPdfThumbnail(pdf_);
    ASSERT_FALSE(image.isNull());
    // At scale 2, x 300 maps back to page x 150, inside the filled right half that spans 100..200.
    EXPECT_TRUE(isBlack(image, 300, 300));

    // Turned 90 degrees: shown 100 wide and 200 tall, scale 3, x from 50 to 350.
    pdf_test::PageSpec turned{200, 100, 90, "", "0 0 0 rg 0 0 100 100 re f"};
    pdf_test::writeFile(pdf_, pdf_test::makeDocument({turned}));
    image = MyUtilsPdf::getPdfThumbnail(pdf_);
    ASSERT_FALSE(image.isNull());
    // x 20 and x 380 lie outside the turned page's 50..350 span, so both are background.
    EXPECT_TRUE(isWhite(image, 20, 300));
    EXPECT_TRUE(isWhite(image, 380, 300));
    EXPECT_TRUE(isBlack(image, 200, 150)); // the left half, turned, is on top
    // The turned page is 300 by 600 at scale 3. y 450 falls in its lower half, where the unfilled
    // right half of the media box lands.
    EXPECT_TRUE(isWhite(image, 200, 450));
}

TEST_F(PdfEngine, UnfittedThumbnailDrawsThePageAtItsOwnSize) {
    // Unlike getPdfThumbnail, this draws the 200-by-100 page unscaled from the top-left corner. So
    // x 0..100 is black and x 100..200 is white.
    const auto image = MyUtilsPdf::pdfThumbnail(pdf_, 300, 300);
    ASSERT_EQ(image.width(), 300);
    EXPECT_TRUE(isBlack(image, 50, 50));
    EXPECT_TRUE(isWhite(image, 150, 50));
    // A zero width gives a null image rather than an empty one.
    EXPECT_TRUE(MyUtilsPdf::pdfThumbnail(pdf_, 0, 300).isNull());
    EXPECT_TRUE(MyUtilsPdf::pdfThumbnail(notPdf_, 300, 300).isNull());
}

TEST_F(PdfEngine, RendererCountsAndDrawsPages) {
    viewers::EnginePdfPageRenderer renderer;
    // A file that is not a PDF gives nullopt, not a count of zero.
    EXPECT_EQ(renderer.pageCount(pdf_), 3);
    EXPECT_EQ(renderer.pageCount(notPdf_), std::nullopt);

    // Pages are indexed from zero: index 2 is the last of three, and indexes 3 and -1 both give
    // null images below.
    const QImage page = renderer.renderPage(pdf_, 2, QSize(100, 100));
    ASSERT_EQ(page.size(), QSize(100, 100));
    // The page fits the 100-by-100 box at scale 0.5, which makes it 100 by 50 centred on y 25..75.
    // x 25 falls in the black half and x 75 in the white half.
    EXPECT_EQ(page.pixelColor(25, 50).lightness() < 40, true); // y 25..75 holds the page
    EXPECT_EQ(page.pixelColor(75, 50), QColor(Qt::white));
    // y 10 lies in the margin above the page, which must be painted opaque white rather than left
    // transparent.
    EXPECT_EQ(page.pixelColor(25, 10), QColor(Qt::white));
    EXPECT_TRUE(renderer.renderPage(pdf_, 3, QSize(100, 100)).isNull());
    EXPECT_TRUE(renderer.renderPage(pdf_, -1, QSize(100, 100)).isNull());
    EXPECT_TRUE(renderer.renderPage(notPdf_, 0, QSize(100, 100)).isNull());
}

TEST_F(PdfEngine, InstalledRendererServesTheDocumentThumbnail) {
    // The shared renderer is process-wide state. It is saved here and restored before any
    // assertion, so a failing check cannot leave this engine installed for later tests.
    auto previous = viewers::PdfPageRenderer::shared();
    viewers::installPdfPageRenderer();
    // viewers::pdfThumbnail goes through whichever renderer is shared. Getting the 400-by-600
    // layout here shows that the installed engine served it.
    const QImage thumbnail = viewers::pdfThumbnail(pdf_);
    viewers::PdfPageRenderer::setShared(previous);
    ASSERT_EQ(thumbnail.size(), QSize(400, 600));
    EXPECT_EQ(thumbnail.pixelColor(300, 300), QColor(Qt::white));
    EXPECT_LT(thumbnail.pixelColor(100, 300).lightness(), 40);
}

} // namespace
