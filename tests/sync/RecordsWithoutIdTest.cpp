// A record the cloud sends without an id is refused whole: neither its row nor the media
// entries of its pictures reach the store.

#include "SyncFixture.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace sync_test {
namespace {

// Gathers the distinct string values of one field over every stored row of an entity. A failed
// fetch gives an empty set, and rows whose field is not a string are skipped.
std::set<std::string> storedTexts(const char* entity, const char* key) {
    std::set<std::string> texts;
    auto rows = MyApp::coreDataManager()->fetchAllEntitiesOfType(entity);
    if (!rows) return texts;
    for (const auto& row : *rows) {
        auto value = row->value(key);
        if (auto text = std::get_if<std::string>(&value)) texts.insert(*text);
    }
    return texts;
}

// Wraps news details with two media elements, an image and a PDF, whose addresses both contain
// orphan; any stored address with that word therefore came from a record that should have been
// refused.
Json newsWithMedia(Json details) {
    return Json{{"details", std::move(details)},
                {"medias",
                 {{"m1",
                   {{"mediaId", "m1"},
                    {"sequence", 1},
                    {"file_type", "IMAGE"},
                    {"file_url", "http://pictures.invalid/orphan.jpg"}}},
                  {"m2",
                   {{"mediaId", "m2"},
                    {"sequence", 2},
                    {"file_type", "PDF"},
                    {"file_url", "http://pictures.invalid/orphan.pdf"}}}}}};
}

class RecordsWithoutIdTest : public SyncFixture {};

TEST_F(RecordsWithoutIdTest, NewsWithoutAnIdStoresNeitherItsRowNorItsMedia) {
    // No id, an empty one and the cloud's "null", each with a stamp the news query reports.
    const std::string stamp = "2024-05-12 09:00:00";
    // Each record carries valid media, so only the id check can keep its pictures out of the
    // store.
    backend_->set("prod/News/x1",
                  newsWithMedia({{"title", "Senza id"}, {"timestamp_update", stamp}}));
    backend_->set(
        "prod/News/x2",
        newsWithMedia({{"newsId", ""}, {"title", "Id vuoto"}, {"timestamp_update", stamp}}));
    backend_->set(
        "prod/News/x3",
        newsWithMedia({{"newsId", "NULL"}, {"title", "Id nullo"}, {"timestamp_update", stamp}}));
    configure();

    // Only the fixture's own news n1 and n2 remain; none of the three records x1 to x3 got a row.
    EXPECT_EQ(storedTexts("DB_News", "newsId"), (std::set<std::string>{"n1", "n2"}));
    const auto media = storedTexts("DB_Media", "mediaId");
    // The items with ids keep theirs.
    EXPECT_TRUE(media.count("news_n1_image_1")) << ::testing::PrintToString(media);
    // News media ids follow the pattern of news_n1_image_1, so media from a news stored with an
    // empty id would start with news__.
    for (const auto& id : media)
        EXPECT_NE(id.rfind("news__", 0), 0u) << id;
    for (const auto& url : storedTexts("DB_Media", "data_url"))
        EXPECT_EQ(url.find("orphan"), std::string::npos) << url;
}

TEST_F(RecordsWithoutIdTest, CoursesWithoutAnIdStoreNoPictureEntries) {
    // The same course three times: without an ID field, with an empty one and with JSON null, each
    // under its own path.
    Json noId = post(901, kRES, "20240601", "20240602");
    noId.erase("ID");
    Json emptyId = post(902, kRES, "20240601", "20240602");
    emptyId["ID"] = "";
    Json nullId = post(903, kRES, "20240601", "20240602");
    nullId["ID"] = nullptr;
    backend_->set("prod/wp/posts/post/901", noId);
    backend_->set("prod/wp/posts/post/902", emptyId);
    backend_->set("prod/wp/posts/post/903", nullId);
    configure();

    const auto events = storedTexts("DB_Events", "eventId");
    EXPECT_EQ(events.count(""), 0u);
    const auto media = storedTexts("DB_Media", "mediaId");
    // A course with a real id still gets its picture entry, so the prefix check below cannot pass
    // merely because no media was stored.
    EXPECT_TRUE(media.count("event_102_image_medium")) << ::testing::PrintToString(media);
    for (const auto& id : media)
        EXPECT_NE(id.rfind("event__", 0), 0u) << id;
}

TEST_F(RecordsWithoutIdTest, IdsThatShowNothingAreRefusedAsMissingOnes) {
    using namespace std::string_literals;
    // A blank, a no-break space, a zero-width space, NUL, Hangul fillers, the blank Braille
    // cell, and a mix.
    const std::string blanks[] = {" ",      "\u00a0", "\u200b", "\0"s,
                                  "\u3164", "\u115f", "\u2800", "\t\u2060\u3000\0"s};
    const std::string stamp = "2024-05-12 09:00:00";
    // n is raised before use, so the eight blanks go to courses 911 to 918 and news b1 to b8.
    int n = 0;
    for (const auto& blank : blanks) {
        ++n;
        Json course = post(910 + n, kRES, "20240601", "20240602");
        course["ID"] = blank;
        backend_->set("prod/wp/posts/post/" + std::to_string(910 + n), course);
        backend_->set("prod/News/b" + std::to_string(n),
                      newsWithMedia({{"newsId", blank},
                                     {"title", "Id bianco " + std::to_string(n)},
                                     {"timestamp_update", stamp}}));
    }
    configure();

    // Any stored course whose id this helper counts as blank means a blank-id course got through.
    for (const auto& id : storedTexts("DB_Events", "eventId"))
        EXPECT_FALSE(MyUtils::isBlankId(id)) << ::testing::PrintToString(id);
    EXPECT_EQ(storedTexts("DB_News", "newsId"), (std::set<std::string>{"n1", "n2"}));
    const auto media = storedTexts("DB_Media", "mediaId");
    EXPECT_TRUE(media.count("event_102_image_medium")) << ::testing::PrintToString(media);
    for (const auto& blank : blanks) {
        // Both id patterns are checked for every blank, since a blank id would sit between the
        // prefix and the next underscore.
        for (const char* prefix : {"news_", "event_"})
            for (const auto& id : media)
                EXPECT_NE(id.rfind(prefix + blank + "_", 0), 0u) << ::testing::PrintToString(id);
    }
    for (const auto& url : storedTexts("DB_Media", "data_url"))
        EXPECT_EQ(url.find("orphan"), std::string::npos) << url;
}

TEST_F(RecordsWithoutIdTest, NewsMediaWithoutAnIdStoreNoEntry) {
    using namespace std::string_literals;
    // Seven ids that show nothing; each gets its own key and a sequence from 10 up, so its entry
    // can be looked for by name.
    const std::string missing[] = {"", "null", " ", "\u00a0", "\u200b", "\u3164", "\u2800"};
    Json medias = {{"m1",
                    {{"mediaId", "m1"},
                     {"sequence", 1},
                     {"file_type", "IMAGE"},
                     {"file_url", "http://pictures.invalid/kept.jpg"}}}};
    int sequence = 10;
    for (const auto& id : missing) {
        const int at = sequence++;
        medias["k" + std::to_string(at)] = {{"mediaId", id},
                                            {"sequence", at},
                                            {"file_type", "IMAGE"},
                                            {"file_url", "http://pictures.invalid/orphan.jpg"}};
    }
    backend_->set("prod/News/n9", Json{{"details",
                                        {{"newsId", "n9"},
                                         {"title", "Con file senza id"},
                                         {"timestamp_update", "2024-05-12 09:00:00"}}},
                                       {"medias", medias}});
    configure();

    const auto media = storedTexts("DB_Media", "mediaId");
    EXPECT_TRUE(media.count("news_n9_image_1")) << ::testing::PrintToString(media);
    // Sequences 10 to 16 must yield no news_n9_image_10 to news_n9_image_16, while m1 still yields
    // news_n9_image_1.
    for (int s = 10; s < sequence; ++s)
        EXPECT_EQ(media.count("news_n9_image_" + std::to_string(s)), 0u) << s;
    for (const auto& url : storedTexts("DB_Media", "data_url"))
        EXPECT_EQ(url.find("orphan"), std::string::npos) << url;

    // The stored item keeps each element under the key it came with, none under a blank id.
    const auto texts = storedTexts("DB_News", "json_medias");
    // Only n9 carries the kept.jpg address, so this picks its stored medias text.
    const auto n9 = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("kept.jpg") != std::string::npos;
    });
    ASSERT_NE(n9, texts.end());
    const Json keys = platform::json::parse(*n9);
    std::set<std::string> expected{"m1"};
    for (int s = 10; s < sequence; ++s)
        expected.insert("k" + std::to_string(s));
    std::set<std::string> written;
    // The stored text keeps the whole medias object: refused elements are left out of the media
    // entries but not out of this copy, so all eight keys, m1 and k10 to k16, are expected.
    for (auto it = keys.begin(); it != keys.end(); ++it)
        written.insert(it.key());
    EXPECT_EQ(written, expected);
}

} // namespace
} // namespace sync_test
