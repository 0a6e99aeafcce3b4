/*
 * Checks ViewEngine's static helpers and its View class. The helpers cover the order of values,
 * texts and keys, normalizing and writing into a Json tree, and picking a query's matching
 * children. For View, the tests check the change lists it returns as its data is replaced,
 * refreshed or stopped. Each test calls the code directly on small literal trees, with no backend
 * or main loop.
 */
#include "platform/rtdb/ViewEngine.h"

#include <gtest/gtest.h>

using platform::Json;
using platform::rtdb::Node;
using platform::rtdb::QuerySpec;
using platform::rtdb::ViewEngine;
using Kind = ViewEngine::Change::Kind;

TEST(ViewEngine, ValuesOrderByTypeThenValue) {
    // Each value sorts strictly before the next.
    std::vector<Json> ascending{nullptr,
                                false,
                                true,
                                -3,
                                2.5,
                                10,
                                "",
                                "10",
                                "9",
                                "a",
                                "\xEF\xBC\xA1" /* U+FF21 */,
                                Json::object({{"k", 1}})};
    // Every pair is compared both ways and with itself, so the list must be strictly ascending
    // with no equal neighbours.
    for (std::size_t i = 0; i < ascending.size(); ++i)
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(ViewEngine::compareValues(ascending[i], ascending[j]), expected)
                << ascending[i] << " vs " << ascending[j];
        }
    // An integer and an equal floating value compare as equal.
    EXPECT_EQ(ViewEngine::compareValues(1, 1.0), 0);
}

TEST(ViewEngine, TextsCompareByUtf16CodeUnit) {
    // U+1F600 is a surrogate pair (0xD83D...) in UTF-16, so it sorts before U+FF21, although
    // its code point is larger.
    EXPECT_LT(ViewEngine::compareText("\xF0\x9F\x98\x80", "\xEF\xBC\xA1"), 0);
    EXPECT_GT(ViewEngine::compareText("\xEF\xBC\xA1", "\xF0\x9F\x98\x80"), 0);
    EXPECT_LT(ViewEngine::compareText("abc", "abd"), 0);
    EXPECT_LT(ViewEngine::compareText("ab", "abc"), 0);
    // Upper case sorts before lower case, as code-unit order gives.
    EXPECT_LT(ViewEngine::compareText("Z", "a"), 0);
}

TEST(ViewEngine, IntegerLookingKeysComeFirstInNumericOrder) {
    std::vector<std::string> keys{"b", "10", "-1", "9", "a", "010", "2147483648", "-0"};
    std::sort(keys.begin(), keys.end(),
              [](const auto& x, const auto& y) { return ViewEngine::compareKeys(x, y) < 0; });
    // "010", "-0" and values beyond 32 bits are texts.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"-1", "9", "10", "-0", "010", "2147483648", "a", "b"}));
}

TEST(ViewEngine, ArraysReadAsObjectsAndNullsDisappear) {
    Json tree = Json::parse(R"({"list":["x",null,{"a":null},"z"],"empty":{},"gone":null,"n":0})");
    ViewEngine::normalize(tree);
    // Element 1 is null and element 2 empties once its only child is dropped, so both go, while
    // keys 0 and 3 keep their indices. The empty and null members vanish, but a zero is kept.
    EXPECT_EQ(tree, Json::parse(R"({"list":{"0":"x","3":"z"},"n":0})"));
}

TEST(ViewEngine, WritesCreateParentsAndRemovalsPruneThem) {
    Json tree;
    ViewEngine::setAt(tree, "a/b/c", 1);
    ViewEngine::setAt(tree, "a/x", "keep");
    EXPECT_EQ(tree, Json::parse(R"({"a":{"b":{"c":1},"x":"keep"}})"));
    // Removing c leaves b empty, so b is pruned too.
    ViewEngine::setAt(tree, "a/b/c", nullptr);
    EXPECT_EQ(tree, Json::parse(R"({"a":{"x":"keep"}})"));
    ViewEngine::setAt(tree, "a/x", nullptr);
    // Pruning reaches the root, which becomes null rather than an empty object.
    EXPECT_TRUE(tree.is_null());
    ViewEngine::setAt(tree, "s", "text");
    ViewEngine::setAt(tree, "s/deeper", 2); // a text replaced by a node
    EXPECT_EQ(tree, Json::parse(R"({"s":{"deeper":2}})"));
    // A removal under a missing path changes nothing and creates no parents.
    ViewEngine::setAt(tree, "missing/child", nullptr);
    EXPECT_EQ(tree, Json::parse(R"({"s":{"deeper":2}})"));
}

TEST(ViewEngine, ViewDiffReportsAddedChangedAndRemovedInQueryOrder) {
    QuerySpec spec{"events", "d", std::string("2"), std::string("5")};
    ViewEngine::View view(spec);
    auto first =
        view.reset(Node::fromJson(Json::parse(R"({"a":{"d":"4"},"b":{"d":"2"},"c":{"d":"9"}})")));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].key, "b");
    EXPECT_EQ(first[1].key, "a");
    EXPECT_TRUE(view.loaded());

    auto next = view.reset(
        Node::fromJson(Json::parse(R"({"a":{"d":"4","x":1},"b":{"d":"7"},"c":{"d":"3"}})")));
    std::map<std::string, Kind> kinds;
    for (const auto& c : next)
        kinds[c.key] = c.kind;
    EXPECT_EQ(kinds, (std::map<std::string, Kind>{
                         {"a", Kind::Changed}, {"b", Kind::Removed}, {"c", Kind::Added}}));

    // Only the listed key is compared, so c, absent from this node, is not reported removed, and a
    // has not changed.
    EXPECT_TRUE(
        view.refresh(Node::fromJson(Json::parse(R"({"a":{"d":"4","x":1}})")), {"a"}).empty());
}

TEST(ViewEngine, ALoadToldToStopEndsAtOnceWithoutReadingTheRest) {
    Json children = Json::object();
    for (int i = 0; i < 1000; ++i)
        children["k" + std::to_string(i)] = Json{{"d", std::to_string(i)}};
    auto node = Node::fromJson(children);

    // A quitting app says stop while a large location is being loaded off the main thread.
    ViewEngine::View stopped(QuerySpec{"events"});
    int asked = 0;
    // The callback says stop on its tenth call. The reset then returns no changes at all, not the
    // part it had read.
    auto changes = stopped.reset(node, [&] { return ++asked >= 10; });
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(asked, 10) << "children were still read after the stop";

    ViewEngine::View whole(QuerySpec{"events"});
    // A callback that never says stop lets all 1000 children come back as changes.
    EXPECT_EQ(whole.reset(node, [] { return false; }).size(), 1000u);
}

TEST(ViewEngine, SingleValueIsAnObjectOfMatchesOrNull) {
    Json node = Json::parse(R"({"a":{"d":"4"},"b":{"d":"9"}})");
    // Only b's "9" is at or above "5", so the object holds b alone.
    EXPECT_EQ(ViewEngine::select(node, QuerySpec{"", "d", std::string("5"), {}}),
              Json::parse(R"({"b":{"d":"9"}})"));
    // "z" sorts after both values, so nothing matches and the result is null, not an empty object.
    EXPECT_TRUE(ViewEngine::select(node, QuerySpec{"", "d", std::string("z"), {}}).is_null());
    EXPECT_EQ(ViewEngine::select(Json("leaf"), QuerySpec{}), Json("leaf"));
    EXPECT_TRUE(ViewEngine::select(Json(), QuerySpec{}).is_null());
}
