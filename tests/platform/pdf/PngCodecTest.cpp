#include "platform/pdf/PngCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

using platform::Image;
using platform::pdf::ErrorKind;
using platform::pdf::PngCodec;

namespace {

TEST(PngCodec, RoundTripsOpaqueAndTranslucentImages) {
    Image opaque(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            opaque.setPixel(
                x, y,
                {static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 50), 9, 255});
    auto png = PngCodec::encode(opaque);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png->substr(1, 3), "PNG");
    auto back = PngCodec::decode(*png);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, opaque);

    Image translucent(2, 1);
    translucent.setPixel(0, 0, {255, 0, 0, 255});
    translucent.setPixel(1, 0, {0, 0, 255, 0});
    auto png2 = PngCodec::encode(translucent);
    ASSERT_TRUE(png2.ok());
    auto back2 = PngCodec::decode(*png2);
    ASSERT_TRUE(back2.ok());
    EXPECT_EQ(back2->pixel(0, 0), (Image::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(back2->pixel(1, 0).a, 0);
}

std::string chunk(const std::string& type, const std::string& data) {
    std::string out;
    const auto len = static_cast<std::uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8)
        out += static_cast<char>((len >> s) & 0xff);
    out += type + data;
    const std::string crcInput = type + data;
    const auto crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(crcInput.data()), static_cast<uInt>(crcInput.size())));
    for (int s = 24; s >= 0; s -= 8)
        out += static_cast<char>((crc >> s) & 0xff);
    return out;
}

std::string header(std::uint32_t w, std::uint32_t h) {
    std::string ihdr;
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            ihdr += static_cast<char>((v >> s) & 0xff);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
}

TEST(PngCodec, RefusesWhatIsNoUsablePng) {
    auto good = PngCodec::encode(Image(3, 3));
    ASSERT_TRUE(good.ok());
    struct Case {
        std::string name;
        std::string bytes;
        ErrorKind kind;
    } cases[] = {
        {"empty", "", ErrorKind::Damaged},
        {"jpeg", std::string("\xff\xd8\xff\xe0", 4) + std::string(100, '\0'), ErrorKind::Damaged},
        {"cut", good->substr(0, good->size() / 2), ErrorKind::Damaged},
        {"huge", header(16000, 16000) + chunk("IEND", ""), ErrorKind::TooLarge},
        {"wide", header(20000, 1) + chunk("IEND", ""), ErrorKind::TooLarge},
    };
    for (const auto& c : cases) {
        auto image = PngCodec::decode(c.bytes);
        ASSERT_FALSE(image.ok()) << c.name;
        EXPECT_EQ(image.error().kind, c.kind) << c.name << ": " << image.error().message;
    }
    EXPECT_FALSE(PngCodec::encode(Image()).ok());
    // MuPDF reads a file without image data leniently; it must at least keep the stated size.
    auto lenient = PngCodec::decode(header(4, 4));
    if (lenient.ok()) {
        EXPECT_EQ(lenient->width(), 4);
    }
}

} // namespace
