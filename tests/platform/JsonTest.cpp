#include "platform/Json.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

using platform::Json;
namespace json = platform::json;

TEST(Json, TextThatIsNotJsonReadsAsAnEmptyObject) {
    for (const char* bad : {"", "{", "{\"a\":}", "nul", "{\"a\":1}x", "\xff"}) {
        EXPECT_EQ(json::parse(bad), Json::object()) << bad;
        EXPECT_TRUE(json::parseOrNull(bad).is_null()) << bad;
    }
    EXPECT_EQ(json::parse(R"({"a":[1,"x"]})"), (Json{{"a", {1, "x"}}}));
    EXPECT_EQ(json::parse("[]"), Json::array());
}

// The depth of the deepest node of a value.
int depthOf(const Json& v) {
    int deepest = 0;
    const Json* node = &v;
    // The trees below nest one child per level.
    for (int d = 1;; ++d) {
        deepest = d;
        if (node->is_array() && !node->empty())
            node = &node->front();
        else if (node->is_object() && node->contains("a"))
            node = &(*node)["a"];
        else
            break;
    }
    return deepest;
}

TEST(Json, NodesBeyondTheDepthCapAreLeftOutAndTheRestIsKept) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    Json arrays = json::parse(deep);
    ASSERT_TRUE(arrays.is_array());
    EXPECT_EQ(depthOf(arrays), json::kMaxDepth);

    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    objects += "1";
    objects += std::string(100000, '}');
    Json nested = json::parse(objects);
    ASSERT_TRUE(nested.is_object());
    EXPECT_EQ(depthOf(nested), json::kMaxDepth);
    EXPECT_TRUE(nested.is_object());

    // One deep branch costs that branch only: its siblings stay.
    std::string tree = "{\"good\":{\"titolo\":\"Corso\"},\"bad\":" + deep + ",\"n\":2}";
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
    Json value = json::parse(tree);
    platform::setLogSink(previous);
    EXPECT_EQ(value["good"]["titolo"], "Corso");
    EXPECT_EQ(value["n"], 2);
    EXPECT_TRUE(value["bad"].is_array());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nested deeper than"), std::string::npos) << lines[0];

    // Brackets inside strings do not count, and nesting within the cap parses whole.
    const std::string fine = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
    EXPECT_EQ(depthOf(json::parse(fine)), json::kMaxDepth);
    EXPECT_EQ(json::parse(R"({"a":"[[[[[[[[[[\"[[[["})")["a"], "[[[[[[[[[[\"[[[[");
}

TEST(Json, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
    const std::string replacement = "\xef\xbf\xbd";
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"\"a\xff"
         "b\"",
         "a" + replacement + "b"},
        {"\"\xc3\"", replacement},                                     // cut sequence at the end
        {"\"\xc0\xaf\"", replacement + replacement},                   // overlong "/"
        {"\"\xed\xa0\x80\"", replacement + replacement + replacement}, // a surrogate
        {"\"\xf4\x90\x80\x80\"", replacement + replacement + replacement + replacement},
        {"\"citt\xc3\xa0 \xe2\x80\x93 \xf0\x9f\x98\x80\"",
         "citt\xc3\xa0 \xe2\x80\x93 \xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        Json v = json::parseOrNull("{\"t\":" + c.text + ",\"n\":1}");
        ASSERT_TRUE(v.is_object()) << c.text;
        EXPECT_EQ(v["t"], c.expected) << c.text;
        EXPECT_EQ(v["n"], 1);
    }
}

TEST(Json, EscapesOfLoneSurrogatesReadAsReplacementCharacters) {
    // Browsers' JSON writers escape a broken character as a lone surrogate, which strict readers
    // refuse; one such title must not cost the record, nor the tree around it.
    const std::string replacement = "\xef\xbf\xbd";
    const std::string grin = "\xf0\x9f\x98\x80";
    struct Case {
        std::string escaped, expected;
    } cases[] = {
        {R"(\ud800)", replacement},                     // lone high
        {R"(\uDBFF)", replacement},                     // upper-case hex
        {R"(\udc00)", replacement},                     // lone low
        {R"(a\ud800)", "a" + replacement},              // high at the end
        {R"(\ud800\u0041)", replacement + "A"},         // high, then no low
        {R"(\ud83d\ude00\ud800)", grin + replacement},  // a pair, then lone
        {R"(\ud800\ud83d\ude00)", replacement + grin},  // lone, then a pair
        {R"(\udc00\ud800)", replacement + replacement}, // the halves reversed
        {R"(\\ud800)", "\\ud800"},                      // an escaped backslash
        {R"(\"\ud800\"x)", "\"" + replacement + "\"x"}, // beside other escapes
        {R"(a\u0000b)", std::string("a\0b", 3)},        // NUL is a character
    };
    for (const auto& c : cases) {
        const std::string text = "{\"t\":\"" + c.escaped + "\",\"n\":1}";
        Json v = json::parseOrNull(text);
        ASSERT_TRUE(v.is_object()) << c.escaped;
        EXPECT_EQ(v["t"], c.expected) << c.escaped;
        EXPECT_EQ(v["n"], 1) << c.escaped;
    }
    // Both repairs at once, and nothing to repair.
    EXPECT_EQ(json::parse("[\"\\udfff\xff\"]")[0], replacement + replacement);
    EXPECT_FALSE(json::repairedText(R"({"t":"\ud83d\ude00 \\udc00 \u00e8"})"));
    // A bad escape that is no surrogate is still no JSON.
    EXPECT_TRUE(json::parseOrNull(R"({"t":"\u12g4"})").is_null());
}

TEST(Json, DumpIsCompactUtf8AndReplacesInvalidBytes) {
    Json v = {{"titolo", "Corso ECM – città"}, {"n", 1}};
    EXPECT_EQ(json::dump(v), "{\"n\":1,\"titolo\":\"Corso ECM – città\"}");
    Json bad = {{"t", std::string("a\xff"
                                  "b\xc3")}};
    std::string text;
    EXPECT_NO_THROW(text = json::dump(bad));
    EXPECT_EQ(text, "{\"t\":\"a\xef\xbf\xbd"
                    "b\xef\xbf\xbd\"}");
    EXPECT_EQ(json::parse(text)["t"], "a\xef\xbf\xbd"
                                      "b\xef\xbf\xbd");
}

TEST(Json, StringAtReadsOnlyText) {
    Json v = {{"s", "x"}, {"n", 1}};
    EXPECT_EQ(json::stringAt(v, "s"), "x");
    EXPECT_EQ(json::stringAt(v, "n"), std::nullopt);
    EXPECT_EQ(json::stringAt(v, "missing"), std::nullopt);
    EXPECT_EQ(json::stringAt(Json::array(), "s"), std::nullopt);
}
