/*
 * Checks the three reference record kinds (constants, event types and event leaders), mostly
 * through their details parts alone. It covers what a new record writes, how ids and text fields
 * are read from a dictionary, how the wrapper treats input that is not usable, the availability
 * rule, the long name, the trace lines left in the fixture's log_, and how invalid UTF-8 survives
 * a round trip. The kind-by-string helper readId lets one table of rows run against all three
 * kinds. Each kind is checked in turn, so a failure names the kind.
 */
#include "ModelTestSupport.h"
#include "model/MyConstant.h"
#include "model/MyEventLeader.h"
#include "model/MyEventType.h"
#include "model/RecordConversion.h"

#include <gtest/gtest.h>

using platform::Json;

namespace {

using ReferenceRecords = model_test::ModelTest;

// A record built by default still writes all four detail keys, each as an empty string.
TEST_F(ReferenceRecords, NewConstantWritesTheDetailsWithFourEmptyTexts) {
    MyConstant constant;
    EXPECT_EQ(platform::json::parseOrNull(constant.getJson(DATA_FOR_DATABASE)),
              Json::parse(R"({"details": {"constantId": "", "value": "",
                              "timestamp_update": "", "availability_status": ""}})"));
}

// The id key of each kind, read through its details part.
struct IdCase {
    const char* kind;
    const char* key;
};
// The event type's id key is "id", even though its member is named eventTypeId.
const IdCase idKeys[] = {{"constant", "constantId"}, {"type", "id"}, {"leader", "userId"}};

// The id is seeded with idBefore, so a test can tell whether the reader overwrote it. Any kind
// other than "constant" or "type" falls through to the leader.
std::string readId(const std::string& kind, const Json& details, const std::string& idBefore) {
    if (kind == "constant") {
        MyConstant_Details part;
        part.constantId = idBefore;
        part.setFromDictionary(details);
        return part.constantId;
    }
    if (kind == "type") {
        MyEventType_Details part;
        part.eventTypeId = idBefore;
        part.setFromDictionary(details);
        return part.eventTypeId;
    }
    MyEventLeader_Details part;
    part.userId = idBefore;
    part.setFromDictionary(details);
    return part.userId;
}

// The text "null" counts as empty in any letter case, but " null" with a leading blank is kept.
// Numbers become text, so 1402 gives "1402". Null, bool, array and object values give "". Every
// row replaces "set-before", so a value that cannot be used clears the id rather than keeping it.
TEST_F(ReferenceRecords, IdsRejectEmptyAndNullInAnyCaseAndAreLostWhenMissing) {
    struct Row {
        Json value;
        const char* expected;
    };
    const Row rows[] = {
        {"ABC", "ABC"},       {"", ""},       {"null", ""}, {"NULL", ""}, {"nUlL", ""},
        {" null", " null"},   {1402, "1402"}, {Json(), ""}, {true, ""},   {Json::array({"x"}), ""},
        {Json::object(), ""},
    };
    for (const auto& [kind, key] : idKeys) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(kind) + " " + row.value.dump());
            EXPECT_EQ(readId(kind, Json{{key, row.value}}, "set-before"), row.expected);
        }
        SCOPED_TRACE(kind);
        // A dictionary without the id key also clears the seeded id.
        EXPECT_EQ(readId(kind, Json{{"name", "x"}}, "set-before"), "");
        // Keys are compared exactly.
        EXPECT_EQ(readId(kind, Json{{std::string(key) + " ", "x"}}, ""), "");
    }
}

TEST_F(ReferenceRecords, TextFieldsTakeEveryUsableValueAndKeepTheDefaultOtherwise) {
    struct Row {
        Json value;
        const char* expected;
    };
    const Row rows[] = {
        {"null", "null"},
        {"", ""},
        {"€ città", "€ città"},
        {47, "47"},
        {-3, "-3"},
        {2.5, "2.5"},
        {47.0, "47"},
        {Json(), ""},
        {false, ""},
        {Json::array(), ""},
        {Json::object({{"a", 1}}), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.dump());
        MyConstant_Details part;
        part.setFromDictionary(Json{{"constantId", "K"}, {"value", row.value}});
        EXPECT_EQ(part.value, row.expected);
        EXPECT_EQ(part.constantId, "K");
    }
}

// Only the exact key "details" feeds the part. "extra" and the differently cased "Details" are
// ignored.
TEST_F(ReferenceRecords, WrapperKeepsItsPartWithoutDetailsAndIgnoresOtherKeys) {
    MyConstant constant;
    constant.setFromDictionary(Json::parse(R"({"details": {"constantId": "FAD_WEBSITE",
        "value": "https://fad.example.it"}, "extra": {"constantId": "OTHER"}, "Details": 1})"));
    EXPECT_EQ(constant.details.constantId, "FAD_WEBSITE");
    EXPECT_EQ(constant.details.value, "https://fad.example.it");

    // Text that is not JSON, an empty text, or JSON without a "details" key all leave the whole
    // record as it was.
    const MyConstant before = constant;
    for (const char* text :
         {R"({"extra": 1})", "{}", "[1,2]", "\"text\"", "null", "not json", ""}) {
        SCOPED_TRACE(text);
        constant.setFromJson(text);
        EXPECT_EQ(constant, before);
    }
    // A "details" value that is no dictionary resets the part, as null does.
    for (const char* text :
         {R"({"details": null})", R"({"details": "x"})", R"({"details": [1]})"}) {
        SCOPED_TRACE(text);
        // The record is restored on each pass, because the previous pass cleared its details.
        constant = before;
        constant.setFromJson(text);
        EXPECT_EQ(constant.details, MyConstant_Details{});
    }
}

// A truncated text clears every field, including email, which the text never mentions.
TEST_F(ReferenceRecords, DetailsPartResetsOnTextThatIsNotJson) {
    MyEventLeader_Details leader;
    leader.userId = "u1";
    leader.email = "a@b.it";
    leader.setFromJson("{\"userId\": \"u2\", ");
    EXPECT_EQ(leader, MyEventLeader_Details{});
}

// Reading takes the id from "id" and ignores an "eventTypeId" key. Writing emits only "id".
TEST_F(ReferenceRecords, EventTypeWritesAndReadsItsIdUnderId) {
    MyEventType type;
    type.details.setFromJson(
        R"({"id": "8f14e45fceea167a5a36dedd4bea2543", "name": "FAD", "eventTypeId": "x"})");
    EXPECT_EQ(type.details.eventTypeId, "8f14e45fceea167a5a36dedd4bea2543");
    EXPECT_EQ(type.details.name, "FAD");
    Json written = type.getDictionary(DATA_FOR_DATABASE).at("details");
    EXPECT_EQ(written.at("id"), "8f14e45fceea167a5a36dedd4bea2543");
    EXPECT_FALSE(written.contains("eventTypeId"));
}

// The check is an exact, case-sensitive comparison with "DISABLED". Lower case and a trailing
// blank both leave the record available, and all three kinds follow the same rule.
TEST_F(ReferenceRecords, OnlyDisabledMakesARecordUnavailable) {
    struct Row {
        const char* status;
        bool available;
    };
    for (const auto& row : {Row{"DISABLED", false}, Row{"disabled", true}, Row{"ENABLED", true},
                            Row{"", true}, Row{"DISABLED ", true}}) {
        SCOPED_TRACE(row.status);
        MyConstant_Details constant;
        constant.availability_status = row.status;
        MyEventType_Details type;
        type.availability_status = row.status;
        MyEventLeader_Details leader;
        leader.availability_status = row.status;
        EXPECT_EQ(constant.isStatusAvailable(), row.available);
        EXPECT_EQ(type.isStatusAvailable(), row.available);
        EXPECT_EQ(leader.isStatusAvailable(), row.available);
    }
}

// The long name is name, a blank and surname. The blank stays even when the surname is empty.
TEST_F(ReferenceRecords, LongNameAlwaysHasOneBlank) {
    MyEventLeader_Details leader;
    leader.name = "G";
    EXPECT_EQ(leader.getLongName(), "G ");
    leader.surname = "Ferri";
    EXPECT_EQ(leader.getLongName(), "G Ferri");
}

// One write and read of a default leader is enough to leave all six trace lines in the fixture's
// log_.
TEST_F(ReferenceRecords, ConversionsWriteTheirTraceLines) {
    MyEventLeader leader;
    leader.setFromJson(leader.getJson(DATA_FOR_DATABASE));
    for (const char* name :
         {"method:MyEventLeader:getJson:", "method:MyEventLeader:getDictionary:",
          "method:MyEventLeader_Details:getDictionary:", "method:MyEventLeader:setFromJson:",
          "method:MyEventLeader:setFromDictionary:",
          "method:MyEventLeader_Details:setFromDictionary:"})
        EXPECT_TRUE(log_.contains(name)) << name;
}

// Both invalid bytes (\xe9 and \xff) become U+FFFD when written. The value read back holds those
// replacements, and writing it again gives the identical text.
TEST_F(ReferenceRecords, InvalidUtf8IsReplacedWhenWrittenNeverLost) {
    MyConstant constant;
    constant.details.constantId = "K";
    constant.details.value = std::string("caf\xe9 \xff", 6);
    std::string text = constant.details.getJson(DATA_FOR_DATABASE);
    ASSERT_FALSE(text.empty());
    MyConstant_Details back;
    back.setFromJson(text);
    EXPECT_EQ(back.constantId, "K");
    EXPECT_EQ(back.value, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
    EXPECT_EQ(back.getJson(DATA_FOR_DATABASE), text);
}

} // namespace
