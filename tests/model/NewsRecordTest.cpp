/*
 * Tests MyNews and its media and link lists. The checks cover how element IDs come from inside
 * each element, how lists are written keyed by those IDs, how numbers are parsed, the largest
 * sequence, partial updates, copies and trace lines. media() builds one element dictionary. keysOf
 * lists an object's keys in the order Json iterates them.
 */
#include "ModelTestSupport.h"
#include "model/MyMedia.h"
#include "model/MyNews.h"
#include "model/RecordConversion.h"

#include <algorithm>
#include <gtest/gtest.h>

using platform::Json;

namespace {

using NewsRecord = model_test::ModelTest;

Json media(const std::string& id, int sequence) {
    return Json{{"mediaId", id},
                {"sequence", sequence},
                {"file_type", "IMAGE"},
                {"file_url", "https://x/" + id + ".jpg"}};
}

std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// The outer keys are dropped in favour of the inner mediaId. The IDs are sorted first because the
// test does not fix the order of the elements.
TEST_F(NewsRecord, ElementsTakeTheirIdsFromInsideAndAreWrittenUnderThem) {
    MyNews_Medias medias;
    medias.setFromDictionary(Json{{"outer-1", media("m7", 1)}, {"outer-2", media("m8", 2)}});
    ASSERT_EQ(medias.elements.size(), 2u);
    std::vector<std::string> ids;
    for (const auto& element : medias.elements)
        ids.push_back(element.mediaId);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"m7", "m8"}));
    EXPECT_EQ(keysOf(medias.getDictionary(DATA_FOR_DATABASE)),
              (std::vector<std::string>{"m7", "m8"}));
}

// Two elements sharing an ID collapse into one key when written. Elements whose ID is empty,
// "null" or absent keep their outer keys, and "null" is read as an empty ID.
TEST_F(NewsRecord, EqualIdsCollapseButElementsWithoutIdsKeepTheirOuterKeys) {
    MyNews_Medias medias;
    medias.setFromDictionary(Json{{"a", media("same", 1)}, {"b", media("same", 2)}});
    Json written = medias.getDictionary(DATA_FOR_DATABASE);
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"same"}));

    Json noIds{{"a", media("", 1)}, {"b", media("null", 2)}, {"c", {{"sequence", 3}}}};
    medias.setFromDictionary(noIds);
    written = medias.getDictionary(DATA_FOR_DATABASE);
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(written.at("b").at("mediaId"), "");
    EXPECT_EQ(written.at("c").at("sequence"), 3);

    // Stored and read back, they stay apart under the same keys.
    MyNews_Medias back;
    back.setFromJson(medias.getJson(DATA_FOR_DATABASE));
    EXPECT_EQ(back, medias);
    EXPECT_EQ(back.getDictionary(DATA_FOR_DATABASE), written);

    MyNews_Links links;
    links.setFromDictionary(Json{{"x", {{"url", "u1"}}}, {"y", {{"url", "u2"}}}});
    EXPECT_EQ(keysOf(links.getDictionary(DATA_FOR_DATABASE)), (std::vector<std::string>{"x", "y"}));
}

TEST_F(NewsRecord, NumbersKeepTheirDefaultWhenMissingOrUnusable) {
    struct Row {
        Json value;
        std::int64_t expected;
    };
    // Integers are taken as they are, fractions are truncated (2.9 gives 2), and all-digit text is
    // parsed. Mixed text, empty text, booleans, arrays, objects and 1e300, which is beyond an
    // int64, all keep the default 0.
    const Row rows[] = {{Json(), 0},        {7, 7},  {-4, -4},  {2.9, 2},           {"12", 12},
                        {"12a", 0},         {"", 0}, {true, 0}, {Json::array(), 0}, {1e300, 0},
                        {Json::object(), 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.dump());
        MyNews_Media element;
        element.setFromDictionary(Json{{"sequence", row.value}, {"thumbnail_width", row.value}});
        EXPECT_EQ(element.sequence, row.expected);
        EXPECT_EQ(element.thumbnail_width, row.expected);
        EXPECT_EQ(element.getDictionary(DATA_FOR_DATABASE).at("sequence"), row.expected);
    }
    MyNews_Media element;
    element.setFromDictionary(Json{{"mediaId", "m"}});
    EXPECT_EQ(element.sequence, 0);
    EXPECT_EQ(element.thumbnail_height, 0);
}

// Names and IDs read "null" or "NULL" as empty, while URLs and captions keep that text literally.
TEST_F(NewsRecord, LinkNamesAreReadLikeIdsButCaptionsAreNot) {
    MyNews_Link link;
    link.setFromDictionary(Json{{"linkId", "l1"}, {"name", "null"}, {"url", "null"}});
    EXPECT_EQ(link.name, "");
    EXPECT_EQ(link.url, "null");
    MyNews_Media element;
    element.setFromDictionary(Json{{"caption", "null"}, {"mediaId", "NULL"}});
    EXPECT_EQ(element.caption, "null");
    EXPECT_EQ(element.mediaId, "");
}

TEST_F(NewsRecord, MaxSequence) {
    struct Row {
        std::vector<std::int64_t> sequences;
        std::int32_t expected;
    };
    // The largest sequence is clamped to the int32 range and floored at 0, so an empty list or
    // all-negative sequences give 0.
    const Row rows[] = {{{}, 0},
                        {{3, 7, 5}, 7},
                        {{-3, -1}, 0},
                        {{4'000'000'000}, std::numeric_limits<std::int32_t>::max()}};
    for (const auto& row : rows) {
        MyNews_Medias medias;
        MyNews_Links links;
        for (auto sequence : row.sequences) {
            medias.elements.emplace_back().sequence = sequence;
            links.elements.emplace_back().sequence = sequence;
        }
        EXPECT_EQ(medias.getMaxSequence(), row.expected);
        EXPECT_EQ(links.getMaxSequence(), row.expected);
    }
}

// A part missing from the dictionary keeps its values, while a present but empty object empties
// that list.
TEST_F(NewsRecord, MissingPartsKeepTheirValuesAndEmptyListsEmptyThem) {
    MyNews news;
    news.setFromDictionary(Json{{"details", {{"newsId", "n1"}, {"title", "T"}}},
                                {"medias", {{"a", media("m1", 1)}}},
                                {"links", {{"k", {{"linkId", "l1"}, {"name", "Sito"}}}}}});
    const MyNews before = news;

    news.setFromDictionary(Json{{"details", {{"newsId", "n1"}, {"title", "T2"}}}});
    EXPECT_EQ(news.details.title, "T2");
    EXPECT_EQ(news.medias, before.medias);
    EXPECT_EQ(news.links, before.links);

    news.setFromDictionary(Json{{"links", Json::object()}});
    EXPECT_TRUE(news.links.elements.empty());
    EXPECT_EQ(news.medias, before.medias);

    // A list that is no dictionary is left empty; an element that is none is at its defaults.
    news.setFromDictionary(Json{{"medias", "x"}});
    EXPECT_TRUE(news.medias.elements.empty());
    news.setFromDictionary(Json{{"medias", {{"a", 5}}}});
    ASSERT_EQ(news.medias.elements.size(), 1u);
    EXPECT_EQ(news.medias.elements[0], MyNews_Media{});
}

// copyFromMedia keeps the element's own ID and sequence and takes the type, URL, size, caption,
// thumbnail size and timestamp from the item. Null fields in the item become "" or 0.
TEST_F(NewsRecord, CopiesOfElementsAndMediaItems) {
    MyNews_Media source;
    source.setFromDictionary(media("m1", 4));
    source.caption = "c";
    MyNews_Media target;
    target.copy(source);
    EXPECT_EQ(target, source);

    MyMedia item;
    item.media_type = "VIDEO";
    item.data_url = "https://x/v.mp4";
    item.data_size = "2 MB";
    item.thumbnail_width = 64;
    item.timestamp_update = "99";
    target.copyFromMedia(item);
    EXPECT_EQ(target.mediaId, "m1");
    EXPECT_EQ(target.sequence, 4);
    EXPECT_EQ(target.file_type, "VIDEO");
    EXPECT_EQ(target.file_url, "https://x/v.mp4");
    EXPECT_EQ(target.file_size, "2 MB");
    EXPECT_EQ(target.caption, ""); // null in the item
    EXPECT_EQ(target.thumbnail_width, 64);
    EXPECT_EQ(target.thumbnail_height, 0);
    EXPECT_EQ(target.timestamp_update, "99");
}

TEST_F(NewsRecord, ListTraceLinesHaveNoTrailingColon) {
    MyNews news;
    news.setFromJson(R"({"medias": {"a": {}}, "links": {"b": {}}})");
    news.medias.getMaxSequence();
    for (const char* name :
         {"method:MyNews:setFromJson:", "method:MyNews:setFromDictionary:",
          "method:MyNews_Medias:setFromDictionary\n", "method:MyNews_Media:setFromDictionary\n",
          "method:MyNews_Links:setFromDictionary\n", "method:MyNews_Link:setFromDictionary\n",
          "method:MyNews_Medias:getMaxSequence\n"}) {
        bool found = false;
        for (auto line : log_.lines()) {
            // The appended newline lets a name ending in "\n" match only a line that ends right
            // there, which proves the line has no trailing colon.
            line += '\n';
            found = found || line.find(name) != std::string::npos;
        }
        EXPECT_TRUE(found) << name;
    }
}

} // namespace
