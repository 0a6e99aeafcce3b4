/*
 * Resizes and reads RGBA bitmaps held as one flat byte vector, four bytes per pixel, row after
 * row. The constructor accepts sides only in 1..kMaxSide and otherwise leaves the null image.
 * scaled first builds a weight table per axis with contributions. It then resamples each source
 * row horizontally into a float buffer, premultiplying colour by alpha. A vertical pass over that
 * buffer follows, dividing alpha back out and rounding through toByte.
 */
#include "platform/Image.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace platform {

namespace {

bool validSide(int side) {
    return side >= 1 && side <= Image::kMaxSide;
}

// The source pixels that make up one output pixel along one axis, with their weights (summing
// to 1).
struct Contribution {
    int first = 0;
    std::vector<float> weights;
};

// Each entry gives the first source index and the consecutive weights for one output pixel. For
// example, source 4 to target 2 gives ratio 2, and pixel 0 spans 0..2 with weights 0.5 and 0.5.
std::vector<Contribution> contributions(int source, int target) {
    std::vector<Contribution> out(static_cast<std::size_t>(target));
    const double ratio = static_cast<double>(source) / target;
    for (int i = 0; i < target; ++i) {
        auto& c = out[static_cast<std::size_t>(i)];
        if (target < source) {
            // Shrinking: each output pixel averages the source span it covers, partial pixels
            // at both ends counted by how much of them it covers.
            const double begin = i * ratio;
            const double end = std::min<double>(source, (i + 1) * ratio);
            const int first = static_cast<int>(std::floor(begin));
            // Clamped so float error in end cannot reach index source.
            const int last = std::min(source - 1, static_cast<int>(std::ceil(end)) - 1);
            c.first = first;
            for (int j = first; j <= last; ++j) {
                const double overlap = std::min<double>(end, j + 1) - std::max<double>(begin, j);
                // Dividing the covered length by ratio makes a pixel's weights sum to 1; max
                // guards against a slightly negative overlap from rounding.
                c.weights.push_back(static_cast<float>(std::max(0.0, overlap) / ratio));
            }
        } else {
            // Growing (or the same size): bilinear between the two nearest pixel centres.
            const double centre = (i + 0.5) * ratio - 0.5;
            const int left = static_cast<int>(std::floor(centre));
            const double f = centre - left;
            // For example, source 2 to target 4 gives ratio 0.5. Pixel 0 has centre -0.25, clamped
            // to a single tap on pixel 0; pixel 1 has centre 0.25, giving weights 0.75 and 0.25 on
            // pixels 0 and 1.
            const int a = std::clamp(left, 0, source - 1);
            const int b = std::clamp(left + 1, 0, source - 1);
            c.first = a;
            // Clamping at the edges can make both taps the same pixel, and f of 0 sits exactly on
            // a centre, so one full weight suffices.
            if (a == b || f <= 0.0) {
                c.weights = {1.0f};
            } else {
                c.weights = {static_cast<float>(1.0 - f), static_cast<float>(f)};
            }
        }
    }
    return out;
}

std::uint8_t toByte(float v) {
    // Accumulated floats can stray slightly past 0..255, so the rounded value is clamped.
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

Image::Image(int width, int height) {
    if (!validSide(width) || !validSide(height)) return;
    width_ = width;
    height_ = height;
    bytes_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

Image::Pixel Image::pixel(int x, int y) const {
    assert(x >= 0 && x < width_ && y >= 0 && y < height_);
    // The byte offset is (y·width+x)·4; for width 10, pixel (3,2) starts at byte 92.
    const auto* p = &bytes_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::setPixel(int x, int y, Pixel px) {
    assert(x >= 0 && x < width_ && y >= 0 && y < height_);
    auto* p = &bytes_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    p[0] = px.r;
    p[1] = px.g;
    p[2] = px.b;
    p[3] = px.a;
}

void Image::fill(Pixel px) {
    for (std::size_t i = 0; i < bytes_.size(); i += 4) {
        bytes_[i] = px.r;
        bytes_[i + 1] = px.g;
        bytes_[i + 2] = px.b;
        bytes_[i + 3] = px.a;
    }
}

Image Image::scaled(int width, int height) const {
    if (isNull() || !validSide(width) || !validSide(height)) return {};
    // Equal sides return a plain copy, with no resampling.
    if (width == width_ && height == height_) return *this;

    const auto columns = contributions(width_, width);
    const auto rows = contributions(height_, height);
    const auto tw = static_cast<std::size_t>(width);

    // Horizontal pass into premultiplied floats, one source row at a time.
    std::vector<float> middle(tw * static_cast<std::size_t>(height_) * 4, 0.0f);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* src = &bytes_[static_cast<std::size_t>(y) * width_ * 4];
        float* dst = &middle[static_cast<std::size_t>(y) * tw * 4];
        for (std::size_t x = 0; x < tw; ++x) {
            const auto& c = columns[x];
            float r = 0, g = 0, b = 0, a = 0;
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                const std::uint8_t* p = src + (static_cast<std::size_t>(c.first) + k) * 4;
                // Colour is weighted by alpha as well, so a fully transparent pixel adds nothing
                // to r, g or b.
                const float wa = c.weights[k] * p[3];
                r += wa * p[0];
                g += wa * p[1];
                b += wa * p[2];
                a += wa;
            }
            dst[x * 4] = r;
            dst[x * 4 + 1] = g;
            dst[x * 4 + 2] = b;
            dst[x * 4 + 3] = a;
        }
    }

    // Vertical pass, then back to straight colours.
    Image out(width, height);
    for (int y = 0; y < height; ++y) {
        const auto& c = rows[static_cast<std::size_t>(y)];
        std::uint8_t* dst = &out.bytes_[static_cast<std::size_t>(y) * tw * 4];
        for (std::size_t x = 0; x < tw; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                const float* p = &middle[((static_cast<std::size_t>(c.first) + k) * tw + x) * 4];
                const float w = c.weights[k];
                r += w * p[0];
                g += w * p[1];
                b += w * p[2];
                a += w * p[3];
            }
            // Where alpha sums to zero the colour stays the constructor's black, which avoids
            // dividing by zero.
            if (a > 0.0f) {
                dst[x * 4] = toByte(r / a);
                dst[x * 4 + 1] = toByte(g / a);
                dst[x * 4 + 2] = toByte(b / a);
            }
            dst[x * 4 + 3] = toByte(a);
        }
    }
    return out;
}

} // namespace platform
