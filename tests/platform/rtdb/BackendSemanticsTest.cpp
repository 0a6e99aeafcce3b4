// One table of expectations, run against the local and the REST backend alike.
#include "RtdbTestSupport.h"

#include <gtest/gtest.h>

using namespace rtdb_test;

namespace {

// c holds a number and g a boolean instead of a date string, e has no fields at all, and b and f
// share one date. Together they test how ordering handles missing values, mixed kinds and ties.
Json events() {
    return Json::parse(R"({
        "a": {"fields": {"d": "20240110", "city": "Roma"}},
        "b": {"fields": {"d": "20240101"}},
        "c": {"fields": {"d": 20240105}},
        "e": {"title": "no date"},
        "f": {"fields": {"d": "20240101"}},
        "g": {"fields": {"d": true}},
        "h": {"fields": {"d": "20231231"}}
    })");
}

// One scenario: the query, the children expected at attach, and an optional write with the
// children it must bring as added or changed.
struct Case {
    const char* name;
    QuerySpec query;
    std::vector<std::string> attachOrder; // child-added at attach, in this order
    std::function<void(Harness&)> write;  // then this write…
    std::vector<std::string> thenAdded;   // …brings these added
    std::vector<std::string> thenChanged; // …and these changed (with the whole new child)
};

const std::string kPath = "prod/events";
const Json kSentinel = Json::parse(R"({"fields": {"d": "20240102"}})"); // inside every window

// Ordered by fields/d, the missing value comes first, then the boolean, the number, then strings
// by value, with equal values ordered by key (b before f). A string start or end keeps only
// strings, so c, e and g fall out of every window. Both bounds are inclusive. Leaving the window
// brings neither added nor changed, and rewriting a child with its own value brings nothing.
std::vector<Case> cases() {
    // An empty orderBy means the query is by key with no window.
    auto q = [](std::string orderBy, std::optional<std::string> start,
                std::optional<std::string> end) {
        return QuerySpec{kPath, std::move(orderBy), std::move(start), std::move(end)};
    };
    return {
        {"WholeNodeByKey", q("", {}, {}), {"a", "b", "c", "e", "f", "g", "h"}, nullptr, {}, {}},
        {"OrderByDeepChildMissingAndNumericFirst",
         q("fields/d", {}, {}),
         {"e", "g", "c", "h", "b", "f", "a"},
         nullptr,
         {},
         {}},
        {"StartAtLeavesOutMissingAndNumericValues",
         q("fields/d", "20240101", {}),
         {"b", "f", "a"},
         nullptr,
         {},
         {}},
        {"InclusiveStartAndEnd",
         q("fields/d", "20240101", "20240110"),
         {"b", "f", "a"},
         nullptr,
         {},
         {}},
        {"EmptyWindow", q("fields/d", "20240102", "20240109"), {}, nullptr, {}, {}},
        {"NestedChangeIsTheWholeChildChanged",
         q("fields/d", "20240101", {}),
         {"b", "f", "a"},
         [](Harness& h) { h.set(kPath + "/a/fields/city", "Milano"); },
         {},
         {"a"}},
        {"MovingIntoTheWindowIsAdded",
         q("fields/d", "20240101", {}),
         {"b", "f", "a"},
         [](Harness& h) { h.set(kPath + "/h/fields/d", "20240103"); },
         {"h"},
         {}},
        {"LeavingTheWindowIsSilent",
         q("fields/d", "20240101", {}),
         {"b", "f", "a"},
         [](Harness& h) { h.set(kPath + "/b/fields/d", "20200101"); },
         {},
         {}},
        {"IdenticalWriteBringsNothing",
         q("fields/d", "20240101", {}),
         {"b", "f", "a"},
         [](Harness& h) { h.set(kPath + "/a", events()["a"]); },
         {},
         {}},
        {"NewChildIsAdded",
         q("", {}, {}),
         {"a", "b", "c", "e", "f", "g", "h"},
         [](Harness& h) {
             // A child without fields still joins a query that is not ordered by a child.
             h.set(kPath + "/0", Json{{"n", 1}});
         },
         {"0"},
         {}},
        {"UpdateOfSeveralChildren",
         q("fields/d", "20240101", {}),
         {"b", "f", "a"},
         [](Harness& h) {
             // A multi-path update that changes a nested field of a, adds a field to f, and adds a
             // whole child n inside the window. f and a are expected in the window's order, not
             // the order of the update's keys, and n arrives as added.
             h.update(kPath, Json{{"a/fields/city", "Bari"}, {"f/x", 1}, {"n", kSentinel}});
         },
         {"n"},
         {"f", "a"}},
    };
}

enum class BackendKind { Local, Rest };

// Only the REST harness is given a cache directory.
std::unique_ptr<Harness> makeHarness(BackendKind kind, Json tree,
                                     const std::filesystem::path& cache) {
    if (kind == BackendKind::Local) return std::make_unique<LocalHarness>(std::move(tree));
    return std::make_unique<RestHarness>(std::move(tree), cache);
}

class BackendSemantics : public testing::TestWithParam<BackendKind> {
protected:
    TestPlatform platform;
    std::unique_ptr<Harness> make(Json tree) {
        return makeHarness(GetParam(), std::move(tree), platform.dir.path() / "cache");
    }
    // Writes a child inside every window and waits for it: whatever the listeners heard
    // before it came from the earlier writes.
    void barrier(Harness& h, Recorder& r, const std::string& key) {
        // Waits for serving(1) before writing the sentinel. An ASSERT failing here returns only
        // from this helper, not from the calling test.
        ASSERT_TRUE(platform.waitFor([&] { return h.serving(1); }));
        h.set(kPath + "/" + key, kSentinel);
        ASSERT_TRUE(platform.waitFor([&] { return r.heardAdded(key); })) << "no " << key;
        // The sentinel must be the last child heard, since anything after it would have overtaken
        // it. Popping it leaves only events from the earlier writes.
        ASSERT_EQ(r.added.back().first, key);
        r.added.pop_back();
    }
};

} // namespace

TEST_P(BackendSemantics, TableOfCases) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case keeps one case's writes out of the next.
        auto harness = make(Json{{"prod", {{"events", events()}}}});
        auto db = harness->database();
        Query query = db->reference(c.query.path);
        // Only the parts of the spec that are set are applied to the query.
        if (!c.query.orderByChild.empty()) query = query.orderByChild(c.query.orderByChild);
        if (c.query.startAt) query = query.startAt(*c.query.startAt);
        if (c.query.endAt) query = query.endAt(*c.query.endAt);
        Recorder r;
        r.attach(query);
        barrier(*harness, r, "zz1");
        EXPECT_EQ(r.addedKeys(), c.attachOrder);
        EXPECT_TRUE(r.changed.empty());
        // Cases without a write end after the attach checks.
        if (!c.write) continue;
        // Clearing added lets thenAdded compare only this write's events. changed needs no
        // clearing because it was just checked empty.
        r.added.clear();
        c.write(*harness);
        barrier(*harness, r, "zz2");
        EXPECT_EQ(r.addedKeys(), c.thenAdded);
        std::vector<std::string> changedKeys;
        // Only keys are compared here; the values are checked in the next test.
        for (const auto& [key, value] : r.changed)
            changedKeys.push_back(key);
        EXPECT_EQ(changedKeys, c.thenChanged);
        EXPECT_TRUE(r.cancelled.empty());
    }
}

TEST_P(BackendSemantics, ChangedChildCarriesTheWholeNewValue) {
    auto harness = make(Json{{"prod", {{"events", events()}}}});
    Recorder r;
    r.attach(harness->database()->reference(kPath));
    barrier(*harness, r, "zz1");
    harness->set(kPath + "/a/fields/city", "Milano");
    ASSERT_TRUE(platform.waitFor([&] { return !r.changed.empty(); }));
    EXPECT_EQ(r.changed[0].second,
              Json::parse(R"({"fields": {"d": "20240110", "city": "Milano"}})"));
}

TEST_P(BackendSemantics, AWriteNeverReachesASnapshotHandedOutBefore) {
    auto harness = make(Json{{"prod", {{"events", events()}}}});
    // Snapshots kept unread: their values are read only after the writes below.
    std::vector<DataSnapshot> added, changed;
    auto ref = harness->database()->reference(kPath);
    ref.observe(EventType::ChildAdded, [&](const DataSnapshot& s) { added.push_back(s); });
    ref.observe(EventType::ChildChanged, [&](const DataSnapshot& s) { changed.push_back(s); });
    // All seven children must be heard, and the harness serving, before any write.
    ASSERT_TRUE(platform.waitFor([&] { return added.size() == 7 && harness->serving(1); }));
    harness->set(kPath + "/a/fields/city", "Milano");
    // The null removes a's date and b gains x, so a is changed twice in total and b once: three
    // events.
    harness->update(kPath, Json{{"a/fields/d", nullptr}, {"b/x", 1}});
    ASSERT_TRUE(platform.waitFor([&] { return changed.size() == 3; }));
    // Snapshots handed out before the writes still hold the values they had then.
    EXPECT_EQ(added[0].key(), "a");
    EXPECT_EQ(added[0].value(), events()["a"]);
    EXPECT_EQ(added[1].value(), events()["b"]);
    EXPECT_EQ(changed[0].value(),
              Json::parse(R"({"fields": {"d": "20240110", "city": "Milano"}})"));
    EXPECT_EQ(changed[1].key(), "a");
    // With its date removed, only the city is left under a's fields.
    EXPECT_EQ(changed[1].value(), Json::parse(R"({"fields": {"city": "Milano"}})"));
    EXPECT_EQ(changed[2].value(), Json::parse(R"({"fields": {"d": "20240101"}, "x": 1})"));
}

TEST_P(BackendSemantics, ListenerAttachedLaterGetsTheCurrentChildren) {
    auto harness = make(Json{{"prod", {{"events", events()}}}});
    auto query = harness->database()->reference(kPath).orderByChild("fields/d").startAt("20240101");
    Recorder first;
    first.attach(query);
    barrier(*harness, first, "zz1");
    Recorder second;
    second.attach(query);
    ASSERT_TRUE(platform.waitFor([&] { return second.added.size() == 4; }));
    // zz1 dates 20240102, so it sorts between f and a.
    EXPECT_EQ(second.addedKeys(), (std::vector<std::string>{"b", "f", "zz1", "a"}));
    EXPECT_TRUE(second.changed.empty());
}

TEST_P(BackendSemantics, SingleReadIsAnObjectOfMatchesOrNull) {
    auto harness = make(Json{{"prod", {{"events", events()}}}});
    auto root = harness->database()->reference(kPath);
    std::vector<Json> values;
    int failures = 0;
    auto record = [&](const DataSnapshot& s) { values.push_back(s.value()); };
    auto fail = [&](const DatabaseError&) { ++failures; };
    // Equal start and end match exactly that value, here b and f.
    root.orderByChild("fields/d")
        .startAt("20240101")
        .endAt("20240101")
        .observeSingleValue(record, fail);
    ASSERT_TRUE(platform.waitFor([&] { return values.size() == 1; }));
    root.orderByChild("fields/d").startAt("20250101").observeSingleValue(record, fail);
    ASSERT_TRUE(platform.waitFor([&] { return values.size() == 2; }));
    // A path that doesn't exist reads as null, not as a failure.
    root.child("nothing/here").observeSingleValue(record, fail);
    ASSERT_TRUE(platform.waitFor([&] { return values.size() == 3; }));
    EXPECT_EQ(values[0], Json::parse(R"({"b": {"fields": {"d": "20240101"}},
                                          "f": {"fields": {"d": "20240101"}}})"));
    EXPECT_TRUE(values[1].is_null());
    EXPECT_TRUE(values[2].is_null());
    EXPECT_EQ(failures, 0);
}

TEST_P(BackendSemantics, CancelReachesTheCancelCallbacksAndStopsEvents) {
    auto harness = make(Json{{"prod", {{"events", events()}}}});
    Recorder r;
    r.attach(harness->database()->reference(kPath));
    barrier(*harness, r, "zz1");
    harness->cancel(kPath);
    // Two cancel reports are expected, and the first must be Cancelled with a permission-denied
    // description.
    ASSERT_TRUE(platform.waitFor([&] { return r.cancelled.size() == 2; }));
    EXPECT_EQ(r.cancelled[0].code, ErrorCode::Cancelled);
    EXPECT_NE(r.cancelled[0].description().find("Permission denied"), std::string::npos);
    auto heard = r.added.size();
    // A write to the cancelled location, which must go unheard.
    harness->set(kPath + "/late", kSentinel);
    // A fresh listener on another location still works, and the cancelled ones stay silent.
    Recorder other;
    // Written before the attach, so the child already exists when the new listener is added.
    harness->set("prod/other/x", 1);
    other.attach(harness->database()->reference("prod/other"));
    ASSERT_TRUE(platform.waitFor([&] { return other.added.size() == 1; }));
    // Once the later write has been heard, the cancelled listener must still have heard nothing
    // new.
    EXPECT_EQ(r.added.size(), heard);
    EXPECT_EQ(r.cancelled.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendSemantics,
                         testing::Values(BackendKind::Local, BackendKind::Rest),
                         [](const auto& info) {
                             // Names each instance after its backend in the test output.
                             return info.param == BackendKind::Local ? "Local" : "Rest";
                         });
