// The compact tree must read, find and write exactly as the JSON library plus
// ViewEngine::normalize / find / setAt do on a parsed tree.
#include "platform/rtdb/Node.h"

#include "platform/rtdb/ViewEngine.h"

#include <gtest/gtest.h>

using platform::Json;
using platform::rtdb::Node;
using platform::rtdb::NodePtr;
using platform::rtdb::ViewEngine;

namespace {

Json normalized(Json value) {
    ViewEngine::normalize(value);
    return value;
}

// Equal values of the same types all the way down (Json's == takes 5 and 5u for equal).
void expectSame(const Json& a, const Json& b, const std::string& text) {
    ASSERT_EQ(a.type(), b.type()) << text << ": " << a.dump() << " / " << b.dump();
    if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size()) << text;
        for (auto it = a.begin(); it != a.end(); ++it) {
            ASSERT_TRUE(b.contains(it.key())) << text << ": " << it.key();
            expectSame(it.value(), b[it.key()], text);
        }
    } else {
        EXPECT_EQ(a, b) << text;
    }
}

// An object well above the size that is kept by name, with the awkward parts inside.
std::string largeText() {
    std::string text = "{";
    for (int i = 0; i < 400; ++i) {
        // Unsorted keys, arrays, nulls, empty objects, escapes.
        text += "\"k" + std::to_string((i * 37) % 400) + "\":{\"n\":" + std::to_string(i) +
                ",\"list\":[null,{\"x\":" + std::to_string(i) +
                "},[]],\"gone\":{\"a\":null,\"b\":{}},\"t\":\"caf\\u00e9 \\\"" + std::to_string(i) +
                "\\\"\"},";
    }
    text += "\"arr\":[";
    for (int i = 0; i < 1200; ++i)
        text += (i % 7 == 0 ? std::string("null") : std::to_string(i)) + ",";
    text += "1],\"\\u00e9t\\u00e9\":{\"z\":1},\"dup\":1,\"dup\":{\"y\":2},\"gone\":{}}";
    return text;
}

} // namespace

TEST(Node, ReadsWhatTheLibraryReadsAndRefusesWhatItRefuses) {
    const std::vector<std::string> texts{
        R"({"a":1,"b":[1,null,{"c":[]}],"d":{},"e":null,"f":"x\u00e9\ud83d\ude00"})",
        R"(  {"z":{"y":{"x":[[]]}} , "n":-0.5e+3, "m":18446744073709551615, "k":1e-400} )",
        "\xEF\xBB\xBF{\"bom\":true}",
        R"({"dup":{"a":1},"dup":2})",
        R"({"dup":1,"dup":null})",
        R"({"esc\"aped\/key":1,"plain":"\\ \/ \b \f \n \r \t"})",
        R"({"n":[0,-0,7,-7,9223372036854775807,-9223372036854775808,-9223372036854775809,
            18446744073709551615,18446744073709551616,1.5,-2.5E-3,1e308,4.9e-324,0.0]})",
        R"({"u":"\u0000\u001f\u00e9\u20ac\ud834\udd1e","k\u00e9y":{"\u0041":1}})",
        R"([1,2,null,3])",
        "null",
        "{}",
        "\"text\"",
        "12",
        largeText(),
    };
    for (const auto& text : texts) {
        auto node = Node::parse(text);
        ASSERT_TRUE(node) << text;
        expectSame(Node::toJson(*node), normalized(platform::json::parseOrNull(text)), text);
        // Written out and read again, it is the same value.
        std::string dumped;
        Node::dump(*node, dumped);
        auto again = Node::parse(dumped);
        ASSERT_TRUE(again) << dumped;
        EXPECT_TRUE(Node::equal(*node, *again)) << text;
    }
    auto large = Node::parse(largeText());
    ASSERT_TRUE(large && *large);
    EXPECT_TRUE((*large)->byName());

    for (std::string bad :
         {"",    " ",    "{",          "{\"a\":1,}", "[1,]",  "01",         "{\"a\" 1}",
          "tru", "nul",  "\"\\x\"",    "\"a\x01\"",  "1e999", "-",          "1.",
          "1e",  "{} x", "{\"a\":1}}", "[1 2]",      "{1:2}", "\"\\u12g4\""}) {
        EXPECT_FALSE(Node::parse(bad)) << bad;
        EXPECT_TRUE(platform::json::parseOrNull(bad).is_null()) << bad;
    }
    // Invalid UTF-8 and lone surrogates are repaired as the library's reader repairs them.
    for (std::string fixable : {"{\"a\":\"x\xff\"}", "{\"a\":\"\\ud800\"}", "{\"a\":\"\\udc00\"}",
                                "{\"\\ud800\":\"\\ud800\\u0041\"}"}) {
        auto repaired = Node::parse(fixable);
        ASSERT_TRUE(repaired) << fixable;
        EXPECT_EQ(Node::toJson(*repaired), platform::json::parse(fixable)) << fixable;
    }
}

TEST(Node, NestingBeyondTheCapIsLeftOutAsTheLibraryLeavesItOut) {
    std::string deep = "{\"keep\":1,\"deep\":";
    for (int i = 0; i < platform::json::kMaxDepth + 20; ++i)
        deep += "{\"d\":";
    deep += "1";
    for (int i = 0; i < platform::json::kMaxDepth + 20; ++i)
        deep += "}";
    deep += "}";
    auto node = Node::parse(deep);
    ASSERT_TRUE(node);
    EXPECT_EQ(Node::toJson(*node), normalized(platform::json::parseOrNull(deep)));
}

TEST(Node, FindsValuesInsideTextAndByName) {
    const std::string text = largeText();
    const Json tree = normalized(platform::json::parseOrNull(text));
    const NodePtr node = *Node::parse(text);
    for (const char* path :
         {"",          "k5",        "k5/n",      "k5/list", "k5/list/1/x",
          "k5/list/0", "k5/list/2", "k5/gone",   "k5/t",    "arr/0",
          "arr/8",     "arr/1199",  "arr/1200",  "arr/01",  "\xc3\xa9t\xc3\xa9/z",
          "dup/y",     "dup",       "missing/x", "k5/n/x",  "/k5//n/"}) {
        const Json* expected = ViewEngine::find(tree, path);
        EXPECT_EQ(Node::valueAt(node, path), expected ? *expected : Json()) << path;
        EXPECT_EQ(Node::toJson(Node::find(node, path)), expected ? *expected : Json()) << path;
    }
}

TEST(Node, WritesMatchTheParsedTreeAndLeaveTheEarlierTreeAsItWas) {
    Json tree = platform::json::parseOrNull(largeText());
    ViewEngine::normalize(tree);
    NodePtr node = *Node::parse(largeText());
    const NodePtr first = node;
    const Json firstJson = tree;
    const NodePtr sharedChild = Node::find(node, "k7");

    const std::vector<std::pair<std::string, Json>> writes{
        {"k7/n", 99},
        {"k7/list/1/x", Json::array({1, nullptr})},
        {"k7/t/deeper", "a text replaced by a node"},
        {"k8", nullptr},
        {"k9/gone", nullptr},
        {"arr/3", nullptr},
        {"new/child/path", Json{{"v", 1}}},
        {"missing/child", nullptr},
        {"k1/n/x", nullptr},
        {"dup", Json::object()},
    };
    for (const auto& [path, value] : writes) {
        ViewEngine::setAt(tree, path, value);
        node = Node::setAt(node, path, Node::fromJson(value));
        EXPECT_EQ(Node::toJson(node), tree) << path;
    }
    // The tree read before the writes, and a child held from it, did not change.
    EXPECT_EQ(Node::toJson(first), firstJson);
    EXPECT_EQ(Node::toJson(sharedChild), firstJson["k7"]);
    // Children no write touched are the same nodes in both trees.
    EXPECT_EQ(Node::find(first, "k10"), Node::find(node, "k10"));

    // Removing everything leaves nothing; writing at the root replaces the whole.
    EXPECT_EQ(Node::setAt(Node::fromJson(Json{{"a", {{"b", 1}}}}), "a/b", nullptr), nullptr);
    EXPECT_EQ(Node::toJson(Node::setAt(node, "", Node::fromJson(5))), Json(5));
}

// A quitting app does not wait for a whole tree file to be read.
TEST(Node, AStopAskedForEndsTheReadingWithNothing) {
    const std::string text = largeText();
    std::stop_source stop;
    auto read = Node::parse(text, stop.get_token());
    ASSERT_TRUE(read);
    expectSame(Node::toJson(*read), normalized(Json::parse(text)), "not stopped");
    stop.request_stop();
    EXPECT_FALSE(Node::parse(text, stop.get_token()));
}
