/*
 * Encodes an Image as PNG through a MuPDF pixmap, choosing RGB when every pixel is opaque and RGBA
 * otherwise. Decoding checks the PNG signature and passes the bytes to PictureDecoder, whose pixel
 * limit is this class's kMaxPixels.
 */
#include "platform/pdf/PngCodec.h"

#include "platform/pdf/Internal.h"
#include "platform/pdf/PictureDecoder.h"

namespace platform::pdf {

using detail::CaughtMessage;
using detail::makeError;
using detail::ThreadContext;

namespace {

bool isOpaque(const Image& image) {
    const auto& b = image.bytes();
    // Starts at index 3 and steps by 4, reading only each pixel's alpha byte.
    for (std::size_t i = 3; i < b.size(); i += 4)
        if (b[i] != 255) return false;
    return true;
}

} // namespace

Result<std::string> PngCodec::encode(const Image& image) {
    if (image.isNull()) return Error{ErrorKind::Failed, "cannot encode an empty image"};
    ThreadContext tc;
    if (!tc) return detail::noContext();
    fz_context* ctx = tc.get();
    int w = image.width();
    int h = image.height();
    // alpha is 1 only when some pixel is not fully opaque; it sets the pixmap to 3 or 4 components
    // per pixel, and the copy loop follows it.
    int alpha = isOpaque(image) ? 0 : 1;

    fz_pixmap* pix = nullptr;
    CaughtMessage caught;
    fz_var(pix);
    fz_var(w);
    fz_var(h);
    fz_var(alpha);
    fz_try(ctx) {
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, alpha);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        pix = nullptr;
    }
    if (!pix) return makeError(ErrorKind::Failed, "cannot make a pixmap for PNG", caught);

    // MuPDF keeps colour premultiplied by alpha.
    unsigned char* dst = fz_pixmap_samples(ctx, pix);
    const int stride = fz_pixmap_stride(ctx, pix);
    const auto& src = image.bytes();
    for (int y = 0; y < h; ++y) {
        // Rows are addressed by the pixmap's stride, which may be wider than the pixel data.
        unsigned char* row = dst + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &src[(static_cast<std::size_t>(y) * w + x) * 4];
            if (alpha) {
                // Rounded premultiply: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
                for (int c = 0; c < 3; ++c)
                    *row++ = static_cast<unsigned char>((p[c] * p[3] + 127) / 255);
                *row++ = p[3];
            } else {
                *row++ = p[0];
                *row++ = p[1];
                *row++ = p[2];
            }
        }
    }

    fz_buffer* buf = nullptr;
    fz_var(buf);
    fz_try(ctx) {
        buf = fz_new_buffer_from_pixmap_as_png(ctx, pix, fz_default_color_params);
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        caught.take(ctx);
        buf = nullptr;
    }
    if (!buf) return makeError(ErrorKind::Failed, "cannot encode PNG", caught);
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(ctx, buf, &data);
    // The bytes are copied out before the buffer is dropped, since data points into its storage.
    std::string out(reinterpret_cast<const char*>(data), length);
    fz_drop_buffer(ctx, buf);
    return out;
}

Result<Image> PngCodec::decode(std::string_view bytes) {
    // JPEG data is refused here with Damaged, even though PictureDecoder could read it.
    if (PictureDecoder::sniff(bytes) != PictureDecoder::Format::Png)
        return Error{ErrorKind::Damaged, "not PNG data"};
    return PictureDecoder::decode(bytes);
}

} // namespace platform::pdf
