/*
 * Turns PNG or JPEG bytes into an Image in two MuPDF passes. The first reads only the header, so
 * the size limits are checked before any pixels are decoded. The second decodes, converts to
 * device RGB when needed, and copies into the Image's four-bytes-per-pixel layout with alpha
 * un-premultiplied. Each MuPDF object is dropped on every path out.
 */
#include "platform/pdf/PictureDecoder.h"

#include "platform/pdf/Internal.h"
#include "platform/pdf/PngCodec.h"

#include <algorithm>
#include <cstring>

namespace platform::pdf {

using detail::CaughtMessage;
using detail::makeError;
using detail::ThreadContext;

std::optional<PictureDecoder::Format> PictureDecoder::sniff(std::string_view bytes) {
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr unsigned char kJpeg[3] = {0xff, 0xd8, 0xff};
    // Compares the leading bytes with each format's fixed signature; input shorter than a
    // signature never matches it.
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0)
        return Format::Png;
    if (bytes.size() >= sizeof kJpeg && std::memcmp(bytes.data(), kJpeg, sizeof kJpeg) == 0)
        return Format::Jpeg;
    return std::nullopt;
}

Result<Image> PictureDecoder::decode(std::string_view bytes) {
    const auto format = sniff(bytes);
    if (!format) return Error{ErrorKind::Damaged, "neither PNG nor JPEG data"};
    const std::string kind = *format == Format::Png ? "PNG" : "JPEG"; // named in the errors
    ThreadContext tc;
    if (!tc) return detail::noContext();
    fz_context* ctx = tc.get();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t length = bytes.size();

    fz_image* image = nullptr;
    int w = 0;
    int h = 0;
    CaughtMessage caught;
    fz_buffer* buf = nullptr;
    fz_var(buf);
    fz_var(image);
    fz_var(w);
    fz_var(h);
    fz_try(ctx) {
        buf = fz_new_buffer_from_copied_data(ctx, data, length);
        image = fz_new_image_from_buffer(ctx, buf); // reads the header only
        w = image->w;
        h = image->h;
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        fz_drop_image(ctx, image);
        image = nullptr;
    }
    // The catch resets image to null, so a null image is the one sign that the header read failed.
    if (!image) return makeError(ErrorKind::Damaged, "cannot read the " + kind + " header", caught);
    // The product is taken in long long so it cannot overflow int; 8192 × 8192 equals
    // PngCodec::kMaxPixels exactly and passes that test.
    if (w < 1 || h < 1 || w > Image::kMaxSide || h > Image::kMaxSide ||
        static_cast<long long>(w) * h > PngCodec::kMaxPixels) {
        fz_drop_image(ctx, image);
        return Error{ErrorKind::TooLarge, "a " + kind + " of " + std::to_string(w) + " x " +
                                              std::to_string(h) + " pixels is too large"};
    }

    fz_pixmap* pix = nullptr;
    fz_pixmap* rgb = nullptr;
    fz_var(pix);
    fz_var(rgb);
    fz_try(ctx) {
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        // Any pixmap that is not already three-colorant device RGB is converted, keeping its
        // alpha; otherwise a second reference is taken, so rgb always holds one to drop.
        if (fz_pixmap_colorspace(ctx, pix) != fz_device_rgb(ctx) ||
            fz_pixmap_colorants(ctx, pix) != 3)
            rgb = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr,
                                    fz_default_color_params, 1);
        else
            rgb = fz_keep_pixmap(ctx, pix);
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pix);
        fz_drop_image(ctx, image);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        fz_drop_pixmap(ctx, rgb);
        rgb = nullptr;
    }
    if (!rgb) return makeError(ErrorKind::Damaged, "cannot decode the " + kind, caught);

    const int pw = fz_pixmap_width(ctx, rgb);
    const int ph = fz_pixmap_height(ctx, rgb);
    const int n = fz_pixmap_components(ctx, rgb);
    const int hasAlpha = fz_pixmap_alpha(ctx, rgb);
    const int stride = fz_pixmap_stride(ctx, rgb);
    const unsigned char* samples = fz_pixmap_samples(ctx, rgb);
    Image out(pw, ph);
    // The copy below reads 3 bytes per pixel, plus 1 with alpha; any other component count is
    // refused.
    if (out.isNull() || n != 3 + hasAlpha) {
        fz_drop_pixmap(ctx, rgb);
        return Error{ErrorKind::Damaged, "the " + kind + " has an unexpected pixel layout"};
    }
    auto& dst = out.bytes();
    for (int y = 0; y < ph; ++y) {
        const unsigned char* row = samples + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < pw; ++x) {
            std::uint8_t* p = &dst[(static_cast<std::size_t>(y) * pw + x) * 4];
            const unsigned char* s = row + static_cast<std::ptrdiff_t>(x) * n;
            const int a = hasAlpha ? s[3] : 255;
            // Samples are premultiplied, so colour is divided by alpha with rounding: 64 at alpha
            // 128 gives (16320 + 64) / 128 = 128. Alpha 0 and 255 copy the byte as it is, and min
            // clamps a colour that exceeds its alpha.
            for (int c = 0; c < 3; ++c)
                p[c] = a == 255 || a == 0
                           ? s[c]
                           : static_cast<std::uint8_t>(std::min(255, (s[c] * 255 + a / 2) / a));
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
    fz_drop_pixmap(ctx, rgb);
    return out;
}

} // namespace platform::pdf
