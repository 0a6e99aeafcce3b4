/*
 * Tests MyMedia's validity flags, its data and thumbnail setters and its copy, together with the
 * byte-count text those setters write. bytes() wraps a buffer in a shared const pointer, so tests
 * can compare pointers to show that a buffer is shared rather than copied. png() and jpeg() build
 * the smallest headers that carry a size. setNewThumbnail must read the size from each supported
 * format and leave 0 by 0 for anything it cannot read.
 */
#include "ModelTestSupport.h"
#include "model/MyMedia.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

using MediaItem = model_test::ModelTest;
using Bytes = MyMedia::Bytes;

MyMedia::SharedBytes bytes(Bytes b) {
    return std::make_shared<const Bytes>(std::move(b));
}

TEST_F(MediaItem, ValidOnlyWithBytesAndTheExactFlag) {
    struct Row {
        bool hasBytes;
        std::optional<std::string> flag;
        bool valid;
    };
    // Validity needs non-null bytes, even empty ones, and a flag exactly equal to "DATA_VALID".
    // Lower case, a trailing space or a null flag all fail.
    const Row rows[] = {
        {false, std::nullopt, false}, {true, std::nullopt, false},  {true, "DATA_NOT_VALID", false},
        {true, "data_valid", false},  {true, "DATA_VALID ", false}, {false, "DATA_VALID", false},
        {true, "DATA_VALID", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flag.value_or("null") + (row.hasBytes ? " with bytes" : ""));
        MyMedia item;
        if (row.hasBytes) {
            item.data = bytes({});
            item.thumbnail_data = bytes({1});
        }
        item.data_status = row.flag;
        item.thumbnail_data_status = row.flag;
        EXPECT_EQ(item.isDataValid(), row.valid);
        EXPECT_EQ(item.isThumbnailValid(), row.valid);
    }
}

// Setting or clearing one flag leaves the other untouched, and clearing writes the text
// "DATA_NOT_VALID" without releasing the bytes.
TEST_F(MediaItem, FlagsMoveIndependently) {
    MyMedia item;
    item.data = bytes({1, 2});
    item.thumbnail_data = bytes({3});
    item.setDataValid();
    EXPECT_TRUE(item.isDataValid());
    EXPECT_FALSE(item.isThumbnailValid());
    item.setThumbnailValid();
    item.setDataNotValid();
    EXPECT_EQ(item.data_status, "DATA_NOT_VALID");
    EXPECT_FALSE(item.isDataValid());
    EXPECT_TRUE(item.isThumbnailValid());
    item.setThumbnailNotValid();
    EXPECT_EQ(item.thumbnail_data_status, "DATA_NOT_VALID");
    EXPECT_NE(item.data, nullptr); // nothing clears the bytes
}

// setNewData stores the same shared pointer, writes the size text in the platform's language and
// marks the data valid. For example, 1,500,000 bytes are 1.5 MB, written with an Italian decimal
// comma.
TEST_F(MediaItem, NewDataSharesTheBufferAndWritesItsSize) {
    MyMedia item;
    auto empty = bytes({});
    item.setNewData(empty);
    EXPECT_EQ(item.data, empty);
    EXPECT_EQ(item.data_size, "0 byte"); // the tests' platform speaks Italian
    EXPECT_TRUE(item.isDataValid());

    item.setNewData(bytes(Bytes(1'500'000)));
    EXPECT_EQ(item.data_size, "1,5 MB");
}

TEST_F(MediaItem, SizeTextsAreDecimalMultiplesInTheLanguageOfTheLocale) {
    struct Row {
        std::uint64_t count;
        const char* italian;
        const char* english;
    };
    // Units step by 1000 and keep at most two decimals, dropping trailing zeros. For example, 1049
    // bytes are 1.049 kB, shown as "1 kB", and 2,005,000,000 bytes are 2.005 GB, rounded to "2,01
    // GB". Italian always says "byte", while English says "bytes" except for exactly one.
    const Row rows[] = {
        {0, "0 byte", "0 bytes"},
        {1, "1 byte", "1 byte"},
        {146, "146 byte", "146 bytes"},
        {999, "999 byte", "999 bytes"},
        {1000, "1 kB", "1 kB"},
        {1049, "1 kB", "1 kB"},
        {1500, "1,5 kB", "1.5 kB"},
        {146'300, "146,3 kB", "146.3 kB"},
        {999'949, "999,9 kB", "999.9 kB"},
        // Rounds to 1000 kB: written in the next unit.
        {999'950, "1 MB", "1 MB"},
        {1'250'000, "1,3 MB", "1.3 MB"},
        {2'250'000'000, "2,25 GB", "2.25 GB"},
        {2'005'000'000, "2,01 GB", "2.01 GB"},
        {5'000'000'000'000, "5 TB", "5 TB"},
        {7'250'000'000'000'000, "7,25 PB", "7.25 PB"},
        // Beyond the largest unit it stays in that unit.
        {18'446'744'073'709'551'615u, "18446,74 PB", "18446.74 PB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        // Only the language "it" counts, with or without a region or encoding. "item" also begins
        // with "it" yet falls to English below.
        for (const char* locale : {"it", "it_IT", "it_CH.UTF-8"})
            EXPECT_EQ(platform::text::byteCountText(row.count, locale), row.italian) << locale;
        // Any other language is written in English.
        for (const char* locale : {"en", "en_GB", "de_DE", "", "item"})
            EXPECT_EQ(platform::text::byteCountText(row.count, locale), row.english) << locale;
    }
}

TEST_F(MediaItem, TheSizeTextSpeaksThePlatformsLanguage) {
    struct Row {
        const char* locale;
        const char* text;
    };
    const Row rows[] = {{"it_IT", "146 byte"}, {"it", "146 byte"}, {"en_GB", "146 bytes"}};
    for (const auto& row : rows) {
        // The size text takes its locale from the platform's calendar, so each row installs a
        // calendar with that row's locale.
        scoped_.get().calendar =
            std::make_shared<platform::LocalCalendar>("Europe/Rome", row.locale);
        MyMedia item;
        item.setNewData(bytes(Bytes(146)));
        EXPECT_EQ(item.data_size, row.text) << row.locale;
    }
}

// Smallest headers that carry a picture's size.
Bytes png(std::uint32_t w, std::uint32_t h) {
    // After the signature and the IHDR chunk header, the width and then the height are appended as
    // four bytes each, most significant first.
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (auto v : {w, h})
        for (int shift : {24, 16, 8, 0})
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    return b;
}

// The frame segment stores the height before the width, each as two bytes, most significant first.
Bytes jpeg(std::uint16_t w, std::uint16_t h) {
    return Bytes{0xFF,
                 0xD8,
                 0xFF,
                 0xE0,
                 0x00,
                 0x04,
                 'J',
                 'F', // APP0, skipped
                 0xFF,
                 0xC2,
                 0x00,
                 0x11,
                 8,
                 static_cast<std::uint8_t>(h >> 8),
                 static_cast<std::uint8_t>(h),
                 static_cast<std::uint8_t>(w >> 8),
                 static_cast<std::uint8_t>(w),
                 3};
}

// Recognised formats yield their sizes, and the top-down bitmap's negative height comes out
// positive. Text, empty, truncated, zero-sized and frameless inputs yield 0 by 0, yet the bytes
// are still stored and marked valid.
TEST_F(MediaItem, NewThumbnailReadsThePictureSize) {
    Bytes gif{'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xF0, 0x00};
    Bytes bmp(26, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = 0x20, bmp[22] = 0xF0, bmp[23] = 0xFF,
    bmp[24] = 0xFF, bmp[25] = 0xFF; // 32 × -16 (top-down)
    Bytes webp{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8',
               'X', 10,  0,   0,   0, 0, 0, 0, 0,   99,  0,   0,   49,  0,   0};
    // Cutting the header to 20 bytes keeps the width but drops the height bytes.
    Bytes truncatedPng = png(1, 1);
    truncatedPng.resize(20);
    struct Row {
        const char* name;
        Bytes data;
        std::int64_t width;
        std::int64_t height;
    };
    const Row rows[] = {
        {"png", png(320, 240), 320, 240},
        {"jpeg", jpeg(1024, 683), 1024, 683},
        {"gif", gif, 320, 240},
        {"bmp", bmp, 32, 16},
        {"webp", webp, 100, 50},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, 0, 0},
        {"empty", Bytes{}, 0, 0},
        {"truncated png", truncatedPng, 0, 0},
        {"zero-sized png", png(0, 10), 0, 0},
        {"jpeg without frame", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MyMedia item;
        auto data = bytes(row.data);
        item.setNewThumbnail(data);
        EXPECT_EQ(item.thumbnail_data, data);
        EXPECT_EQ(item.thumbnail_width, row.width);
        EXPECT_EQ(item.thumbnail_height, row.height);
        EXPECT_TRUE(item.isThumbnailValid());
    }
}

// copy takes every field from the source, nulls included. The target's own caption and thumbnail
// height are therefore cleared, and the data pointer ends up shared.
TEST_F(MediaItem, CopySharesValuesAndCopiesNulls) {
    MyMedia source;
    source.mediaId = "event_1_image_medium";
    source.ownerId = "1";
    source.data = bytes({1, 2, 3});
    source.thumbnail_width = 10;
    source.timestamp_update = "5";
    MyMedia target;
    target.caption = "old caption";
    target.thumbnail_height = 7;
    target.copy(source);
    EXPECT_FALSE(target.caption);
    EXPECT_FALSE(target.thumbnail_height);
    EXPECT_EQ(target.data, source.data); // the same buffer
    EXPECT_EQ(target.mediaId, source.mediaId);
    EXPECT_EQ(target.ownerId, "1");
    EXPECT_EQ(target.thumbnail_width, 10);
    EXPECT_EQ(target.timestamp_update, "5");
    EXPECT_TRUE(log_.contains("method:MyMedia:copy"));
}

} // namespace
