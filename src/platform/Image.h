#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// A bitmap in memory: RGBA, 8 bits per channel, not premultiplied, rows top to bottom with no
// padding. An image with no pixels (0 × 0) is the null image.
class Image {
public:
    // Sides above this are refused (the null image), so a hostile size cannot exhaust memory.
    static constexpr int kMaxSide = 16384;

    Image() = default;
    // A transparent black image; the null image when a side is not in 1..kMaxSide.
    Image(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isNull() const { return width_ == 0 || height_ == 0; }

    struct Pixel {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Pixel&) const = default;
    };
    // Unchecked beyond a debug assertion: x in 0..width-1, y in 0..height-1.
    Pixel pixel(int x, int y) const;
    void setPixel(int x, int y, Pixel p);
    void fill(Pixel p);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

    // A copy of exactly width × height pixels: area averaging where a side shrinks, bilinear
    // interpolation where it grows, with colours weighted by opacity so transparent pixels do
    // not darken the edges. The null image when a side is not in 1..kMaxSide or this is null.
    Image scaled(int width, int height) const;

    bool operator==(const Image&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

} // namespace platform
