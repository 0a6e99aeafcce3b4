#include "../../fuzz/FuzzHarness.h"
#include "StoreFixture.h"
#include "store/MyEventsDBManager.h"
#include "store/StoreLock.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using platform::Json;

namespace {

using fuzz_harness::listedPart;

std::shared_ptr<DB_Events> rowOf(const std::optional<std::string>& details,
                                 const std::optional<std::string>& fields,
                                 const std::optional<std::string>& images) {
    auto row = std::make_shared<DB_Events>(DB_Events::entityDescription());
    row->setJson_details(details);
    row->setJson_fields(fields);
    row->setJson_images(images);
    return row;
}

} // namespace

class ListedEventsStore : public StoreFixture {
protected:
    std::shared_ptr<MyEventsDBManager> events() { return db()->eventsDBManager(); }
    void store(int id, const std::string& start, const std::string& status = "publish") {
        Json post{{"ID", id},
                  {"post_title", "Corso " + std::to_string(id)},
                  {"post_status", status},
                  {"fields", {{"data_inizio", start}, {"data_fine", start}, {"citta", "Roma"}}}};
        events()->insertUpdateEvent(std::to_string(id), post);
    }
    static std::vector<std::string> ids(const MyEventList& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e->details.eventId);
        return out;
    }
    static std::vector<std::string> ids(const std::vector<MyEvent>& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e.details.eventId);
        return out;
    }
};

// A list reads on the background queue while the synchronisation writes: the read goes beside
// an open run, sees what was committed, and does not wait for the run.
TEST_F(ListedEventsStore, AListReadGoesBesideAWriterAndSeesWhatItHasCommitted) {
    store(1, "20990101");
    std::mutex mutex;
    std::condition_variable cv;
    bool written = false, finish = false;
    std::thread writer([&] {
        MyCoreDataManager::SaveGroup run;
        store(2, "20990102");
        std::unique_lock lock(mutex);
        written = true;
        cv.notify_all();
        cv.wait(lock, [&] { return finish; });
    });
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return written; });
    }
    auto read =
        std::async(std::launch::async, [&] { return ids(events()->getListedEventsAvailable()); });
    if (read.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        EXPECT_EQ(read.get(), (std::vector<std::string>{"1"}));
    else
        ADD_FAILURE() << "the list read waited for the writer";
    {
        std::lock_guard lock(mutex);
        finish = true;
        cv.notify_all();
    }
    writer.join();
    EXPECT_EQ(ids(events()->getListedEventsAvailable()), (std::vector<std::string>{"1", "2"}));
}

// The list form lists the same events in the same order as the full read, beside a writer and
// through the lock; a bounded read answers only when the rows are that few.
TEST_F(ListedEventsStore, ListsTheEventsTheFullReadListsInItsOrderAndABoundedReadOnlyWhenFew) {
    store(3, "20990101");
    store(1, "20990301", "draft");
    store(2, "20990201", "future");
    store(4, "20000101"); // over
    store(5, "20990401");
    const auto expected = ids(events()->getAllEventsAvailable());
    ASSERT_EQ(expected, (std::vector<std::string>{"3", "2", "5"}));
    EXPECT_EQ(ids(events()->getListedEventsAvailable()), expected);
    ASSERT_TRUE(events()->getListedEventsAvailable(4).has_value()) << "four rows match";
    EXPECT_EQ(ids(*events()->getListedEventsAvailable(4)), expected);
    EXPECT_FALSE(events()->getListedEventsAvailable(3).has_value());
    {
        // Through the lock (the read beside the writer is not possible while it is held).
        store::StoreLock lock;
        EXPECT_EQ(ids(events()->getListedEventsAvailable()), expected);
        EXPECT_FALSE(events()->getListedEventsAvailable(3).has_value());
        EXPECT_EQ(ids(*events()->getListedEventsAvailable(4)), expected);
    }
    const auto listed = events()->getListedEventsAvailable();
    const auto full = events()->getAllEventsAvailable();
    for (std::size_t i = 0; i < full.size(); ++i)
        EXPECT_EQ(*listed[i], listedPart(full[i]));
}

// A long kind's list shows its first rows while the rest are read: a read by start date with a
// limit gives them, and they must be the rows the full read gives first once sorted by start
// date, same-day ones included, or the rows would change under the user when the rest come.
TEST_F(ListedEventsStore, AKindsFirstPageIsTheStartOfItsFullReadSortedByStartDate) {
    // Today is 15 May 2024. Stored in this order; same-day starts under way and to come, a
    // draft, one over, one of another kind.
    struct Course {
        int id;
        const char* kind;
        const char* start;
        const char* end;
        const char* status;
    };
    const Course courses[] = {
        {1, "k1", "20240601", "20240601", "publish"},
        {2, "k1", "20240510", "20240530", "publish"},
        {3, "k1", "20240510", "20240520", "publish"},
        {4, "k2", "20240505", "20240525", "publish"},
        {5, "k1", "20240601", "20240602", "publish"},
        {6, "k1", "20240508", "20240516", "draft"},
        {7, "k1", "20240101", "20240102", "publish"},
        {8, "k1", "20240512", "20240515", "publish"},
        {9, "k1", "20240515", "20240515", "publish"},
        {10, "k1", "20240510", "20240520", "future"},
        {11, "k1", "20240601", "", "publish"},
        {12, "k12", "20240401", "20240601", "publish"},
    };
    for (const auto& c : courses)
        events()->insertUpdateEvent(std::to_string(c.id),
                                    Json{{"ID", c.id},
                                         {"post_title", "Corso"},
                                         {"post_status", c.status},
                                         {"fields",
                                          {{"data_inizio", c.start},
                                           {"data_fine", c.end},
                                           {"categoria", Json::array({c.kind})}}}});
    auto sorted = events()->getListedEventsAvailableOfKind("k1");
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a->customFields.start_date < b->customFields.start_date;
    });
    const auto full = ids(sorted);
    ASSERT_EQ(full.size(), 9u) << "k12 holds k1 as text";
    // Every page size, through the rows under way, across the draft and into those to come.
    for (std::size_t count = 1; count <= 12; ++count) {
        auto page = events()->getListedEventsAvailableOfKindFirst("k1", count);
        ASSERT_TRUE(page.has_value()) << count;
        const auto shown = ids(*page);
        ASSERT_LE(shown.size(), full.size()) << count;
        EXPECT_EQ(shown, std::vector<std::string>(full.begin(), full.begin() + shown.size()))
            << "a page of " << count;
        EXPECT_GE(shown.size() + 1, std::min(count, full.size())) << "one draft among the rows";
    }
    EXPECT_EQ(ids(*events()->getListedEventsAvailableOfKindFirst("k1", 12)), full);
    {
        // Through the lock the rows are not read beside a writer: no page, the full read alone.
        store::StoreLock lock;
        EXPECT_FALSE(events()->getListedEventsAvailableOfKindFirst("k1", 3).has_value());
    }
    // A start date that does not read sorts by its text in the list: no page can tell the first.
    events()->insertUpdateEvent("13", Json{{"ID", 13},
                                           {"post_title", "Corso"},
                                           {"post_status", "publish"},
                                           {"fields",
                                            {{"data_inizio", "1 giugno"},
                                             {"data_fine", "20240601"},
                                             {"categoria", Json::array({"k1"})}}}});
    EXPECT_FALSE(events()->getListedEventsAvailableOfKindFirst("k1", 3).has_value());
}

// A kind's list reads at once on the main thread only when its kind is small: the kinds' index
// tells that without reading a row, and finds a kind's few rows among many others. The answer
// is the one the full read gives, beside a writer or through the lock alike.
TEST_F(ListedEventsStore, AKindsBoundedReadIsToldByTheKindsIndexAndGivesTheFullReadsRows) {
    auto course = [&](int id, const Json& kinds, const char* start) {
        events()->insertUpdateEvent(
            std::to_string(id),
            Json{{"ID", id},
                 {"post_title", "Corso"},
                 {"post_status", "publish"},
                 {"fields", {{"data_inizio", start}, {"data_fine", start}, {"categoria", kinds}}}});
    };
    for (int id = 1; id <= 40; ++id)
        course(id, Json::array({"big"}), "20240601");
    course(50, Json::array({"k1"}), "20240620");
    course(51, Json::array({"other", "k1"}), "20240610");
    course(52, Json::array({"k1"}), "20240101"); // over
    course(53, Json::array({"k12"}), "20240612");
    course(54, Json::array({"k2"}), "20240611");
    auto check = [&] {
        const auto full = ids(events()->getListedEventsAvailableOfKind("k1"));
        EXPECT_EQ(full, (std::vector<std::string>{"51", "53", "50"}));
        auto few = events()->getListedEventsAvailableOfKind("k1", 4);
        ASSERT_TRUE(few.has_value()) << "four courses of the kind stored, the past one included";
        EXPECT_EQ(ids(*few), full);
        auto none = events()->getListedEventsAvailableOfKind("k9", 4);
        ASSERT_TRUE(none.has_value()) << "a kind without courses is known at once";
        EXPECT_TRUE(none->empty());
        auto part = events()->getListedEventsAvailableOfKind("k", 3);
        EXPECT_FALSE(part.has_value()) << "the text is in every kind";
        EXPECT_EQ(ids(events()->getListedEventsAvailableOfKind("other,k1")),
                  std::vector<std::string>{"51"})
            << "an id with a comma is looked for in the whole text";
    };
    check();
    // The past course of the kind counts: the bound is told from the index alone.
    EXPECT_FALSE(events()->getListedEventsAvailableOfKind("k1", 3).has_value());
    EXPECT_FALSE(events()->getListedEventsAvailableOfKind("big", 39).has_value());
    {
        store::StoreLock lock;
        check();
    }
    // A course that changes kind leaves the old one's reads.
    course(53, Json::array({"k2"}), "20240612");
    EXPECT_EQ(ids(*events()->getListedEventsAvailableOfKind("k1", 4)),
              (std::vector<std::string>{"51", "50"}));
    EXPECT_EQ(ids(*events()->getListedEventsAvailableOfKind("k2", 4)),
              (std::vector<std::string>{"54", "53"}));
}

// The list form is read without parsing the texts whole; whatever a stored text holds, it must
// give what the full reading gives.
TEST_F(ListedEventsStore, TheListFormHoldsWhatTheFullReadingGivesForEveryKindOfStoredText) {
    const std::string fields =
        R"({"citta":"Roma","location":"Aula Magna","categoria":"t1,t2","crediti_ecm":"12",)"
        R"("data_fine":"20240621","data_inizio":"20240620","professione":"Medico,Infermiere",)"
        R"("specializzazioni":"Cardiologia","provincia":"RM","utente":"u1","img_evento":""})";
    struct Case {
        const char* what;
        std::optional<std::string> details, fields, images;
    };
    const Case cases[] = {
        {"as the store writes them",
         R"({"ID":"12","guid":"g","post_title":"Corso","post_content":"Testo \"lungo\"\n",)"
         R"("post_date":"2024-01-10 09:00:00","post_modified":"m","post_status":"publish"})",
         fields, R"({"large":"l.jpg","medium":"m.jpg","medium_large":"ml.jpg"})"},
        {"escapes in listed texts",
         R"({"ID":"12","post_title":"Il \"corso\" \u00e8 qui \\ \/","post_status":"future"})",
         R"({"citta":"L\u0027Aquila","data_inizio":"20240620"})", R"({"medium_large":"a\/b.jpg"})"},
        {"numbers, nulls, lists and objects",
         R"({"ID":12,"post_title":null,"post_status":"publish","x":{"y":[1,2]}})",
         R"({"citta":"Roma","crediti_ecm":12.0,"categoria":["t1"],"data_inizio":"20240620"})",
         R"({"medium_large":7})"},
        {"blanks between tokens",
         " {\n \"ID\" : \"12\" ,\t\"post_title\":\"Corso\" , \"post_status\" : \"publish\" } ",
         "{ \"citta\" : \"Roma\" }", "{}"},
        {"a key given twice", R"({"ID":"1","ID":"2","post_status":"publish"})",
         R"({"citta":"A","citta":"B"})", R"({"medium_large":"a","medium_large":"b"})"},
        {"an escaped key", R"({"\u0049D":"12","post_\u0074itle":"Corso"})", R"({"citt\u0061":"X"})",
         R"({"medium\u005flarge":"x"})"},
        {"damaged texts", R"({"ID":"12","post_title":"Corso")", R"({"citta":"Roma"} trailing)",
         R"(["medium_large"])"},
        {"texts that are no objects", "\"text\"", "12", "null"},
        {"escapes a JSON reader refuses, in fields the list does not read",
         R"({"ID":"12","note":"a\lb"})", R"({"citta":"Roma","x":"\udc00"})",
         R"({"medium_large":"a.jpg","x":"\ud800\u0041"})"},
        {"a raw control character in a text", "{\"ID\":\"12\",\"post_title\":\"Cor\nso\"}",
         "{\"citta\":\"Ro\tma\"}", "{\"medium_large\":\"a\x01b\"}"},
        {"empty objects and empty texts", "{}", "", " "},
        {"missing texts", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto row = rowOf(c.details, c.fields, c.images);
        const MyEvent full = MyEventsDBManager::eventFromRow(*row);
        EXPECT_EQ(MyEventsDBManager::listedEventFromRow(*row), listedPart(full));
    }
}

// The list reads its texts straight from the rows SQLite hands over. Whatever another program
// left in a JSON column (a number, bytes, a zero byte inside a text, nothing), it lists what the
// full reading gives, and the rows around it are listed whole.
TEST_F(ListedEventsStore, TheListReadsWhatTheFullReadingGivesFromAnyValueTheFileHolds) {
    for (int id = 1; id <= 7; ++id)
        store(id, "20990101");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &raw), SQLITE_OK);
        const char* sql =
            "UPDATE DB_Events SET json_images = 7 WHERE eventId = '2';"
            "UPDATE DB_Events SET json_fields = 1.5 WHERE eventId = '3';"
            "UPDATE DB_Events SET json_fields = X'7B226369747461223A22526F6D61227D'"
            " WHERE eventId = '4';"
            "UPDATE DB_Events SET json_fields = '{\"citta\":\"Ro' || char(0) || 'ma\"}'"
            " WHERE eventId = '5';"
            "UPDATE DB_Events SET json_images = NULL, json_fields = NULL WHERE eventId = '6';";
        ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    const auto listed = events()->getListedEventsAvailable();
    const auto full = events()->getAllEventsAvailable();
    ASSERT_EQ(ids(listed), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    ASSERT_EQ(ids(full), ids(listed));
    for (std::size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE(full[i].details.eventId);
        EXPECT_EQ(*listed[i], listedPart(full[i]));
    }
    EXPECT_EQ(listed[3]->customFields.city, "Roma") << "bytes are read as the text they hold";
    EXPECT_EQ(listed[6]->customFields.city, "Roma");
}
