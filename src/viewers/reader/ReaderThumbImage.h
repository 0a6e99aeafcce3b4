#pragma once

#include "platform/Image.h"

#include <memory>

// A page thumbnail: its bitmap and the screen scale it was made for, so that its size in points
// is the bitmap's size divided by the scale.
struct ReaderThumbImage {
    platform::Image bitmap;
    double scale = 1.0;

    double width() const { return bitmap.width() / scale; }
    double height() const { return bitmap.height() / scale; }
};

using ReaderThumbImagePtr = std::shared_ptr<const ReaderThumbImage>;
