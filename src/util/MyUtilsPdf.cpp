/*
 * Draws PDF pages into images through the platform PDF layer. Each public call opens the file anew
 * via openPage, which logs why a file, a password-protected document or a page number fails, and
 * draws through rendered, which logs a failed render. Every failure gives the null image or
 * nullopt. renderPageFitted builds a transform that maps the page's rotated media box into the
 * target with uniform scale, centred; pdfThumbnail draws with the identity transform. Callers
 * count pages from 0, the PDF layer from 1.
 */
#include "util/MyUtilsPdf.h"

#include "platform/Log.h"
#include "platform/pdf/Document.h"

#include <algorithm>
#include <string>

namespace {

using platform::pdf::Document;
using platform::pdf::Matrix;
using platform::pdf::Page;
using platform::pdf::Rect;

// number counts from 1. A document that needs a password is refused even though it opened.
std::optional<Page> openPage(const std::filesystem::path& path, int number) {
    auto document = Document::open(path);
    if (!document) {
        platform::log("MyUtilsPdf: cannot open " + path.filename().string() + ": " +
                      document.error().message);
        return std::nullopt;
    }
    if (document->needsPassword()) {
        platform::log("MyUtilsPdf: " + path.filename().string() + " needs a password");
        return std::nullopt;
    }
    auto page = document->page(number);
    if (!page) {
        platform::log("MyUtilsPdf: no page " + std::to_string(number) + " in " +
                      path.filename().string());
        return std::nullopt;
    }
    return std::move(page).value();
}

// Both sides must lie in 1 … platform::Image::kMaxSide, so no render is asked for an empty or
// oversized image.
bool validSize(int width, int height) {
    return width >= 1 && height >= 1 && width <= platform::Image::kMaxSide &&
           height <= platform::Image::kMaxSide;
}

// The failure reason is logged and the null image returned, so callers just pass the result on.
platform::Image rendered(const Page& page, int width, int height, const Matrix& transform) {
    auto image = page.render(width, height, transform);
    if (!image) {
        platform::log("MyUtilsPdf: page " + std::to_string(page.number()) +
                      " not drawn: " + image.error().message);
        return {};
    }
    return std::move(image).value();
}

} // namespace

// Unlike openPage, nothing is logged here; a password-protected file gives nullopt as an
// unreadable one does.
std::optional<int> MyUtilsPdf::pageCount(const std::filesystem::path& path) {
    auto document = Document::open(path);
    if (!document || document->needsPassword()) return std::nullopt;
    auto count = document->pageCount();
    if (!count) return std::nullopt;
    return *count;
}

platform::Image MyUtilsPdf::renderPageFitted(const std::filesystem::path& path, int index,
                                             int width, int height) {
    // Negative indices and bad sizes are refused before the file is opened; index 0 becomes page
    // 1.
    if (index < 0 || !validSize(width, height)) return {};
    auto page = openPage(path, index + 1);
    if (!page) return {};
    // The media box in page space (rotated, y downwards): that box fills the target.
    const Rect media = page->pageMatrix().apply(page->mediaBox());
    // A degenerate box would make the scale below divide by zero.
    if (media.width <= 0 || media.height <= 0) return {};
    // The smaller ratio keeps the whole page inside the target: a 612 × 792 box into 400 × 600
    // gives min(0.654, 0.758) = 0.654, so the page becomes 400 × 517.6 with 41.2 pixels of margin
    // above and below.
    const double scale = std::min(width / media.width, height / media.height);
    // The order matters: the box's corner moves to the origin first, is then scaled, then shifted
    // by half the leftover space on each axis to centre it.
    const Matrix transform = Matrix::translation(-media.x, -media.y)
                                 .then(Matrix::scaling(scale, scale))
                                 .then(Matrix::translation((width - media.width * scale) / 2.0,
                                                           (height - media.height * scale) / 2.0));
    return rendered(*page, width, height, transform);
}

platform::Image MyUtilsPdf::getPdfThumbnail(const std::filesystem::path& path) {
    return renderPageFitted(path, 0, 400, 600);
}

platform::Image MyUtilsPdf::pdfThumbnail(const std::filesystem::path& path, int width, int height) {
    if (!validSize(width, height)) return {};
    auto page = openPage(path, 1);
    if (!page) return {};
    // The identity transform draws the page unscaled, one pixel per point, from the image's top
    // left.
    return rendered(*page, width, height, Matrix{});
}
