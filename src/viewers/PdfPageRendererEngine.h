#pragma once

#include "viewers/PdfPageRenderer.h"

namespace viewers {

// Draws pages with the PDF engine (the pdf layer).
class EnginePdfPageRenderer : public PdfPageRenderer {
public:
    std::optional<int> pageCount(const std::filesystem::path& file) override;
    QImage renderPage(const std::filesystem::path& file, int index, QSize size) override;
};

// Installs an EnginePdfPageRenderer as the shared renderer; the app calls it at start.
void installPdfPageRenderer();

} // namespace viewers
