#pragma once

#include <QImage>
#include <QSize>
#include <filesystem>
#include <memory>
#include <optional>

namespace viewers {

// Draws pages of PDF files for the viewers that show a PDF without the reader screen (the
// document thumbnail, the web-view PDF screen). The PDF engine installs the shared renderer at
// start; with none installed no page can be drawn.
class PdfPageRenderer {
public:
    virtual ~PdfPageRenderer() = default;

    // The page count of the file; nullopt when it does not open as a PDF without a password.
    virtual std::optional<int> pageCount(const std::filesystem::path& file) = 0;
    // Page `index` (from 0) drawn into an image of exactly `size` pixels on white: its media box
    // fitted into the image, keeping the aspect ratio, centred, the page's own rotation applied.
    // The null image when the page cannot be drawn.
    virtual QImage renderPage(const std::filesystem::path& file, int index, QSize size) = 0;

    static std::shared_ptr<PdfPageRenderer> shared();
    // Replaces the shared renderer and returns the previous one.
    static std::shared_ptr<PdfPageRenderer> setShared(std::shared_ptr<PdfPageRenderer> renderer);
};

// The thumbnail of a PDF file: its first page drawn into 400 × 600 on white. The null image when
// the file is not a PDF (or no renderer is installed).
QImage pdfThumbnail(const std::filesystem::path& file);

} // namespace viewers
