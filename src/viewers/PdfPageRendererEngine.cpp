/*
 * Implements the page renderer on the pdf layer's utilities and installs it as the shared
 * renderer.
 */
#include "viewers/PdfPageRendererEngine.h"

#include "util/MyUtilsPdf.h"

namespace viewers {

std::optional<int> EnginePdfPageRenderer::pageCount(const std::filesystem::path& file) {
    return MyUtilsPdf::pageCount(file);
}

QImage EnginePdfPageRenderer::renderPage(const std::filesystem::path& file, int index, QSize size) {
    const platform::Image image =
        MyUtilsPdf::renderPageFitted(file, index, size.width(), size.height());
    if (image.isNull()) return {};
    // Wraps the engine's RGBA bytes without copying, four bytes per pixel per row; convertToFormat
    // then makes an owned image that outlives image.
    const QImage view(image.bytes().data(), image.width(), image.height(), image.width() * 4,
                      QImage::Format_RGBA8888);
    return view.convertToFormat(QImage::Format_RGB32);
}

void installPdfPageRenderer() {
    PdfPageRenderer::setShared(std::make_shared<EnginePdfPageRenderer>());
}

} // namespace viewers
