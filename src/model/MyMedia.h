#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One downloadable media item: its bytes and thumbnail, where they come from, and whether the
// bytes held are the current ones. A new item has every field null. Byte buffers are shared, not
// copied: setNewData and copy hand the same buffer on.
class MyMedia {
public:
    using Bytes = std::vector<std::uint8_t>;
    using SharedBytes = std::shared_ptr<const Bytes>;

    static constexpr std::string_view DATA_VALID = "DATA_VALID";
    static constexpr std::string_view DATA_NOT_VALID = "DATA_NOT_VALID";

    std::optional<std::string> mediaId;
    std::optional<std::string> ownerId; // in memory only
    std::optional<std::string> media_type;
    std::optional<std::string> caption;
    SharedBytes data;
    std::optional<std::string> data_url;
    std::optional<std::string> data_size;
    std::optional<std::string> data_status;
    SharedBytes thumbnail_data;
    std::optional<std::string> thumbnail_url;
    std::optional<std::int64_t> thumbnail_width;  // pixels
    std::optional<std::int64_t> thumbnail_height; // pixels
    std::optional<std::string> thumbnail_data_status;
    std::optional<std::string> timestamp_update; // in memory only

    void setDataValid();
    void setDataNotValid();
    // Bytes present (an empty buffer counts) and the flag exactly "DATA_VALID".
    bool isDataValid() const;
    void setThumbnailValid();
    void setThumbnailNotValid();
    bool isThumbnailValid() const;

    // Takes the bytes, writes their size text and marks them valid.
    void setNewData(SharedBytes bytes);
    // Takes the bytes of an encoded picture, reads its size in pixels (0 × 0 when the bytes are
    // no picture) and marks the thumbnail valid.
    void setNewThumbnail(SharedBytes bytes);
    // Every field of the other item, null fields included.
    void copy(const MyMedia& other);

    // The size text of a byte count in the platform's language, in decimal multiples: "146 byte",
    // "1,5 kB" in Italian, "146 bytes", "1.5 kB" in English (platform::text::byteCountText).
    static std::string byteCountText(std::uint64_t bytes);
    // Width and height in pixels of a PNG, JPEG, GIF, BMP or WebP picture; nullopt otherwise.
    static std::optional<std::pair<std::int64_t, std::int64_t>> pictureSize(const Bytes& bytes);
};
