/*
 * Tests how MyEvent and its three parts (details, custom fields, images) are filled from cloud
 * posts and from stored local JSON, and how they are written back with DATA_FOR_DATABASE. Most
 * tests start from post(), change or erase one key, and compare the resulting parts field by field
 * or as whole values. The ModelTest fixture pins the clock in Rome and captures trace lines. Date
 * checks move that clock with setNow, and one test swaps in a New York platform so that day
 * boundaries follow the calendar's zone.
 */
#include "ModelTestSupport.h"
#include "model/MyEvent.h"
#include "model/RecordConversion.h"

#include <gtest/gtest.h>

using platform::Json;

namespace {

using EventRecord = model_test::ModelTest;

// Builds a complete cloud post with an integer ID, a title, four picture addresses under "image",
// and a "fields" object holding two dates, a two-entry category list and a city. Tests copy it and
// then erase or override single keys.
Json post(int id) {
    return Json{{"ID", id},
                {"post_title", "Corso"},
                {"image",
                 {{"medium", "m.jpg"},
                  {"medium_large", "ml.jpg"},
                  {"large", "l.jpg"},
                  {"thumbnail", "t.jpg"}}},
                {"fields",
                 {{"data_inizio", "20240514"},
                  {"data_fine", "20240516"},
                  {"categoria", Json::array({"A", "B"})},
                  {"citta", "Roma"}}}};
}

// The cloud ID arrives as the integer 47. The record keeps it as the text "47", the database form
// writes it under "ID" as text, and reading that form back gives the same text.
TEST_F(EventRecord, CloudIdBecomesTextAndStaysTextWhenStored) {
    MyEvent event;
    event.setFromOnlineDictionary(post(47));
    EXPECT_EQ(event.details.eventId, "47");
    std::string stored = event.details.getJson(DATA_FOR_DATABASE);
    EXPECT_EQ(platform::json::parseOrNull(stored).at("ID"), "47");
    MyEvent_Details back;
    back.setFromLocalJson(stored);
    EXPECT_EQ(back.eventId, "47");
}

// Presetting "1402" shows that the ID is overwritten, not merged. A post without "ID" empties it,
// while the other keys, such as the title, still load.
TEST_F(EventRecord, CloudPostWithoutIdGivesEmptyIdEvenWhenSetBefore) {
    MyEvent event;
    event.details.eventId = "1402";
    Json dictionary = post(1);
    dictionary.erase("ID");
    event.setFromOnlineDictionary(dictionary);
    EXPECT_EQ(event.details.eventId, "");
    EXPECT_EQ(event.details.title, "Corso");
}

TEST_F(EventRecord, ListFieldsJoinTheirTextsWithSingleCommas) {
    struct Row {
        Json value;
        const char* expected;
    };
    // Each row pairs a cloud value with the joined text the database form must hold. Index-keyed
    // objects are read only when every key is a plain index: a key "x" or "01" gives an empty
    // text. A null value also gives an empty text.
    const Row rows[] = {
        {Json::array({"a", "b", "c"}), "a,b,c"},
        {Json::array({"Medico chirurgo"}), "Medico chirurgo"},
        {Json::array(), ""},
        {Json::array({" a ", "b,c"}), " a ,b,c"},       // neither trimmed nor examined
        {"a,b", "a,b"},                                 // a text is taken as already joined
        {Json::array({Json(), 12, "x", true}), "12,x"}, // numbers as text, the rest skipped
        // The realtime database hands arrays over as index-keyed objects.
        {Json::object({{"1", "b"}, {"0", "a"}, {"10", "k"}}), "a,b,k"},
        {Json::object({{"x", "a"}}), ""},
        {Json::object({{"01", "a"}}), ""},
        {Json(), ""},
    };
    // All three list keys go through the same rows, so each of them must join in the same way.
    for (const char* key : {"categoria", "professione", "specializzazioni"}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(key) + " " + row.value.dump());
            MyEvent_CustomFields fields;
            fields.setFromOnlineDictionary(Json{{key, row.value}});
            Json written = fields.getDictionary(DATA_FOR_DATABASE);
            EXPECT_EQ(written.at(key), row.expected);

            // Reading the written form back must rebuild equal fields, so the joined text is also
            // the stored representation.
            MyEvent_CustomFields back;
            back.setFromLocalJson(platform::json::dump(written));
            EXPECT_EQ(back, fields);
        }
    }
    // Splitting cuts at every comma and keeps empty pieces, so "a,,b" gives three entries with an
    // empty middle. An unset specializations text gives one empty entry, not an empty list.
    MyEvent_CustomFields fields;
    fields.professions = "a,,b";
    EXPECT_EQ(fields.getAllProfessions(), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(fields.getAllSpecializations(), (std::vector<std::string>{""}));
}

TEST_F(EventRecord, EventImageReplacesThePicturesOnlyWhenNotEmpty) {
    struct Row {
        Json image;
        const char* expected; // nullptr: the addresses of "image"
    };
    // Only a non-empty text other than "null" or "NULL" replaces the medium, medium_large and
    // large addresses. Empty, null and array values leave the addresses taken from "image".
    const Row rows[] = {{"https://x/e.jpg", "https://x/e.jpg"},
                        {"", nullptr},
                        {"null", nullptr},
                        {"NULL", nullptr},
                        {Json(), nullptr},
                        {Json::array(), nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.image.dump());
        Json dictionary = post(1);
        dictionary["fields"]["img_evento"] = row.image;
        MyEvent event;
        event.setFromOnlineDictionary(dictionary);
        if (row.expected) {
            EXPECT_EQ(event.images.medium, row.expected);
            EXPECT_EQ(event.images.medium_large, row.expected);
            EXPECT_EQ(event.images.large, row.expected);
        } else {
            EXPECT_EQ(event.images.medium, "m.jpg");
            EXPECT_EQ(event.images.medium_large, "ml.jpg");
            EXPECT_EQ(event.images.large, "l.jpg");
        }
    }
}

// The store reads a stored event back and applies a newer cloud post to it.
TEST_F(EventRecord, SecondCloudReadWithoutImageOrFieldsKeepsTheStoredParts) {
    // The three database texts are taken from a fully read post, then the stored event is rebuilt
    // part by part from them.
    MyEvent first;
    first.setFromOnlineDictionary(post(1402));
    std::string details = first.details.getJson(DATA_FOR_DATABASE);
    std::string fields = first.customFields.getJson(DATA_FOR_DATABASE);
    std::string images = first.images.getJson(DATA_FOR_DATABASE);

    MyEvent stored;
    stored.details.eventId = "1402";
    stored.details.setFromLocalJson(details);
    stored.customFields.setFromLocalJson(fields);
    stored.images.setFromJson(images);

    // This post has neither "image" nor "fields", so the images and custom fields must stay equal
    // to the first event's while the title and status change.
    Json newer{{"ID", 1402}, {"post_title", "Titolo nuovo"}, {"post_status", "publish"}};
    stored.setFromOnlineDictionary(newer);
    EXPECT_EQ(stored.details.title, "Titolo nuovo");
    EXPECT_EQ(stored.details.status, "publish");
    EXPECT_EQ(stored.images, first.images);
    EXPECT_EQ(stored.customFields, first.customFields);

    // With "fields" but without "image", an empty "img_evento" keeps the stored pictures.
    newer["fields"] = {{"data_inizio", "20240601"}, {"img_evento", ""}};
    stored.setFromOnlineDictionary(newer);
    EXPECT_EQ(stored.images, first.images);
    // Custom fields are read afresh from "fields". The new start date appears, and the city,
    // absent from the new fields, becomes empty instead of keeping "Roma".
    EXPECT_EQ(stored.customFields.start_date, "20240601");
    EXPECT_EQ(stored.customFields.city, "");

    // The details are read afresh: a post missing a key loses that field.
    stored.setFromOnlineDictionary(Json{{"ID", 1402}});
    EXPECT_EQ(stored.details.title, "");
}

// The post has no "img_evento", so event_image stays empty. The local round trip must then rebuild
// an equal event whose pictures still come from "image".
TEST_F(EventRecord, LocalFormRoundTripKeepsPicturesFromImage) {
    MyEvent event;
    event.setFromOnlineDictionary(post(9));
    ASSERT_EQ(event.customFields.event_image, "");

    MyEvent back;
    back.setFromLocalDictionary(event.getDictionary(DATA_FOR_DATABASE));
    EXPECT_EQ(back, event);
    EXPECT_EQ(back.images.medium_large, "ml.jpg");

    // Setting "img_evento" in the local form makes the local reader replace the pictures just as
    // the cloud reader does.
    Json local = event.getDictionary(DATA_FOR_DATABASE);
    local["fields"]["img_evento"] = "e.jpg";
    back.setFromLocalDictionary(local);
    EXPECT_EQ(back.images.medium, "e.jpg");
    EXPECT_EQ(back.images.large, "e.jpg");
}

TEST_F(EventRecord, StartEndDateText) {
    struct Row {
        const char* start;
        const char* end;
        const char* expected;
    };
    // Each yyyyMMdd date is written as a two-digit day, the Italian month name and the year. Two
    // dates are joined with " - " even when equal, and "null" counts as missing. A date that does
    // not parse is dropped: "2024-05-14" is the wrong layout and "20240230" is not a real day, so
    // that row gives "".
    const Row rows[] = {
        {"20240514", "", "14 maggio 2024"},
        {"20240514", "null", "14 maggio 2024"},
        {"", "20240516", "16 maggio 2024"},
        {"20240514", "20240516", "14 maggio 2024 - 16 maggio 2024"},
        {"20240514", "20240514", "14 maggio 2024 - 14 maggio 2024"},
        {"20231230", "20240102", "30 dicembre 2023 - 02 gennaio 2024"},
        {"", "", ""},
        {"2024-05-14", "20240516", "16 maggio 2024"}, // a date that does not parse is left out
        {"20240230", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.start) + "|" + row.end);
        MyEvent_CustomFields fields;
        fields.start_date = row.start;
        fields.end_date = row.end;
        EXPECT_EQ(fields.getStartEndDate(), row.expected);
    }
}

TEST_F(EventRecord, StartedAndCompletedAroundMidnightInRome) {
    struct Row {
        const char* now;
        const char* start;
        const char* end;
        bool started;
        bool completed;
    };
    // Started means the start day's midnight in the calendar zone is strictly earlier than now.
    // Completed applies the same test to the end day's midnight. With the end missing or "NULL",
    // completed follows the start. An unparsable end never completes, and an unparsable start is
    // neither started nor completed.
    const Row rows[] = {
        {"2024-05-14 23:59:59", "20240515", "20240516", false, false},
        {"2024-05-15 00:00:00", "20240515", "20240516", false, false}, // midnight is not earlier
        {"2024-05-15 00:00:01", "20240515", "20240516", true, false},
        {"2024-05-16 00:00:00", "20240515", "20240516", true, false},
        {"2024-05-16 00:00:01", "20240515", "20240516", true, true},
        {"2024-05-15 00:00:01", "20240515", "", true, true},
        {"2024-05-15 00:00:01", "20240515", "NULL", true, true},
        {"2024-05-14 23:59:59", "20240515", "", false, false},
        {"2024-06-01 12:00:00", "20240515", "2024-05-16", true, false}, // end does not parse
        {"2024-06-01 12:00:00", "", "20240516", false, false},
        {"2024-06-01 12:00:00", "garbage", "", false, false},
        {"2024-06-01 12:00:00", "99991231", "", false, false}, // beyond what a TimePoint holds
        {"2024-06-01 12:00:00", "20240101", "99991231", true, false},
        // The night summer time starts: midnight still exists and counts.
        {"2024-03-31 00:00:01", "20240331", "20240331", true, true},
        {"2024-03-30 23:59:59", "20240331", "20240331", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.now) + " " + row.start + "|" + row.end);
        // Moves the fixture's pinned clock to the row's Rome time. A fresh event is built for
        // every row.
        setNow(row.now);
        MyEvent event;
        event.customFields.start_date = row.start;
        event.customFields.end_date = row.end;
        EXPECT_EQ(event.isEventAlreadyStarted(), row.started);
        EXPECT_EQ(event.isEventAlreadyCompleted(), row.completed);
    }
}

// The New York platform keeps the same instant but replaces the fixture's platform for its scope.
// The start day's midnight is then taken in New York, where 05:00 in Rome is still 14 May, so the
// event has not yet started.
TEST_F(EventRecord, DayBoundariesFollowTheCalendarsZone) {
    // 05:00 in Rome is still the previous day in New York.
    auto rome = testing_support::romeTime("2024-05-15 05:00:00");
    MyEvent event;
    event.customFields.start_date = "20240515";
    EXPECT_TRUE(event.isEventAlreadyStarted());
    platform::ScopedPlatform newYork(
        platform::Platform::makeForTests(dir_.path(), rome, "America/New_York"));
    EXPECT_FALSE(event.isEventAlreadyStarted());
    auto start = event.customFields.getStartDate_asDate();
    ASSERT_TRUE(start);
    // The start date is midnight in the calendar's zone, so the New York calendar formats it as
    // 00:00 on the start day.
    EXPECT_EQ(newYork.get().calendar->formatFixed(*start, "yyyy-MM-dd HH:mm"), "2024-05-15 00:00");
}

// The publish date is read as "yyyy-MM-dd HH:mm:ss" in Rome time with 24-hour hours, so 14:05 and
// noon both parse. A missing time, another layout, hour 24, and the years 4119 and 1012 all yield
// no value.
TEST_F(EventRecord, PublishDateReadsTwentyFourHourTimes) {
    MyEvent_Details details;
    details.publish_date = "2024-02-20 14:05:10";
    auto date = details.getPublishDate_asDate();
    ASSERT_TRUE(date);
    EXPECT_EQ(*date, testing_support::romeTime("2024-02-20 14:05:10"));
    details.publish_date = "2024-02-20 12:00:00";
    EXPECT_EQ(details.getPublishDate_asDate(), testing_support::romeTime("2024-02-20 12:00:00"));
    for (const char* text : {"", "2024-02-20", "20/02/2024 14:05:10", "2024-02-20 24:00:00",
                             "4119-12-01 09:30:00", "1012-04-02 16:45:00"}) {
        details.publish_date = text;
        EXPECT_FALSE(details.getPublishDate_asDate()) << text;
    }
}

// An "image" that is a text, not an object, resets only the images to their defaults. A whole post
// that is a JSON array resets only the details, while images and custom fields stay as they were.
TEST_F(EventRecord, PartsThatAreNotDictionariesResetOnlyTheirPart) {
    MyEvent event;
    event.setFromOnlineDictionary(post(5));
    MyEvent before = event;
    Json dictionary = post(5);
    dictionary["image"] = "https://x/only-a-text.jpg";
    event.setFromOnlineDictionary(dictionary);
    EXPECT_EQ(event.images, MyEvent_Images{});
    EXPECT_EQ(event.customFields, before.customFields);

    event = before;
    event.setFromOnlineJson("[1, 2]");
    EXPECT_EQ(event.details, MyEvent_Details{});
    EXPECT_EQ(event.images, before.images);
    EXPECT_EQ(event.customFields, before.customFields);
}

// Both the online and the local reader pass through MyEvent's setFromDictionary, so its trace line
// must appear exactly twice across the two calls.
TEST_F(EventRecord, BothDictionaryReadersWriteTheSameTraceLine) {
    MyEvent event;
    event.setFromOnlineJson(R"({"fields": {}})");
    event.setFromLocalJson(R"({"details": {}})");
    int count = 0;
    for (const auto& line : log_.lines())
        if (line.find("method:MyEvent:setFromDictionary:") != std::string::npos) ++count;
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(log_.contains("method:MyEvent:setFromOnlineJson:"));
    EXPECT_TRUE(log_.contains("method:MyEvent:setFromLocalJson:"));
    EXPECT_TRUE(log_.contains("method:MyEvent_Details:setFromDictionary:"));
    EXPECT_TRUE(log_.contains("method:MyEvent_Details:setFromLocalDictionary:"));
    EXPECT_TRUE(log_.contains("method:MyEvent_CustomFields:setFromOnlineDictionary:"));
}

} // namespace
