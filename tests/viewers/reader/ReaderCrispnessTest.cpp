// What the reader shows of a text-heavy page at fit zoom, compared with the PDF layer's own
// render of the page at the same pixel size.
#include "platform/pdf/Document.h"
#include "platform/pdf/PdfTestFiles.h"
#include "viewers/ViewersTestSupport.h"
#include "viewers/reader/ReaderContentView.h"

#include <QApplication>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

using viewers_test::ViewersTest;

// An A4 leaflet: a title band and sixty lines of 10-point text.
std::string textPage() {
    std::ostringstream content;
    // A red band across the top 50 points of the 842-point-high A4 page, starting at y 792.
    content << "0.89 0.04 0.04 rg 0 792 595 50 re f\n";
    content << "BT /F1 22 Tf 1 1 1 rg 40 805 Td (Corso di ecografia clinica) Tj ET\n";
    // Sixty lines at 12-point spacing run from y 770 down to 770 - 59 × 12 = 62, so the text
    // covers nearly the whole page.
    for (int line = 0; line < 60; ++line)
        content << "BT /F1 10 Tf 0 0 0 rg 40 " << 770 - line * 12 << " Td (Modulo " << line
                << ": obiettivi formativi, crediti ECM, docenti e calendario 0123456789.) Tj ET\n";
    pdf_test::PageSpec spec;
    spec.width = 595;
    spec.height = 842;
    spec.content = content.str();
    return pdf_test::makeDocument({spec});
}

double psnr(const QImage& a, const QImage& b) {
    // Mismatched sizes or a null image score 0 dB, well under the pass mark.
    if (a.size() != b.size() || a.isNull()) return 0;
    // Converting to RGB32 makes both images opaque, so only colour differences count.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const double dr = qRed(p[col]) - qRed(q[col]);
            const double dg = qGreen(p[col]) - qGreen(q[col]);
            const double db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    // The 3 × averages the error over every channel sample, not over every pixel.
    const double mse = sum / (3.0 * x.width() * x.height());
    // Identical images would divide by zero, so they score 99 dB. Otherwise PSNR =
    // 10·log10(255²/MSE); for example, MSE 65 gives 10·log10(1000) = 30 dB, the pass mark.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class ReaderCrispnessTest : public ViewersTest {
protected:
    // What the content view shows of its page at `dpr`, beside the direct render; both the
    // page's displayed size in device pixels.
    std::pair<QImage, QImage> shownAndDirect(double dpr) {
        const auto file = documents() / "leaflet.pdf";
        pdf_test::writeFile(file, textPage());
        QWidget host;
        host.resize(390, 844);
        auto* view = new ReaderContentView(QRect(0, 0, 390, 844), file, 1, "", &host);
        host.show();
        ReaderContentPage* page = view->contentPage();
        // The page's rectangle in the view's logical coordinates; it is scaled by dpr further down
        // to cut out the device-pixel crop.
        const QRect shown(page->mapTo(view, QPoint(0, 0)), page->size());

        // Paints at `dpr` until every tile the paint asks for has arrived.
        QImage grabbed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            // A fresh image on each pass, sized in device pixels and tagged with its ratio, so
            // render paints logical coordinates at full resolution.
            grabbed = QImage(QSize(390, 844) * dpr, QImage::Format_ARGB32_Premultiplied);
            grabbed.setDevicePixelRatio(dpr);
            // The grey fill makes any area the view leaves unpainted stand out.
            grabbed.fill(Qt::gray);
            view->render(&grabbed);
            // A render may ask for tiles that have not arrived yet. The loop repeats until none
            // are pending or the 20-second deadline passes, and the expectation after the loop
            // reports a timeout.
            if (page->pendingTiles() == 0) break;
            if (std::chrono::steady_clock::now() > deadline) break;
            QApplication::processEvents();
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(page->pendingTiles(), 0);
        // The crop scales both corner and size by dpr. For example, a page at (10, 20) sized 370
        // by 523 becomes (20, 40) and 740 by 1046 at ratio 2.
        const QRect device(QPointF(shown.topLeft() * dpr).toPoint(),
                           QSizeF(shown.size() * dpr).toSize());
        const QImage mine = grabbed.copy(device);

        auto doc = platform::pdf::Document::open(file);
        auto pdfPage = doc->page(1);
        const int w = device.width(), h = device.height();
        // The reference is rendered straight at the same pixel size and fitted into it, so both
        // images cover the same page area.
        auto direct = pdfPage->render(
            w, h, pdfPage->fitTransform(platform::pdf::Rect{0, 0, double(w), double(h)}));
        EXPECT_TRUE(direct.ok());
        // This QImage wraps the render's bytes without owning them; copy() detaches it before the
        // render goes out of scope.
        QImage reference(direct->bytes().data(), direct->width(), direct->height(),
                         direct->width() * 4, QImage::Format_RGBA8888);
        return {mine, reference.copy()};
    }
};

TEST_F(ReaderCrispnessTest, FitZoomMatchesTheDirectRenderAtDeviceResolution) {
    for (const double dpr : {1.0, 2.0}) {
        auto [mine, reference] = shownAndDirect(dpr);
        const double figure = psnr(mine, reference);
        std::printf("PSNR at device pixel ratio %.0f: %.1f dB\n", dpr, figure);
        EXPECT_GE(figure, 30.0) << "device pixel ratio " << dpr;
        // When the snapshot directory variable is set and not empty, both images are saved there
        // for inspection.
        if (const char* dir = std::getenv("ECM_SNAPSHOT_DIR"); dir && *dir) {
            mine.save(QString("%1/reader_text_dpr%2.png").arg(dir).arg(int(dpr)));
            reference.save(QString("%1/reader_text_direct_dpr%2.png").arg(dir).arg(int(dpr)));
        }
    }
}

} // namespace
