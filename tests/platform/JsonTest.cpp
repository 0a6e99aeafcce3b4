#include "platform/Json.h"

#include <gtest/gtest.h>

using platform::Json;
namespace json = platform::json;

TEST(Json, TextThatIsNotJsonReadsAsAnEmptyObject) {
    for (const char* bad : {"", "{", "{\"a\":}", "nul", "{\"a\":1}x", "\"\xff\""}) {
        EXPECT_EQ(json::parse(bad), Json::object()) << bad;
        EXPECT_TRUE(json::parseOrNull(bad).is_null()) << bad;
    }
    EXPECT_EQ(json::parse(R"({"a":[1,"x"]})"), (Json{{"a", {1, "x"}}}));
    EXPECT_EQ(json::parse("[]"), Json::array());
}

TEST(Json, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(json::parse(deep), Json::object());
    const std::string objects = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "{\"a\":";
        s += "1";
        s += std::string(100000, '}');
        return s;
    }();
    EXPECT_EQ(json::parse(objects), Json::object());
    // Brackets inside strings do not count, and nesting within the cap parses.
    const std::string fine = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
    EXPECT_TRUE(json::parse(fine).is_array());
    EXPECT_EQ(json::parse(R"({"a":"[[[[[[[[[[\"[[[["})")["a"], "[[[[[[[[[[\"[[[[");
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
