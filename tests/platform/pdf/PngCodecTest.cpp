/*
 * Checks that PngCodec round-trips images and refuses bytes that are not a usable PNG. It also
 * checks that PictureDecoder sniffs and decodes both JPEG and PNG. Refusals must carry the
 * expected ErrorKind: Damaged for unreadable input and TooLarge for oversized dimensions.
 * Oversized inputs are made by hand: a PNG signature plus a forged IHDR chunk, or a real JPEG with
 * its frame header patched. Truncated inputs may decode leniently, but if they do, they must keep
 * the stated size.
 */
#include "platform/pdf/PngCodec.h"

#include "platform/Paths.h"
#include "platform/pdf/PictureDecoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

using platform::Image;
using platform::pdf::PictureDecoder;
using platform::pdf::PngCodec;

namespace {

TEST(PngCodec, RoundTripsOpaqueAndTranslucentImages) {
    Image opaque(7, 5);
    // x*30 stays at or below 180 and y*50 at or below 200, so every channel fits in a byte.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            opaque.setPixel(
                x, y,
                {static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 50), 9, 255});
    auto png = PngCodec::encode(opaque);
    ASSERT_TRUE(png.ok());
    // Bytes 1 to 3 of the PNG signature spell the format's name.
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
    // The second pixel is fully transparent, and only its alpha is compared.
    EXPECT_EQ(back2->pixel(1, 0).a, 0);
}

// Builds one PNG chunk from a 4-byte big-endian length of the data, the type, the data, and a
// big-endian CRC-32 over type plus data as the format requires. This way a forged file is judged
// on its contents, not refused for a bad checksum.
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

// The PNG signature and an IHDR chunk with the given big-endian width and height plus fixed values
// for the five remaining header fields. No image data follows.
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
        platform::pdf::ErrorKind kind;
    } cases[] = {
        {"empty", "", platform::pdf::ErrorKind::Damaged},
        {"jpeg", std::string("\xff\xd8\xff\xe0", 4) + std::string(100, '\0'),
         platform::pdf::ErrorKind::Damaged},
        {"cut", good->substr(0, good->size() / 2), platform::pdf::ErrorKind::Damaged},
        {"huge", header(16000, 16000) + chunk("IEND", ""), platform::pdf::ErrorKind::TooLarge},
        {"wide", header(20000, 1) + chunk("IEND", ""), platform::pdf::ErrorKind::TooLarge},
    };
    // "huge" states 256 million pixels. "wide" states only 20,000 pixels in total, yet must still
    // be TooLarge, so a single dimension can trip the limit on its own.
    for (const auto& c : cases) {
        auto image = PngCodec::decode(c.bytes);
        ASSERT_FALSE(image.ok()) << c.name;
        EXPECT_EQ(image.error().kind, c.kind) << c.name << ": " << image.error().message;
    }
    // An empty image has nothing to encode and is refused.
    EXPECT_FALSE(PngCodec::encode(Image()).ok());
    // MuPDF reads a file without image data leniently; it must at least keep the stated size.
    auto lenient = PngCodec::decode(header(4, 4));
    // The header-only input has no image data and no IEND. If it decodes at all, it must keep the
    // 4-pixel width from IHDR.
    if (lenient.ok()) {
        EXPECT_EQ(lenient->width(), 4);
    }
}

} // namespace

namespace {

// Gives an empty string if the resource can't be read; the test asserts it is not empty.
std::string catalogueJpeg() {
    return platform::readFile(std::string(ECM_TEST_SOURCE_DIR) +
                              "/resources/catalogue/pictures/news-1.jpg")
        .value_or("");
}

// The JPEG with the frame's stated size replaced.
std::string withFrameSize(std::string jpeg, int width, int height) {
    // Scanning starts after the two-byte start-of-image marker, and i + 9 < size keeps every
    // written offset in range. After a baseline (0xC0) or progressive (0xC2) frame marker come a
    // 2-byte length and a 1-byte precision, then height and width as big-endian 16-bit values at
    // offsets 5 to 8.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xff && (marker == 0xc0 || marker == 0xc2)) {
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xff);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xff);
            return jpeg;
        }
    }
    // With no frame header found the result is empty, which the case loop rejects before decoding.
    return {};
}

TEST(PictureDecoder, ReadsJpegAsWellAsPngAndKeepsTheLimits) {
    const std::string jpeg = catalogueJpeg();
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(PictureDecoder::sniff(jpeg), PictureDecoder::Format::Jpeg);
    auto picture = PictureDecoder::decode(jpeg);
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    EXPECT_EQ(picture->width(), 640);
    EXPECT_EQ(picture->height(), 360);
    // The catalogue picture is 640 by 360, and its decoded pixels come out opaque.
    EXPECT_EQ(picture->pixel(320, 180).a, 255);

    auto png = PngCodec::encode(Image(5, 4));
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(PictureDecoder::sniff(*png), PictureDecoder::Format::Png);
    ASSERT_TRUE(PictureDecoder::decode(*png).ok());
    EXPECT_EQ(PictureDecoder::decode(*png)->width(), 5);
    EXPECT_FALSE(PngCodec::decode(jpeg).ok()) << "the PNG codec stays PNG only";

    struct Case {
        std::string name;
        std::string bytes;
        platform::pdf::ErrorKind kind;
    } cases[] = {
        {"text", "GIF89a, not a picture we read", platform::pdf::ErrorKind::Damaged},
        {"cut header", jpeg.substr(0, 20), platform::pdf::ErrorKind::Damaged},
        {"huge", withFrameSize(jpeg, 16000, 16000), platform::pdf::ErrorKind::TooLarge},
        {"wide", withFrameSize(jpeg, 20000, 2), platform::pdf::ErrorKind::TooLarge},
    };
    // "huge" and "wide" repeat the PNG limits for JPEG, so both formats share the same size
    // checks.
    for (const auto& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        auto image = PictureDecoder::decode(c.bytes);
        ASSERT_FALSE(image.ok()) << c.name;
        EXPECT_EQ(image.error().kind, c.kind) << c.name << ": " << image.error().message;
    }
    // A picture cut short decodes leniently or fails; it never reads past its bytes.
    auto cut = PictureDecoder::decode(jpeg.substr(0, jpeg.size() / 2));
    if (cut.ok()) {
        // A lenient decode must still report the full stated width.
        EXPECT_EQ(cut->width(), 640);
    }
}

} // namespace
