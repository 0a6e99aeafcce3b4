/*
 * Tests the record and media managers against a fresh store from StoreFixture. The four managers
 * that keep a record as JSON texts are driven through one table of lambdas. News is checked for
 * its three parts, and media rows for nullable fields and byte buffers. Each test gets its
 * managers through db(), which initialises the facade on first use. Results are checked both
 * through the managers' typed reads and through core()->fetchAllEntitiesOfType, which counts the
 * stored entities of one name. The log captured by the fixture confirms each manager traced its
 * saves.
 */
#include "StoreFixture.h"
#include "model/RecordConversion.h"
#include "store/MyConstantsDBManager.h"
#include "store/MyEventLeadersDBManager.h"
#include "store/MyEventTypesDBManager.h"
#include "store/MyMediaDBManager.h"
#include "store/MyNewsDBManager.h"

#include <functional>
#include <gtest/gtest.h>

using platform::Json;

class RecordStores : public StoreFixture {};

// The four record managers that keep a record as JSON texts share one behaviour: upsert by id,
// one row per id, the row's texts those of the record as saved, and no row for a record whose
// id is empty after conversion.
TEST_F(RecordStores, UpsertKeepsOneRowPerIdAndReadsBackWhatWasSaved) {
    // One row of the table. The lambdas capture m by reference, so every kind works on the same
    // facade, and the test body needs no knowledge of which manager it drives.
    struct Kind {
        const char* entity;
        const char* idKey;     // the id's key in the details dictionary
        const char* textKey;   // a text key of the details
        const char* logPrefix; // the manager's trace lines
        // Upserts and returns (record id, record's details JSON, stored record's details JSON).
        std::function<std::tuple<std::string, std::string, std::string>(const std::string&,
                                                                        const Json&)>
            upsert;
        std::function<bool(const std::string&)> exists;
        std::function<std::optional<std::string>(const std::string&)> storedDetails;
    };
    auto m = db();
    auto detailsOf = [](const auto& record) { return record.details.getJson(DATA_FOR_DATABASE); };
    std::vector<Kind> kinds = {
        {"DB_Constants", "constantId", "value", "MyConstantsDBManager:",
         [&](auto& id, auto& d) {
             auto r = m->constantsDBManager()->insertUpdateConstant(id, d);
             // The third element reads the record again by id, so the test compares what the store
             // gives back, not only what the upsert returned.
             return std::tuple(r.details.constantId, detailsOf(r),
                               detailsOf(*m->constantsDBManager()->getConstantsById(id)));
         },
         [&](auto& id) { return m->constantsDBManager()->getConstantsById(id).has_value(); },
         [&](auto& id) { return m->constantsDBManager()->getDBConstantsById(id)->json_details(); }},
        {"DB_EventType", "id", "name", "MyEventTypeDBManager:",
         [&](auto& id, auto& d) {
             auto r = m->eventTypesDBManager()->insertUpdateEventType(id, d);
             return std::tuple(r.details.eventTypeId, detailsOf(r),
                               detailsOf(*m->eventTypesDBManager()->getEventTypeById(id)));
         },
         [&](auto& id) { return m->eventTypesDBManager()->getEventTypeById(id).has_value(); },
         [&](auto& id) {
             return m->eventTypesDBManager()->getDBEventTypeById(id)->json_details();
         }},
        {"DB_EventLeaders", "userId", "surname", "MyEventLeadersDBManager:",
         [&](auto& id, auto& d) {
             auto r = m->eventLeadersDBManager()->insertUpdateEventLeader(id, d);
             return std::tuple(r.details.userId, detailsOf(r),
                               detailsOf(*m->eventLeadersDBManager()->getEventLeaderById(id)));
         },
         [&](auto& id) { return m->eventLeadersDBManager()->getEventLeaderById(id).has_value(); },
         [&](auto& id) {
             return m->eventLeadersDBManager()->getDBEventLeadersById(id)->json_details();
         }},
        {"DB_News", "newsId", "title", "MyNewsDBManager:",
         [&](auto& id, auto& d) {
             auto r = m->newsDBManager()->insertUpdateNews(id, d);
             return std::tuple(r.details.newsId, detailsOf(r),
                               detailsOf(*m->newsDBManager()->getNewsById(id)));
         },
         [&](auto& id) { return m->newsDBManager()->getNewsById(id).has_value(); },
         [&](auto& id) { return m->newsDBManager()->getDBNewsById(id)->json_details(); }},
    };
    // An id made of quotes and an SQL-like condition. The loop checks that it is found under
    // exactly this text, that "2" stays absent and that the entity still counts two rows, so the
    // quoted text never widens a lookup.
    const std::string hostile = "1' OR '1'='1";
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.entity);
        auto details = [&](const std::string& id, const std::string& text) {
            return Json{{"details", {{k.idKey, id}, {k.textKey, text}}}};
        };
        k.upsert("1", details("1", "first"));
        auto [id, saved, stored] = k.upsert("1", details("1", "second"));
        EXPECT_EQ(id, "1");
        EXPECT_EQ(saved, stored);
        EXPECT_NE(stored.find("second"), std::string::npos);
        EXPECT_EQ(k.storedDetails("1"), stored);
        k.upsert(hostile, details(hostile, "quoted"));
        EXPECT_TRUE(k.exists(hostile));
        EXPECT_FALSE(k.exists("2"));
        // The two rows are "1", saved twice, and the hostile id.
        EXPECT_EQ(core()->fetchAllEntitiesOfType(k.entity)->size(), 2u);
        EXPECT_TRUE(log_.contains(std::string(k.logPrefix) + "save"));
    }
    // Read through the list method rather than the raw fetch, event types still hold exactly the
    // two rows from the loop.
    EXPECT_EQ(m->eventTypesDBManager()->getAllEventTypes().size(), 2u);
}

// The keys "X" and "T" are passed, but the details give no constantId, or the id text "null".
// Conversion turns either into an empty id, and no row is made even though a key was given.
TEST_F(RecordStores, RecordWithoutIdAfterConversionIsNotStored) {
    auto m = db();
    auto c = m->constantsDBManager()->insertUpdateConstant("X", {{"details", {{"value", "v"}}}});
    EXPECT_EQ(c.details.constantId, "");
    auto t = m->eventTypesDBManager()->insertUpdateEventType("T", {{"details", {{"id", "null"}}}});
    EXPECT_EQ(t.details.eventTypeId, "");
    EXPECT_TRUE(core()->fetchAllEntitiesOfType("DB_Constants")->empty());
    EXPECT_TRUE(core()->fetchAllEntitiesOfType("DB_EventType")->empty());
    EXPECT_TRUE(log_.contains("MyConstantsDBManager:save: record without id not stored"));
}

// The second upsert carries only details. The medias and links from the first save stay in the
// stored record, and the returned record equals what is read back.
TEST_F(RecordStores, NewsKeepsItsThreePartsAndAPartMissingFromTheUpdate) {
    auto news = db()->newsDBManager();
    Json item = {
        {"details", {{"newsId", "n1"}, {"title", "Notizia"}}},
        {"medias",
         {{"k", {{"mediaId", "m1"}, {"sequence", 2}, {"file_type", "PDF"}, {"file_url", "u"}}}}},
        {"links", {{"k", {{"linkId", "l1"}, {"name", "Sito"}, {"url", "https://x"}}}}}};
    news->insertUpdateNews("n1", item);
    MyNews updated =
        news->insertUpdateNews("n1", {{"details", {{"newsId", "n1"}, {"title", "Nuova"}}}});
    auto back = news->getNewsById("n1");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, updated);
    EXPECT_EQ(back->details.title, "Nuova");
    ASSERT_EQ(back->medias.elements.size(), 1u);
    EXPECT_EQ(back->medias.elements[0].file_type, "PDF");
    ASSERT_EQ(back->links.elements.size(), 1u);
    EXPECT_EQ(back->links.elements[0].url, "https://x");
    auto row = news->getDBNewsById("n1");
    // The stored row's link and media texts equal the updated record's parts serialised for the
    // database.
    EXPECT_EQ(row->json_links(), updated.links.getJson(DATA_FOR_DATABASE));
    EXPECT_EQ(row->json_medias(), updated.medias.getJson(DATA_FOR_DATABASE));
    EXPECT_FALSE(row->read().has_value());
}

// bytes wraps a list in the shared, immutable buffer type that MyMedia holds, so tests can build
// data and thumbnails inline.
class MediaStore : public StoreFixture {
protected:
    static MyMedia::SharedBytes bytes(std::initializer_list<std::uint8_t> b) {
        return std::make_shared<const MyMedia::Bytes>(b);
    }
};

TEST_F(MediaStore, NullFieldsKeepStoredColumnsAndNullDimensionsStoreZero) {
    auto media = db()->mediaDBManager();
    MyMedia item;
    item.mediaId = "event_1_image_large";
    item.media_type = "IMAGE";
    item.data = bytes({1, 2, 3});
    item.data_status = "DATA_VALID";
    item.data_url = "https://x/l.jpg";
    item.thumbnail_width = 120;
    item.ownerId = "1";
    item.timestamp_update = "2024";
    media->insertUpdateMedia(item);

    // The change sets only the id and data_status. Unset data and media_type keep their stored
    // columns, while thumbnail_width, saved as 120 before, is stored as 0, and both dimensions
    // read back as no value.
    MyMedia change;
    change.mediaId = "event_1_image_large";
    change.data_status = "DATA_NOT_VALID";
    media->insertUpdateMedia(change);

    auto row = media->getDBMediaById("event_1_image_large");
    EXPECT_EQ(row->data(), (store::Bytes{1, 2, 3}));
    EXPECT_EQ(row->media_type(), "IMAGE");
    EXPECT_EQ(row->data_status(), "DATA_NOT_VALID");
    EXPECT_EQ(row->thumbnail_width(), 0);
    EXPECT_EQ(row->thumbnail_height(), 0);

    auto back = media->getMediaById("event_1_image_large");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->data, (MyMedia::Bytes{1, 2, 3}));
    EXPECT_FALSE(back->isDataValid());
    EXPECT_FALSE(back->thumbnail_width.has_value()) << "a stored 0 reads as no width";
    // After the update the read carries no owner or timestamp, although the first save gave "1"
    // and "2024".
    EXPECT_FALSE(back->ownerId.has_value());
    EXPECT_FALSE(back->timestamp_update.has_value());
    EXPECT_FALSE(back->caption.has_value());
    EXPECT_EQ(core()->fetchAllEntitiesOfType("DB_Media")->size(), 1u);
}

// An empty buffer counts as present, so the data is valid. Reads hand out copies: the thumbnail
// pointer differs from the caller's, and replacing it on one read leaves the next read at {9}.
TEST_F(MediaStore, ReadsAreCopiesAndEmptyBytesArePresent) {
    auto media = db()->mediaDBManager();
    MyMedia item;
    item.mediaId = "news_n1_image_0";
    item.data = bytes({});
    item.data_status = "DATA_VALID";
    item.thumbnail_data = bytes({9});
    item.thumbnail_data_status = "DATA_VALID";
    item.thumbnail_height = 64;
    media->insertUpdateMedia(item);

    auto first = media->getMediaById("news_n1_image_0");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isDataValid()) << "an empty buffer is present";
    EXPECT_TRUE(first->isThumbnailValid());
    EXPECT_EQ(first->thumbnail_height, 64);
    EXPECT_NE(first->thumbnail_data, item.thumbnail_data) << "not the caller's buffer";
    first->thumbnail_data = bytes({7, 7});
    EXPECT_EQ(*media->getMediaById("news_n1_image_0")->thumbnail_data, MyMedia::Bytes{9});

    // A media with no id is not stored, so the count stays one, and an unknown id reads as no
    // value.
    MyMedia noId;
    media->insertUpdateMedia(noId);
    EXPECT_EQ(core()->fetchAllEntitiesOfType("DB_Media")->size(), 1u);
    EXPECT_FALSE(media->getMediaById("missing").has_value());
}
