#pragma once

#include "platform/Image.h"
#include "platform/pdf/Result.h"

#include <string>
#include <string_view>

namespace platform::pdf {

// PNG files through the renderer's own codecs.
class PngCodec {
public:
    PngCodec() = delete;

    // An opaque image becomes an RGB file, any other an RGBA one.
    static Result<std::string> encode(const Image& image);
    // Only PNG data is accepted; images larger than Image::kMaxSide on a side, or than
    // kMaxPixels in all, are refused before they are decoded.
    static Result<Image> decode(std::string_view bytes);

    static constexpr long long kMaxPixels = 64LL * 1024 * 1024;
};

} // namespace platform::pdf
