// The fixture tree converted cloud → stored JSON → record and back, every key compared with the
// hand-written stored forms.
#include "ModelTestSupport.h"
#include "model/MyConstant.h"
#include "model/MyEvent.h"
#include "model/MyEventLeader.h"
#include "model/MyEventType.h"
#include "model/MyNews.h"
#include "model/RecordConversion.h"

#include <gtest/gtest.h>
#include <map>

using platform::Json;

namespace {

// Each test gets a fresh fixture object, so both fixture files are read again for every test.
// cloud_ holds the "prod" node of the cloud catalogue, and stored_ holds the hand-written stored
// forms that the written texts must equal.
class RecordFixture : public model_test::ModelTest {
protected:
    const Json cloud_ = model_test::readFixture("catalogue.json").at("prod");
    const Json stored_ = model_test::readFixture("stored.json");

    // The check uses EXPECT rather than ASSERT because ASSERT cannot stop a function that returns
    // a value. A text that does not parse still comes back, and the comparison at the call site
    // then reports the mismatch together with the text.
    static Json parsed(const std::string& text) {
        Json value = platform::json::parseOrNull(text);
        EXPECT_TRUE(value.is_object()) << text;
        return value;
    }
};

// A reference record: the store keeps its details part alone.
template <class Record> void checkReferenceNode(const Json& cloudNode, const Json& storedNode) {
    // Equal sizes, together with at() on every cloud key, mean that each cloud entry has exactly
    // one stored form. A missing stored key would make at() throw.
    ASSERT_EQ(cloudNode.size(), storedNode.size());
    for (const auto& [key, value] : cloudNode.items()) {
        SCOPED_TRACE(key);
        Record record;
        // The round trip runs cloud dictionary → record → details text, compared with the stored
        // form, then text → a fresh record. The fresh record must equal the first by operator==,
        // by its written dictionary and by its whole JSON.
        record.setFromDictionary(value);
        std::string text = record.details.getJson(DATA_FOR_DATABASE);
        EXPECT_EQ(platform::json::parseOrNull(text), storedNode.at(key));

        Record back;
        back.details.setFromJson(text);
        EXPECT_EQ(back, record);
        EXPECT_EQ(back.getDictionary(DATA_FOR_DATABASE), record.getDictionary(DATA_FOR_DATABASE));
        // The whole record's JSON has "details" as its only key, wrapping the part's stored form.
        EXPECT_EQ(platform::json::parseOrNull(back.getJson(DATA_FOR_DATABASE)),
                  Json({{"details", storedNode.at(key)}}));
    }
}

// The cloud node names are capitalised, while the stored nodes use lower camel case and plural
// names.
TEST_F(RecordFixture, ReferenceRecordsKeepEveryKey) {
    {
        SCOPED_TRACE("Constants");
        checkReferenceNode<MyConstant>(cloud_.at("Constants"), stored_.at("constants"));
    }
    {
        SCOPED_TRACE("EventType");
        checkReferenceNode<MyEventType>(cloud_.at("EventType"), stored_.at("eventTypes"));
    }
    {
        SCOPED_TRACE("EventLeader");
        checkReferenceNode<MyEventLeader>(cloud_.at("EventLeader"), stored_.at("eventLeaders"));
    }
}

TEST_F(RecordFixture, EventsKeepEveryKeyThroughTheirThreeStoredTexts) {
    // Events come from the nested wp.posts.post node, keyed by post id, which is the same id used
    // under stored "events".
    const Json& posts = cloud_.at("wp").at("posts").at("post");
    const Json& expected = stored_.at("events");
    ASSERT_EQ(posts.size(), expected.size());
    for (const auto& [id, post] : posts.items()) {
        SCOPED_TRACE("event " + id);
        MyEvent event;
        event.setFromOnlineDictionary(post);

        // The store's three texts.
        std::string details = event.details.getJson(DATA_FOR_DATABASE);
        std::string fields = event.customFields.getJson(DATA_FOR_DATABASE);
        std::string images = event.images.getJson(DATA_FOR_DATABASE);
        EXPECT_EQ(parsed(details), expected.at(id).at("details"));
        EXPECT_EQ(parsed(fields), expected.at(id).at("fields"));
        EXPECT_EQ(parsed(images), expected.at(id).at("image"));

        MyEvent back;
        // The readers differ by part: details and customFields read back through setFromLocalJson,
        // but images reads through setFromJson. The pairings must match the way each part was
        // written.
        back.details.setFromLocalJson(details);
        back.customFields.setFromLocalJson(fields);
        back.images.setFromJson(images);
        EXPECT_EQ(back, event);

        // The whole local form reads back the same, and writes the same dictionary again.
        MyEvent whole;
        // The whole local text written by getJson must read back into an equal event. Its
        // dictionary must then equal the stored entry, with its details, fields and image keys, in
        // one step.
        whole.setFromLocalJson(event.getJson(DATA_FOR_DATABASE));
        EXPECT_EQ(whole, event);
        EXPECT_EQ(whole.getDictionary(DATA_FOR_DATABASE), expected.at(id));
    }
}

// Each row gives the flags expected at the pinned time. For example, 1402 runs 14–16 May, so on 15
// May it has started but not completed. 1401 ended in January, so both flags are true. 1403 and
// 1404 lie ahead, so both are false.
TEST_F(RecordFixture, EventDatesAndStateAtThePinnedTime) {
    // Now: Wednesday 15 May 2024, 10:00 in Rome.
    struct Row {
        const char* id;
        bool started;
        bool completed;
        const char* dates;
        const char* types;
    };
    const Row rows[] = {
        {"1401", true, true, "10 gennaio 2024 - 12 gennaio 2024", "FAD"},
        {"1402", true, false, "14 maggio 2024 - 16 maggio 2024", "RES"},
        {"1403", false, false, "01 giugno 2024", "FSC,RES"},
        {"1404", false, false, "01 settembre 2024 - 30 settembre 2024", "FAD"},
    };
    // This maps each event type id to its name, so the rows can list type names. at() throws on an
    // id that has no type in the fixture, and that fails the test.
    std::map<std::string, std::string> typeNames;
    for (const auto& [key, value] : cloud_.at("EventType").items()) {
        MyEventType type;
        type.setFromDictionary(value);
        typeNames[type.details.eventTypeId] = type.details.name;
    }
    const Json& posts = cloud_.at("wp").at("posts").at("post");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        MyEvent event;
        event.setFromOnlineDictionary(posts.at(row.id));
        EXPECT_EQ(event.isEventAlreadyStarted(), row.started);
        EXPECT_EQ(event.isEventAlreadyCompleted(), row.completed);
        EXPECT_EQ(event.customFields.getStartEndDate(), row.dates);
        std::string names;
        // Names are joined with commas in the order getAllEventType returns the ids. For 1403 this
        // gives "FSC,RES".
        for (const auto& typeId : event.customFields.getAllEventType())
            names += (names.empty() ? "" : ",") + typeNames.at(typeId);
        EXPECT_EQ(names, row.types);
    }
}

TEST_F(RecordFixture, NewsKeepsEveryKeyThroughItsThreeStoredTexts) {
    const Json& node = cloud_.at("News");
    const Json& expected = stored_.at("news");
    ASSERT_EQ(node.size(), expected.size());
    for (const auto& [key, item] : node.items()) {
        SCOPED_TRACE(key);
        MyNews news;
        news.setFromDictionary(item);
        // Every news item in the fixture has two medias and one link. ASSERT stops the item early
        // if the parse dropped any of them.
        ASSERT_EQ(news.medias.elements.size(), 2u);
        ASSERT_EQ(news.links.elements.size(), 1u);

        std::string details = news.details.getJson(DATA_FOR_DATABASE);
        std::string medias = news.medias.getJson(DATA_FOR_DATABASE);
        std::string links = news.links.getJson(DATA_FOR_DATABASE);
        EXPECT_EQ(parsed(details), expected.at(key).at("details"));
        EXPECT_EQ(parsed(medias), expected.at(key).at("medias"));
        EXPECT_EQ(parsed(links), expected.at(key).at("links"));

        MyNews back;
        back.details.setFromJson(details);
        back.medias.setFromJson(medias);
        back.links.setFromJson(links);
        EXPECT_EQ(back, news);
        // The dictionary built from the three parts read back must equal the stored entry, with
        // its details, medias and links keys.
        EXPECT_EQ(back.getDictionary(DATA_FOR_DATABASE), expected.at(key));

        MyNews whole;
        // A news item reads its whole text through setFromJson. An event uses setFromLocalJson for
        // this.
        whole.setFromJson(news.getJson(DATA_FOR_DATABASE));
        EXPECT_EQ(whole, news);
    }
}

} // namespace
