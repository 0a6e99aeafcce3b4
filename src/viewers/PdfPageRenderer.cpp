/*
 * Keeps one process-wide renderer behind a mutex, swapped by setShared and read by shared, and
 * draws a thumbnail with whichever renderer is installed at the call.
 */
#include "viewers/PdfPageRenderer.h"

#include "platform/Log.h"

#include <mutex>

namespace viewers {

namespace {
std::mutex rendererMutex;
std::shared_ptr<PdfPageRenderer>& rendererSlot() {
    static std::shared_ptr<PdfPageRenderer> renderer;
    return renderer;
}
} // namespace

std::shared_ptr<PdfPageRenderer> PdfPageRenderer::shared() {
    std::lock_guard lock(rendererMutex);
    return rendererSlot();
}

std::shared_ptr<PdfPageRenderer> PdfPageRenderer::setShared(std::shared_ptr<PdfPageRenderer> r) {
    std::lock_guard lock(rendererMutex);
    // After the swap r holds the previous renderer, which goes back to the caller.
    std::swap(rendererSlot(), r);
    return r;
}

QImage pdfThumbnail(const std::filesystem::path& file) {
    auto renderer = PdfPageRenderer::shared();
    if (!renderer) {
        platform::log("pdfThumbnail: no PDF renderer installed");
        return {};
    }
    auto pages = renderer->pageCount(file);
    // A file that does not open or reports no pages yields the null image before any drawing.
    if (!pages || *pages < 1) return {};
    return renderer->renderPage(file, 0, QSize(400, 600));
}

} // namespace viewers
