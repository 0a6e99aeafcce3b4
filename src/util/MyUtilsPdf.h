#pragma once

#include "platform/Image.h"

#include <filesystem>
#include <optional>

// The PDF drawing helpers of MyUtils, over the PDF layer. Each call opens the file itself, so
// any thread may call them.
class MyUtilsPdf {
public:
    MyUtilsPdf() = delete;

    // Page 1 fitted by its media box into 400 × 600 on white, centred, the page's own rotation
    // applied. The null image when the file is no readable PDF (or needs a password).
    static platform::Image getPdfThumbnail(const std::filesystem::path& path);
    // Page 1 drawn at its own size (one pixel per point) from the top left of an image of
    // `width` × `height` on white, not fitted. The null image as above.
    static platform::Image pdfThumbnail(const std::filesystem::path& path, int width, int height);

    // The page count; nullopt when the file does not open as a PDF without a password.
    static std::optional<int> pageCount(const std::filesystem::path& path);
    // Page `index` (from 0) fitted by its media box into width × height on white, as
    // getPdfThumbnail. The null image when the page cannot be drawn.
    static platform::Image renderPageFitted(const std::filesystem::path& path, int index, int width,
                                            int height);
};
