/*
 * Tracks one media item's byte buffers with their validity flags, and reads a picture's pixel size
 * from its encoded header. Setting new data or a new thumbnail stores the shared buffer, derives a
 * size text or the pixel dimensions, and then sets the matching status to DATA_VALID. The validity
 * checks need both a buffer and that status. pictureSize tries header readers for PNG, JPEG, GIF,
 * BMP and WebP in turn, each built on small big- and little-endian integer readers over the byte
 * vector. Every member method except the two static ones logs its name.
 */
#include "model/MyMedia.h"

#include "platform/Platform.h"
#include "platform/Text.h"
#include "util/MyUtils.h"

#include <cstdlib>

namespace {

using Bytes = MyMedia::Bytes;

// The integer readers do no bounds checks, so each caller must first make sure the bytes exist.
// For bytes {0x01, 0x02}, be16 gives 258 and le16 gives 513.
std::uint32_t be16(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 8) | b[at + 1];
}
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (be16(b, at) << 16) | be16(b, at + 2);
}
std::uint32_t le16(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8);
}
std::uint32_t le24(const Bytes& b, std::size_t at) {
    return le16(b, at) | (std::uint32_t{b[at + 2]} << 16);
}
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// The length is checked first, so a short buffer gives false rather than a read past its end.
bool startsWith(const Bytes& b, std::size_t at, std::string_view text) {
    if (b.size() < at + text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (b[at + i] != static_cast<std::uint8_t>(text[i])) return false;
    return true;
}

using Size = std::optional<std::pair<std::int64_t, std::int64_t>>;

// The IHDR chunk holds width at byte 16 and height at byte 20, each a big-endian 32-bit value.
// Bytes up to 23 are needed, hence the check for 24.
Size pngSize(const Bytes& b) {
    if (!startsWith(b, 0, "\x89PNG\r\n\x1a\n") || !startsWith(b, 12, "IHDR") || b.size() < 24)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>{be32(b, 16), be32(b, 20)};
}

// The logical screen width and height are little-endian 16-bit values at bytes 6 and 8.
Size gifSize(const Bytes& b) {
    if ((!startsWith(b, 0, "GIF87a") && !startsWith(b, 0, "GIF89a")) || b.size() < 10)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>{le16(b, 6), le16(b, 8)};
}

// The DIB header size at byte 14 tells the layout apart. Reading to byte 25 needs 26 bytes.
Size bmpSize(const Bytes& b) {
    if (!startsWith(b, 0, "BM") || b.size() < 26) return std::nullopt;
    std::uint32_t header = le32(b, 14);
    // A 12-byte core header stores width and height as unsigned 16-bit values.
    if (header == 12) return std::pair<std::int64_t, std::int64_t>{le16(b, 18), le16(b, 20)};
    // Headers of 40 bytes or more store signed 32-bit sizes, and the absolute value is taken.
    if (header < 40) return std::nullopt;
    auto width = static_cast<std::int32_t>(le32(b, 18));
    auto height = static_cast<std::int32_t>(le32(b, 22)); // negative: stored top-down
    return std::pair<std::int64_t, std::int64_t>{std::llabs(width), std::llabs(height)};
}

// Walks the segments from the start-of-image marker until a frame header gives the size.
Size jpegSize(const Bytes& b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    // Here at points to the 0xFF that starts a marker.
    while (at + 1 < b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        std::uint8_t marker = b[at + 1];
        ++at;
        if (marker == 0xFF) continue; // fill byte
        ++at;
        // Standalone markers such as restart markers carry no length field, so the walk moves on
        // to the next byte.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue; // no length
        // End of image or start of scan means no frame header was found before the coded data.
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;          // no frame header
        if (at + 2 > b.size()) return std::nullopt;
        std::uint32_t length = be16(b, at);
        if (length < 2) return std::nullopt;
        // SOF markers run from 0xC0 to 0xCF, except 0xC4, 0xC8 and 0xCC, which are not frames.
        bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || at + 7 > b.size()) return std::nullopt;
            // at points at the length. It is followed by precision, then height at at+3, then
            // width at at+5. For FF D8 FF C0 00 11 08 00 10 00 20, height is 16 and width is 32.
            return std::pair<std::int64_t, std::int64_t>{be16(b, at + 5), be16(b, at + 3)};
        }
        // The length includes its own two bytes, so this lands on the next marker.
        at += length;
    }
    return std::nullopt;
}

// Byte 12 holds the chunk tag. Thirty bytes cover the furthest read, which is le24 at byte 27.
Size webpSize(const Bytes& b) {
    if (!startsWith(b, 0, "RIFF") || !startsWith(b, 8, "WEBP") || b.size() < 30)
        return std::nullopt;
    if (startsWith(b, 12, "VP8 ")) {
        // Lossy frames carry a start code at bytes 23 to 25. The top two bits of each 16-bit size
        // are scale bits, which the 0x3FFF mask removes.
        if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return std::nullopt;
        return std::pair<std::int64_t, std::int64_t>{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
    }
    if (startsWith(b, 12, "VP8L")) {
        // Lossless data starts with signature 0x2F and then stores width minus 1 and height minus
        // 1 in 14 bits each. A stored 99 gives 100.
        if (b[20] != 0x2F) return std::nullopt;
        std::uint32_t bits = le32(b, 21);
        return std::pair<std::int64_t, std::int64_t>{1 + (bits & 0x3FFF),
                                                     1 + ((bits >> 14) & 0x3FFF)};
    }
    // The extended header stores width minus 1 and height minus 1 as 24-bit values.
    if (startsWith(b, 12, "VP8X"))
        return std::pair<std::int64_t, std::int64_t>{1 + le24(b, 24), 1 + le24(b, 27)};
    return std::nullopt;
}

} // namespace

void MyMedia::setDataValid() {
    MyUtils::logCurrentMethod("MyMedia:setDataValid");
    data_status = std::string(DATA_VALID);
}

void MyMedia::setDataNotValid() {
    MyUtils::logCurrentMethod("MyMedia:setDataNotValid");
    data_status = std::string(DATA_NOT_VALID);
}

bool MyMedia::isDataValid() const {
    MyUtils::logCurrentMethod("MyMedia:isDataValid");
    // A null buffer fails even when the status reads DATA_VALID.
    return data && data_status == DATA_VALID;
}

void MyMedia::setThumbnailValid() {
    MyUtils::logCurrentMethod("MyMedia:setThumbnailValid");
    thumbnail_data_status = std::string(DATA_VALID);
}

void MyMedia::setThumbnailNotValid() {
    MyUtils::logCurrentMethod("MyMedia:setThumbnailNotValid");
    thumbnail_data_status = std::string(DATA_NOT_VALID);
}

bool MyMedia::isThumbnailValid() const {
    MyUtils::logCurrentMethod("MyMedia:isThumbnailValid");
    return thumbnail_data && thumbnail_data_status == DATA_VALID;
}

void MyMedia::setNewData(SharedBytes bytes) {
    MyUtils::logCurrentMethod("MyMedia:setNewData");
    data = std::move(bytes);
    // A null buffer is sized as zero bytes.
    data_size = byteCountText(data ? data->size() : 0);
    setDataValid();
}

void MyMedia::setNewThumbnail(SharedBytes bytes) {
    MyUtils::logCurrentMethod("MyMedia:setNewThumbnail");
    thumbnail_data = std::move(bytes);
    // A null buffer is treated like bytes that are no picture.
    auto size = thumbnail_data ? pictureSize(*thumbnail_data) : std::nullopt;
    thumbnail_width = size ? size->first : 0;
    thumbnail_height = size ? size->second : 0;
    setThumbnailValid();
}

void MyMedia::copy(const MyMedia& other) {
    MyUtils::logCurrentMethod("MyMedia:copy");
    caption = other.caption;
    data = other.data;
    data_url = other.data_url;
    data_status = other.data_status;
    data_size = other.data_size;
    media_type = other.media_type;
    mediaId = other.mediaId;
    ownerId = other.ownerId;
    thumbnail_data = other.thumbnail_data;
    thumbnail_url = other.thumbnail_url;
    thumbnail_width = other.thumbnail_width;
    thumbnail_height = other.thumbnail_height;
    thumbnail_data_status = other.thumbnail_data_status;
    timestamp_update = other.timestamp_update;
}

std::string MyMedia::byteCountText(std::uint64_t bytes) {
    // The platform's locale speaks the interface's language.
    return platform::text::byteCountText(bytes, platform::current().calendar->localeId());
}

std::optional<std::pair<std::int64_t, std::int64_t>> MyMedia::pictureSize(const Bytes& bytes) {
    // The first reader that recognizes the header decides the result, and later readers are not
    // tried.
    for (auto reader : {pngSize, jpegSize, gifSize, bmpSize, webpSize}) {
        if (auto size = reader(bytes)) {
            // A recognized header with a zero size gives nullopt instead of a 0-pixel picture.
            if (size->first <= 0 || size->second <= 0) return std::nullopt;
            return size;
        }
    }
    return std::nullopt;
}
