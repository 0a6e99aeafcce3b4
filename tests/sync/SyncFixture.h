/*
 * Builds the test harness for the synchronisation code. Helpers assemble a JSON tree of events,
 * event types, leaders, news and constants under a "prod" root, and SyncFixture serves that tree
 * through a LocalBackend installed as the process-wide Database. Each test gets a platform made
 * for tests on a temporary directory, with a fake clock at 15 May 2024 10:00 in Rome, and MyApp is
 * reset before and after the test. NotificationLog subscribes to named notifications and records
 * each post, noting whether it ran on the thread that built the log. Tests call configure() to
 * start the app and settle() to drain main-loop and background work before they assert.
 */
#pragma once

#include "platform/Json.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "services/MyApp.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sync_test {

using platform::Json;

// Ids of the three kinds as the cloud names them.
inline constexpr const char* kFAD = "4a33b233b0f34ca67343ae014441ec4b";
inline constexpr const char* kFSC = "438c96a1f18d16e2ddaad3686d53ae41";
inline constexpr const char* kRES = "59a2104ef3237945cd8378a51f853ca8";

// A cloud post with its course fields and picture sizes.
inline Json post(int id, const std::string& kind, const std::string& start, const std::string& end,
                 const std::string& status = "publish",
                 const std::string& modified = "2024-05-01 10:00:00") {
    // Every size's address is derived from the id, so id 101 yields addresses ending in 101-m.jpg,
    // 101-ml.jpg and 101-l.jpg, and the picture tests can predict the media entries.
    const std::string pic = "http://pictures.invalid/" + std::to_string(id);
    return Json{
        {"ID", id},
        {"post_title", "Corso " + std::to_string(id)},
        {"post_status", status},
        {"post_modified", modified},
        {"image",
         {{"medium", pic + "-m.jpg"},
          {"medium_large", pic + "-ml.jpg"},
          {"large", pic + "-l.jpg"}}},
        {"fields",
         {{"categoria", Json::array({kind})},
          {"data_inizio", start},
          {"data_fine", end},
          {"citta", "Milano"},
          {"professione", Json::array({"Medico chirurgo", "Infermiere"})},
          {"specializzazioni", Json::array({"Cardiologia"})},
          {"utente", "37"}}},
    };
}

// Wraps fields under the "details" key, which is the shape shared by type, leader, constant and
// news records.
inline Json details(Json fields) {
    return Json{{"details", std::move(fields)}};
}

// Every constant carries its own id, its value and the same fixed update stamp.
inline Json constant(const std::string& id, const std::string& value) {
    return details(
        {{"constantId", id}, {"value", value}, {"timestamp_update", "2024-05-01 08:00:00"}});
}

// Today is 15 May 2024 in Rome. Events: 101 runs now (end window only), 102 and 107 lie in both
// windows (107 starts today), 104 starts later and has no end (start window only), 106 is a
// draft in both windows; 103 and 105 are over (2023), 108 is a scalar and not a record.
inline Json fixtureTree() {
    // Keys are the post ids as strings. Entry 108 holds a plain string, so the sync must skip it
    // instead of reading fields from it.
    Json events = {
        {"101", post(101, kFAD, "20240501", "20240630")},
        {"102", post(102, kRES, "20240601", "20240602")},
        {"103", post(103, kFSC, "20230310", "20230312")},
        {"104", post(104, kRES, "20240520", "")},
        {"105", post(105, kRES, "20231120", "20231121")},
        {"106", post(106, kFSC, "20240610", "20240612", "draft")},
        {"107", post(107, kRES, "20240515", "20240515")},
        {"108", "not a record"},
    };
    // Keyed by the same ids that the posts carry in "categoria", so every stored event finds its
    // type.
    Json types = {
        {kFAD, details({{"id", kFAD}, {"name", "FAD"}})},
        {kFSC, details({{"id", kFSC}, {"name", "FSC"}})},
        {kRES, details({{"id", kRES}, {"name", "RES"}})},
    };
    // Leader 37 matches the "utente" field of every post. No post names 52, yet the first sync
    // stores it too.
    Json leaders = {
        {"37", details({{"userId", "37"},
                        {"name", "Chiara"},
                        {"surname", "Bellini"},
                        {"email", "c.bellini@example.org"}})},
        {"52", details({{"userId", "52"}, {"name", "Marco"}, {"surname", "Ferraris"}})},
    };
    // n1 carries two medias and one link, and the media tests expect its medias to become entries
    // numbered by "sequence". n2 is the newest stamped news.
    Json news = {
        {"n1",
         {{"details",
           {{"newsId", "n1"},
            {"title", "Piano formativo"},
            {"timestamp_update", "2024-05-03 08:45:00"}}},
          {"medias",
           {{"m1",
             {{"mediaId", "m1"},
              {"sequence", 1},
              {"file_type", "IMAGE"},
              {"file_url", "http://pictures.invalid/n1.jpg"},
              {"thumbnail_url", "http://pictures.invalid/n1-t.png"},
              {"file_size", "31 KB"}}},
            {"m2",
             {{"mediaId", "m2"},
              {"sequence", 2},
              {"file_type", "PDF"},
              {"file_url", "http://pictures.invalid/n1.pdf"}}}}},
          {"links",
           {{"l1",
             {{"linkId", "l1"}, {"name", "Agenas"}, {"url", "https://www.agenas.gov.it"}}}}}}},
        {"n2",
         {{"details",
           {{"newsId", "n2"},
            {"title", "Attestati"},
            {"timestamp_update", "2024-05-10 09:00:00"}}}}},
        // No stamp: the news query never reports it.
        {"n3", {{"details", {{"newsId", "n3"}, {"title", "Senza data"}}}}},
    };
    // "BROKEN" is a number where a record object belongs. The first-sync test expects it to be
    // skipped with a log line and left out of the store.
    Json constants = {
        {"FAD_WEBSITE", constant("FAD_WEBSITE", "https://fad.example.org")},
        {"EVENT_RES_LAST_MINUTE", constant("EVENT_RES_LAST_MINUTE", "104,102")},
        {"ALL_PROFESSIONS", constant("ALL_PROFESSIONS", "Medico chirurgo,Infermiere")},
        {"BROKEN", 42},
    };
    // Events sit four levels deep at prod/wp/posts/post, which is the path the tests write to when
    // they change a course.
    return Json{{"prod",
                 {{"wp", {{"posts", {{"post", events}}}}},
                  {"EventType", types},
                  {"EventLeader", leaders},
                  {"News", news},
                  {"Constants", constants}}}};
}

// One posted notification.
struct Posted {
    std::string name;
    Json userInfo;
    // True when the callback ran on the thread that constructed the log. The tests expect false,
    // because managers post from background work.
    bool onMainThread = false;
};

// Records the notifications of the given names.
class NotificationLog {
public:
    // The constructing thread is taken as the main thread. Observers can fire on any thread, so
    // every append and read of posted_ happens under mutex_.
    explicit NotificationLog(const std::vector<std::string>& names)
        : main_(std::this_thread::get_id()) {
        auto& center = *platform::current().notifications;
        for (const auto& name : names) {
            // The callback captures this, so the log must outlive its observers. The destructor
            // removes them before the members go away.
            tokens_.push_back(center.addObserver(name, [this, name](const Json& userInfo) {
                std::lock_guard lock(mutex_);
                posted_.push_back({name, userInfo, std::this_thread::get_id() == main_});
            }));
        }
    }
    ~NotificationLog() {
        for (auto token : tokens_)
            platform::current().notifications->removeObserver(token);
    }
    // Returns a copy taken under the lock, so callers can iterate while background threads keep
    // posting.
    std::vector<Posted> posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    int count(const std::string& name) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(posted_.begin(), posted_.end(),
                                              [&](const Posted& p) { return p.name == name; }));
    }
    // Lets a test count only the notifications that follow a given change.
    void clear() {
        std::lock_guard lock(mutex_);
        posted_.clear();
    }

private:
    std::thread::id main_;
    mutable std::mutex mutex_;
    std::vector<Posted> posted_;
    std::vector<platform::NotificationCenter::Token> tokens_;
};

// A fresh core on a fake clock at 15 May 2024 10:00 in Rome, a manual main loop, and the
// fixture tree served by a LocalBackend as the process's database.
class SyncFixture : public ::testing::Test {
protected:
    // dir_ is declared before platform_, so the temporary directory exists when the platform is
    // built on it. The backend is made after MyApp is reset, and the previous Database instance is
    // kept so the destructor can restore it.
    SyncFixture()
        : platform_(platform::Platform::makeForTests(
              dir_.path(), testing_support::romeTime("2024-05-15 10:00:00"), "Europe/Rome")) {
        MyApp::resetForTests();
        backend_ = std::make_shared<platform::rtdb::LocalBackend>(fixtureTree());
        previous_ = platform::rtdb::Database::setInstance(
            std::make_shared<platform::rtdb::Database>(backend_));
    }
    // Settles first, so no queued work touches the store or the database while MyApp is reset and
    // the old instance comes back.
    ~SyncFixture() override {
        settle();
        MyApp::resetForTests();
        platform::rtdb::Database::setInstance(previous_);
    }

    platform::ManualMainLoop& loop() { return *platform::current().manualLoop(); }

    // Runs main-loop tasks and background work until neither has anything left.
    void settle() {
        // The loop needs the background queue as a ThreadPoolQueue so it can wait until the queue
        // is idle.
        auto pool =
            std::dynamic_pointer_cast<platform::ThreadPoolQueue>(platform::current().background);
        // Returns only when two passes in a row, each waiting for the pool and then running the
        // main loop, find no main-loop task. Main-loop tasks can queue background work that posts
        // back again. After 1000 rounds it reports a failure instead of hanging.
        for (int round = 0; round < 1000; ++round) {
            pool->waitIdle();
            if (loop().runPending() == 0) {
                pool->waitIdle();
                if (loop().runPending() == 0) return;
            }
        }
        ADD_FAILURE() << "work did not settle";
    }

    // Starts the app and waits until the first synchronisation's work has drained.
    void configure() {
        MyApp::configure();
        settle();
    }

    testing_support::TempDir dir_;
    platform::ScopedPlatform platform_;
    // Collects log lines for tests that check a message with contains().
    testing_support::LogCapture log_;
    // Tests change the served tree through set, update, remove and cancel to stand in for changes
    // in the cloud.
    std::shared_ptr<platform::rtdb::LocalBackend> backend_;
    std::shared_ptr<platform::rtdb::Database> previous_;
};

} // namespace sync_test
