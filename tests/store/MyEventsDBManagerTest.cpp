/*
 * Tests MyEventsDBManager against a real store file and the fixture's Rome clock, which is set to
 * 15 May 2024. The tests cover upserting cloud posts by event id, whether a row still holds the
 * post last laid over it, and how the available reads and the by-year reads choose events by
 * status and date. They also check reads made beside a write run that is still open, two threads
 * that race on the same ids, and a writer process killed in the middle of its upserts. The post
 * helper builds a post as the cloud sends it, and ids sorts event ids, so each comparison ignores
 * the order a read returns.
 */
#include "store/MyEventsDBManager.h"

#include "StoreFixture.h"
#include "model/RecordConversion.h"
#include "store/StoreLock.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::Json;

namespace {

// A cloud post as the events node delivers it.
Json post(long long id, const std::string& status, const std::string& start,
          const std::string& end = "", const std::string& title = "Corso") {
    // Only id, status, start, end and title change between calls. Dates are yyyymmdd text, the two
    // categories are stored joined as "t1,t2", and "u1" becomes the leader id.
    return Json{{"ID", id},
                {"post_title", title},
                {"post_status", status},
                {"guid", "https://example.org/?p=" + std::to_string(id)},
                {"image", {{"medium", "m.jpg"}, {"medium_large", "ml.jpg"}, {"large", "l.jpg"}}},
                {"fields",
                 {{"data_inizio", start},
                  {"data_fine", end},
                  {"citta", "Roma"},
                  {"location", "Aula Magna"},
                  {"categoria", {"t1", "t2"}},
                  {"professione", {"Medico", "Infermiere"}},
                  {"specializzazioni", {"Cardiologia"}},
                  {"utente", "u1"},
                  {"img_evento", ""}}}};
}

std::vector<std::string> ids(const std::vector<MyEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.details.eventId);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class EventsStore : public StoreFixture {
protected:
    std::shared_ptr<MyEventsDBManager> events() { return db()->eventsDBManager(); }
    // Counts every DB_Events row, whatever its status or dates, unlike the available reads.
    std::size_t rowCount() { return core()->fetchAllEntitiesOfType("DB_Events")->size(); }
};

TEST_F(EventsStore, UpsertTwiceKeepsOneRowWithTheSecondPost) {
    events()->insertUpdateEvent("47", post(47, "publish", "20240601", "20240602", "Primo"));
    Json second = post(47, "future", "20240701", "20240703", "Secondo");
    second["fields"]["location"] = "Sala B";
    second["fields"]["professione"] = {"Farmacista"};
    // The returned MyEvent is what was written, so its three JSON forms must equal the row's three
    // JSON columns.
    MyEvent saved = events()->insertUpdateEvent("47", second);

    ASSERT_EQ(rowCount(), 1u);
    auto row = events()->getDBEventsById("47");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), "Secondo");
    EXPECT_EQ(row->location(), "Sala B");
    EXPECT_EQ(row->professions(), "Farmacista");
    EXPECT_EQ(row->specializations(), "Cardiologia");
    EXPECT_EQ(row->eventTypeId(), "t1,t2");
    EXPECT_EQ(row->eventLeaderId(), "u1");
    // data_inizio 20240701 is stored as midnight of that day in Rome time.
    EXPECT_EQ(row->start_date(), testing_support::romeTime("2024-07-01 00:00:00"));
    EXPECT_EQ(row->end_date(), testing_support::romeTime("2024-07-03 00:00:00"));
    EXPECT_EQ(row->json_details(), saved.details.getJson(DATA_FOR_DATABASE));
    EXPECT_EQ(row->json_fields(), saved.customFields.getJson(DATA_FOR_DATABASE));
    EXPECT_EQ(row->json_images(), saved.images.getJson(DATA_FOR_DATABASE));
    EXPECT_EQ(events()->getEventById("47"), saved);
    EXPECT_FALSE(events()->getEventById("48").has_value());
    EXPECT_TRUE(log_.contains("MyEventsDBManager:insertUpdateEvents"));
    EXPECT_TRUE(log_.contains("MyEventsDBManager:getEventsById"));
}

// A post without fields or image still updates the title, while the stored dates, professions and
// pictures stay as they were. There is still one row.
TEST_F(EventsStore, PostWithoutFieldsOrImageKeepsTheStoredParts) {
    Json first = post(5, "publish", "20240601", "20240603");
    events()->insertUpdateEvent("5", first);
    Json bare = {{"ID", 5}, {"post_title", "Nuovo titolo"}, {"post_status", "publish"}};
    MyEvent updated = events()->insertUpdateEvent("5", bare);

    EXPECT_EQ(updated.details.title, "Nuovo titolo");
    EXPECT_EQ(updated.customFields.start_date, "20240601");
    EXPECT_EQ(updated.images.medium_large, "ml.jpg");
    auto row = events()->getDBEventsById("5");
    EXPECT_EQ(row->title(), "Nuovo titolo");
    EXPECT_EQ(row->start_date(), testing_support::romeTime("2024-06-01 00:00:00"));
    EXPECT_EQ(row->end_date(), testing_support::romeTime("2024-06-03 00:00:00"));
    EXPECT_EQ(row->professions(), "Medico,Infermiere");
    EXPECT_EQ(events()->getEventById("5")->images.large, "l.jpg");
    EXPECT_EQ(rowCount(), 1u);
}

TEST_F(EventsStore, RowHoldsTheLastPostUntilSomethingElseWritesIt) {
    Json first = post(47, "publish", "20240601", "20240602", "Primo");
    Json second = post(47, "publish", "20240601", "20240602", "Secondo");
    // holdsPost is true only for the exact post last upserted under that id; a post that differs
    // only in title, or a different id, gives false.
    EXPECT_FALSE(events()->holdsPost("47", first));
    MyEvent event = events()->insertUpdateEvent("47", first);
    EXPECT_TRUE(events()->holdsPost("47", first));
    EXPECT_FALSE(events()->holdsPost("47", second));
    EXPECT_FALSE(events()->holdsPost("48", first));

    events()->insertUpdateEvent("47", second);
    EXPECT_TRUE(events()->holdsPost("47", second));
    EXPECT_FALSE(events()->holdsPost("47", first));

    // A write that is not a post laid over the row: the row no longer holds the post.
    event.details.title = "Locale";
    events()->save(event);
    EXPECT_FALSE(events()->holdsPost("47", second));
    EXPECT_EQ(events()->getDBEventsById("47")->title(), "Locale");
}

TEST_F(EventsStore, AStoreRebuiltAfterDamageHoldsNoneOfTheOldPosts) {
    const Json first = post(47, "publish", "20240601", "20240602", "Primo");
    const Json other = post(48, "publish", "20240601", "20240602", "Altro");
    events()->insertUpdateEvent("47", first);
    events()->insertUpdateEvent("48", other);
    ASSERT_TRUE(events()->holdsPost("47", first));
    // Saved so the test can show that the rebuild after damage starts a store of a new generation.
    const auto generation = core()->storeGeneration();

    damageStoreFile();
    EXPECT_FALSE(events()->getDBEventsById("47"));
    ASSERT_TRUE(log_.contains("damaged store"));
    EXPECT_NE(core()->storeGeneration(), generation);

    // The empty store holds neither post: the cloud's reports of them are stored again.
    EXPECT_FALSE(events()->holdsPost("47", first));
    EXPECT_FALSE(events()->holdsPost("48", other));
    events()->insertUpdateEvent("47", first);
    EXPECT_TRUE(events()->holdsPost("47", first));
    // Only 47 has been stored again, so the rebuilt store has a single row.
    EXPECT_EQ(rowCount(), 1u);
    EXPECT_EQ(events()->getDBEventsById("47")->title(), "Primo");
}

TEST_F(EventsStore, EventWithoutIdIsNotStored) {
    Json noId = post(9, "publish", "20240601");
    noId.erase("ID");
    // Without an ID no row is written, even though a key is passed; the event comes back with an
    // empty id and a log line.
    MyEvent e = events()->insertUpdateEvent("9", noId);
    EXPECT_EQ(e.details.eventId, "");
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_TRUE(log_.contains("MyEventsDBManager:save: event without id not stored"));
}

TEST_F(EventsStore, AvailableEventsStartOrEndFromTodayWithAListedStatus) {
    // Today is 15 May 2024.
    struct Case {
        long long id;
        const char* status;
        const char* start;
        const char* end;
        bool available;
    };
    // With today 15 May 2024, an event is available when its start or its end is today or later
    // and its status is exactly publish or future; an event with no end is judged by its start
    // alone.
    const Case cases[] = {
        {1, "publish", "20240514", "20240516", true},  // started yesterday, ends tomorrow
        {2, "publish", "20240510", "20240514", false}, // ended yesterday
        {3, "publish", "20240501", "20240515", true},  // ends today
        {4, "future", "20240515", "", true},           // starts today, no end
        {5, "publish", "20240514", "", false},         // started yesterday, no end
        {6, "future", "20240516", "20240516", true},   // starts tomorrow
        {7, "draft", "20240516", "", false},           // stored, but not listed
        {8, "", "20240516", "", false},                // empty status
        {9, "Publish", "20240516", "", false},         // status compared exactly
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        events()->insertUpdateEvent(std::to_string(c.id), post(c.id, c.status, c.start, c.end));
        if (c.available) expected.push_back(std::to_string(c.id));
    }
    // Every case is stored, the draft and the empty status included; only the reads filter them.
    EXPECT_EQ(rowCount(), std::size(cases));
    EXPECT_EQ(ids(events()->getAllEventsAvailable()), expected);
    // The row read checks dates only: cases 2 and 5 fail on the date, which leaves 7 of the 9
    // rows, and the status decides later which of those become events.
    EXPECT_EQ(events()->getAllDBEventsAvailable().size(), 7u) << "the store filters dates only";

    // Just before midnight the day before, the event that ended "yesterday" still counts.
    setNow("2024-05-14 23:59:59");
    // At 23:59:59 on the 14th, the 14th is still today, so 2 (ending on the 14th) and 5 (starting
    // on the 14th) qualify.
    auto earlier = ids(events()->getAllEventsAvailable());
    EXPECT_TRUE(std::count(earlier.begin(), earlier.end(), "2"));
    EXPECT_TRUE(std::count(earlier.begin(), earlier.end(), "5"));
}

TEST_F(EventsStore, YearHoldsEveryStartDayOfTheYearAndOnlyFinishedListedEvents) {
    struct Case {
        long long id;
        const char* status;
        const char* start;
        const char* end;
    };
    // The row read picks rows by start day inside the year, whatever their status or end. The
    // event read keeps only listed events that are already over.
    const Case cases[] = {
        {1, "publish", "20221231", ""},           // the year before
        {2, "publish", "20230101", ""},           // first day
        {3, "future", "20231231", "20240102"},    // last day, ends in the next year
        {4, "publish", "20240101", ""},           // the year after
        {5, "draft", "20230601", "20230602"},     // over, but not listed
        {6, "publish", "20230701", "2023-07-02"}, // end date that does not read
    };
    for (const auto& c : cases)
        events()->insertUpdateEvent(std::to_string(c.id), post(c.id, c.status, c.start, c.end));

    auto rowIds = [&](int year) {
        std::vector<std::string> out;
        for (const auto& r : events()->getAllDBEventsByYear(year))
            out.push_back(*r->eventId());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(rowIds(2022), std::vector<std::string>{"1"});
    // For 2023 the rows are 2 and 3 (the first and last day), the draft 5, and 6, whose end does
    // not read; 1 and 4 start outside the year.
    EXPECT_EQ(rowIds(2023), (std::vector<std::string>{"2", "3", "5", "6"}));
    EXPECT_EQ(rowIds(2024), std::vector<std::string>{"4"});
    // Of those rows only 2 and 3 come back as events: 5 is a draft, and 6 is left out as well.
    EXPECT_EQ(ids(events()->getAllEventsByYear(2023)), (std::vector<std::string>{"2", "3"}));

    // Event 3 ends on 2 January 2024: over only from that day's first moment on.
    setNow("2024-01-02 00:00:00");
    // At 00:00:00 exactly, 3 is still left out; the event counts as over only strictly after
    // midnight of its end day, so one more millisecond brings it in.
    EXPECT_EQ(ids(events()->getAllEventsByYear(2023)), std::vector<std::string>{"2"});
    clock().advance(std::chrono::milliseconds(1));
    EXPECT_EQ(ids(events()->getAllEventsByYear(2023)), (std::vector<std::string>{"2", "3"}));
}

// An event is over once now is past midnight of its end day, or of its start day when it has no
// end. At 23:59:59 on the 14th neither event is over; one second after midnight on the 15th both
// are.
TEST_F(EventsStore, EventEndingTodayIsOverFromMidnight) {
    events()->insertUpdateEvent("1", post(1, "publish", "20240510", "20240515"));
    events()->insertUpdateEvent("2", post(2, "publish", "20240515", ""));
    setNow("2024-05-14 23:59:59");
    EXPECT_TRUE(events()->getAllEventsByYear(2024).empty());
    setNow("2024-05-15 00:00:01");
    EXPECT_EQ(ids(events()->getAllEventsByYear(2024)), (std::vector<std::string>{"1", "2"}));
}

TEST_F(EventsStore, TwoThreadsUpsertingTheSameIdsLeaveOneRowEach) {
    auto manager = events();
    core()->fetchAllEntitiesOfType("DB_Events"); // open the store before the race
    constexpr int kIds = 20;
    auto run = [&](const std::string& title) {
        for (int i = 0; i < kIds; ++i)
            manager->insertUpdateEvent(std::to_string(i),
                                       post(i, "publish", "20240601", "", title));
    };
    // Both threads upsert ids 0 to 19 with their own titles at the same time. Whichever thread
    // wins, each id must end with exactly one row: 20 rows and 20 distinct ids.
    std::thread a(run, "a"), b(run, "b");
    a.join();
    b.join();
    auto rows = core()->fetchAllEntitiesOfType("DB_Events");
    ASSERT_EQ(rows->size(), static_cast<std::size_t>(kIds));
    std::set<std::string> seen;
    for (const auto& r : *rows)
        seen.insert(*std::dynamic_pointer_cast<DB_Events>(r)->eventId());
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kIds));
}

TEST_F(EventsStore, ListReadsGoBesideAWriterAndSeeWhatItHasCommitted) {
    auto manager = events();
    manager->insertUpdateEvent("1", post(1, "publish", "20240601"));
    manager->insertUpdateEvent("2", post(2, "publish", "20230601", "20230602"));

    // A writer holds the store through a run it has not committed yet.
    std::mutex mutex;
    std::condition_variable cv;
    bool written = false, finish = false;
    // The writer upserts 3 and 4 inside a SaveGroup and then waits for finish. The main thread
    // waits for written, so the reads start only while that run is open and not yet committed.
    std::thread writer([&] {
        MyCoreDataManager::SaveGroup run;
        manager->insertUpdateEvent("3", post(3, "publish", "20240602"));
        manager->insertUpdateEvent("4", post(4, "publish", "20230603", "20230604"));
        std::unique_lock lock(mutex);
        written = true;
        cv.notify_all();
        cv.wait(lock, [&] { return finish; });
    });
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return written; });
    }
    // Neither read waits for the run (a read that did would wait until the time-out); each
    // sees the store as last committed.
    auto reads = std::async(std::launch::async, [&] {
        return std::make_pair(ids(manager->getAllEventsAvailable()),
                              ids(manager->getAllEventsByYear(2023)));
    });
    // The 20-second bound makes a read that is blocked on the writer fail the test rather than
    // hang it. finish is set either way, so the writer can end and be joined.
    if (reads.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
        auto [available, year] = reads.get();
        EXPECT_EQ(available, (std::vector<std::string>{"1"}));
        EXPECT_EQ(year, (std::vector<std::string>{"2"}));
    } else {
        ADD_FAILURE() << "the list reads waited for the writer";
    }
    {
        std::lock_guard lock(mutex);
        finish = true;
        cv.notify_all();
    }
    writer.join();
    // Once the run ends, 3 (still to come) and 4 (2023, over) are committed and show up in their
    // reads.
    EXPECT_EQ(ids(manager->getAllEventsAvailable()), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(ids(manager->getAllEventsByYear(2023)), (std::vector<std::string>{"2", "4"}));

    // The holder of the lock sees the rows of its own open run.
    {
        MyCoreDataManager::SaveGroup run;
        manager->insertUpdateEvent("5", post(5, "publish", "20240603"));
        EXPECT_EQ(ids(manager->getAllEventsAvailable()), (std::vector<std::string>{"1", "3", "5"}));
    }

    // Changes that a failed save left in the context are seen too, as by every fetch.
    auto c = core();
    auto row = std::dynamic_pointer_cast<DB_Events>(
        c->fetchEntitiesOfType("DB_Events", store::Predicate::equal("eventId", "1"))->front());
    auto pending = std::dynamic_pointer_cast<DB_Events>(c->createEntity("DB_Events"));
    {
        store::StoreLock lock;
        auto copy = manager->eventsFromDB(*row);
        copy.details.eventId = "6";
        pending->setEventId("6");
        pending->setJson_details(copy.details.getJson(DATA_FOR_DATABASE));
        pending->setJson_fields(copy.customFields.getJson(DATA_FOR_DATABASE));
        pending->setStart_date(copy.customFields.getStartDate_asDate());
        row->setEventId("3"); // collides with 3's key: the save fails and keeps both changes
    }
    // The forced save fails on the clash and leaves the changes in the context, as
    // hasUnsavedChanges shows; the available read then gives 1, 3, 5 and 6.
    c->saveForced();
    ASSERT_TRUE(c->hasUnsavedChanges());
    EXPECT_EQ(ids(manager->getAllEventsAvailable()), (std::vector<std::string>{"1", "3", "5", "6"}))
        << "6 is only in the context";
}

TEST_F(EventsStore, APreparedPostStoresWhatThePostItselfStores) {
    struct Step {
        std::string key;
        Json post;
    };
    Json withPicture = post(7, "publish", "20240601", "20240605");
    withPicture["fields"]["img_evento"] = "evento.jpg";
    Json namingAnother = post(8, "future", "20240701");
    Json update = post(7, "future", "20240602", "", "Nuovo titolo");
    update.erase("image");
    // preparePost works from the key and the post alone. The last case checks that a prepared
    // update without an image, laid over a stored row, still keeps the stored parts just as the
    // plain upsert does.
    const std::vector<std::vector<Step>> cases = {
        {{"7", post(7, "publish", "20240601", "20240605")}},
        {{"7", withPicture}},
        {{"5", namingAnother}},                                 // the post names event 8
        {{"7", post(7, "publish", "20240601")}, {"7", update}}, // laid over the stored row
    };
    // Every row as its columns, and the events insertUpdateEvent answered.
    auto run = [&](const std::vector<Step>& steps, bool prepared) {
        std::vector<std::string> out;
        for (const auto& step : steps) {
            // Each case runs twice on an empty store, once plain and once with this prepared
            // result passed in, and the returned events and every row column must match.
            auto ahead = MyEventsDBManager::preparePost(step.key, step.post, true);
            MyEvent event =
                events()->insertUpdateEvent(step.key, step.post, prepared ? &ahead : nullptr);
            out.push_back(event.getJson(DATA_FOR_DATABASE));
            // holdsPost must be true unless the post names another id than the key, as in the case
            // where key 5 stores event 8.
            EXPECT_TRUE(events()->holdsPost(event.details.eventId, step.post) ||
                        event.details.eventId != step.key);
        }
        auto rows = core()->fetchAllEntitiesOfType("DB_Events");
        for (const auto& r : rows.value_or(store::Rows{})) {
            auto row = std::dynamic_pointer_cast<DB_Events>(r);
            for (const auto& v : {row->eventId(), row->title(), row->location(), row->professions(),
                                  row->specializations(), row->eventLeaderId(), row->eventTypeId(),
                                  row->json_details(), row->json_fields(), row->json_images()})
                out.push_back(v.value_or("<nil>"));
            // Dates are written as ticks since the epoch, or -1 when there is none, so missing
            // dates and present ones compare in the same list.
            out.push_back(std::to_string(
                row->start_date() ? row->start_date()->time_since_epoch().count() : -1));
            out.push_back(
                std::to_string(row->end_date() ? row->end_date()->time_since_epoch().count() : -1));
        }
        return out;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto plain = run(cases[i], false);
        // A fresh store for the same steps, prepared ahead.
        MyApp::resetForTests();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(storeFile().string() + suffix);
        EXPECT_EQ(run(cases[i], true), plain) << "case " << i;
        MyApp::resetForTests();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(storeFile().string() + suffix);
    }
}

// The writer of the kill test, run in a process of its own: the test binary started again with
// this filter and the writer's folder and pipe in its environment.
TEST(EventsStoreWriter, UpsertsUntilKilled) {
    const char* root = std::getenv("ECM_STORE_WRITER_ROOT");
    const char* fd = std::getenv("ECM_STORE_WRITER_FD");
    // Without both variables it skips, so an ordinary test run passes over it.
    if (!root || !fd) GTEST_SKIP() << "runs only as the writer of the kill test";
    platform::ScopedPlatform scoped(platform::Platform::makeForTests(
        root, testing_support::romeTime("2024-05-15 10:00:00"), "Europe/Rome"));
    MyApp::resetForTests();
    platform::setLogEnabled(false);
    MyApp::dbManager()->initialize();
    auto manager = MyApp::dbManager()->eventsDBManager();
    const int out = std::atoi(fd);
    // Ids cycle through 0 to 24, so once past the 25th upsert every upsert rewrites an existing
    // row. One byte goes to the pipe after each upsert, so the parent counts completed ones.
    for (long long i = 0;; ++i) {
        long long id = i % 25;
        manager->insertUpdateEvent(std::to_string(id),
                                   post(id, "publish", "20240601", "", "run " + std::to_string(i)));
        char tick = 1;
        // If the parent has closed the read end, the write fails and the writer ends at once with
        // status 2.
        if (write(out, &tick, 1) != 1) _exit(2);
    }
}

// Kills the writer after at least 80 upserts, then checks the reopened store: it sets up without
// error, holds 25 rows with 25 distinct ids, takes writes again, and passes SQLite's integrity
// check.
TEST_F(EventsStore, KillDuringUpsertsLeavesAStoreThatOpensWithoutDuplicates) {
    // The writer is a fresh process (fork + exec): a forked copy of this multi-threaded process
    // could inherit a lock held by one of its threads and never run.
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    std::vector<std::string> env;
    // The child gets this process's environment plus the two variables. The pipe's write end stays
    // open across execve, because pipe sets no close-on-exec flag.
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("ECM_STORE_WRITER_ROOT=" + dir_.path().string());
    env.push_back("ECM_STORE_WRITER_FD=" + std::to_string(progress[1]));
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // /proc/self/exe names this binary, so the child runs these same tests filtered down to the
    // writer.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=EventsStoreWriter.UpsertsUntilKilled";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(progress[0]);
        execve(self.c_str(), argv, envp.data());
        // Reached only if execve fails.
        _exit(3);
    }
    // Closing the parent's copy of the write end lets read return 0 once the child is gone,
    // instead of blocking forever.
    close(progress[1]);
    // Let it commit a good number of upserts, then kill it wherever it is.
    int received = 0;
    char buffer[64];
    // A single read can return several bytes at once, each one a finished upsert, so the counts
    // are summed until they reach 80.
    while (received < 80) {
        ssize_t n = read(progress[0], buffer, sizeof buffer);
        if (n <= 0) break;
        received += static_cast<int>(n);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(progress[0]);
    ASSERT_GE(received, 80) << "the writer stopped early";
    // Checks that the child ended from the kill and did not exit on its own.
    ASSERT_TRUE(WIFSIGNALED(status));

    auto rows = core()->fetchAllEntitiesOfType("DB_Events");
    ASSERT_TRUE(rows.has_value());
    EXPECT_FALSE(log_.contains("Error setting up database"));
    std::set<std::string> seen;
    for (const auto& r : *rows)
        seen.insert(*std::dynamic_pointer_cast<DB_Events>(r)->eventId());
    // Each id from 0 to 24 is present exactly once: no upsert cut short by the kill left a second
    // row.
    EXPECT_EQ(rows->size(), 25u);
    EXPECT_EQ(seen.size(), 25u);
    // The store takes writes again.
    events()->insertUpdateEvent("3", post(3, "publish", "20240601", "", "after"));
    EXPECT_EQ(events()->getEventById("3")->details.title, "after");
    // Id 3 already existed, so the upsert changes the title and the count stays at 25.
    EXPECT_EQ(rowCount(), 25u);

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile().c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // integrity_check returns the single row "ok" when the file is sound.
    sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(raw);
}
