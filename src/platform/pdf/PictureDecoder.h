#pragma once

#include "platform/Image.h"
#include "platform/pdf/Result.h"

#include <optional>
#include <string_view>

namespace platform::pdf {

// PNG and JPEG pictures through the renderer's own decoders, told apart by their first bytes.
// Pictures larger than Image::kMaxSide on a side, or than PngCodec::kMaxPixels in all, are
// refused before they are decoded.
class PictureDecoder {
public:
    PictureDecoder() = delete;

    enum class Format { Png, Jpeg };
    static std::optional<Format> sniff(std::string_view bytes);
    static Result<Image> decode(std::string_view bytes);
};

} // namespace platform::pdf
