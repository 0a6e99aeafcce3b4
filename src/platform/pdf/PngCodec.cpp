#include "platform/pdf/PngCodec.h"

#include "platform/pdf/Internal.h"

#include <cstring>

namespace platform::pdf {

using detail::CaughtMessage;
using detail::makeError;
using detail::ThreadContext;

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool isOpaque(const Image& image) {
    const auto& b = image.bytes();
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
        unsigned char* row = dst + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &src[(static_cast<std::size_t>(y) * w + x) * 4];
            if (alpha) {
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
    std::string out(reinterpret_cast<const char*>(data), length);
    fz_drop_buffer(ctx, buf);
    return out;
}

Result<Image> PngCodec::decode(std::string_view bytes) {
    if (bytes.size() < sizeof kSignature ||
        std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return Error{ErrorKind::Damaged, "not PNG data"};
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
    if (!image) return makeError(ErrorKind::Damaged, "cannot read the PNG header", caught);
    if (w < 1 || h < 1 || w > Image::kMaxSide || h > Image::kMaxSide ||
        static_cast<long long>(w) * h > kMaxPixels) {
        fz_drop_image(ctx, image);
        return Error{ErrorKind::TooLarge, "a PNG of " + std::to_string(w) + " x " +
                                              std::to_string(h) + " pixels is too large"};
    }

    fz_pixmap* pix = nullptr;
    fz_pixmap* rgb = nullptr;
    fz_var(pix);
    fz_var(rgb);
    fz_try(ctx) {
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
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
    if (!rgb) return makeError(ErrorKind::Damaged, "cannot decode the PNG", caught);

    const int pw = fz_pixmap_width(ctx, rgb);
    const int ph = fz_pixmap_height(ctx, rgb);
    const int n = fz_pixmap_components(ctx, rgb);
    const int hasAlpha = fz_pixmap_alpha(ctx, rgb);
    const int stride = fz_pixmap_stride(ctx, rgb);
    const unsigned char* samples = fz_pixmap_samples(ctx, rgb);
    Image out(pw, ph);
    if (out.isNull() || n != 3 + hasAlpha) {
        fz_drop_pixmap(ctx, rgb);
        return Error{ErrorKind::Damaged, "the PNG has an unexpected pixel layout"};
    }
    auto& dst = out.bytes();
    for (int y = 0; y < ph; ++y) {
        const unsigned char* row = samples + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < pw; ++x) {
            std::uint8_t* p = &dst[(static_cast<std::size_t>(y) * pw + x) * 4];
            const unsigned char* s = row + static_cast<std::ptrdiff_t>(x) * n;
            const int a = hasAlpha ? s[3] : 255;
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
