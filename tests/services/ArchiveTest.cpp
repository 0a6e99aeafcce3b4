/*
 * Tests the per-year archive read through getAllEventsByYear. The first request for a year reads
 * the cloud, stores what it finds, marks the year as downloaded in the settings and posts
 * EVENT_EVENTS_ADDED once. Later requests for that year answer from the store on the caller's
 * thread without touching the cloud. A year with no events, or a failed read, leaves the year
 * unread so it is asked for again. `ask` collects whatever the completion receives into a
 * YearAnswer and drains pending work with settle() before returning a copy.
 */
#include "../sync/SyncFixture.h"
#include "services/MyDataManager.h"
#include "services/MyEventConstantsManager.h"
#include "services/MyEventsManager.h"
#include "store/MyDBManager.h"
#include "store/MyEventsDBManager.h"
#include "store/MyMediaDBManager.h"
#include "sync/MyUpdateManager.h"

#include <gtest/gtest.h>
#include <set>

namespace sync_test {
namespace {

// Records one completion call. `called` tells a call that brought nothing apart from no call at
// all, and `onMainThread` compares the completion's thread with the one that made the request.
struct YearAnswer {
    bool called = false;
    std::optional<std::vector<MyEvent>> events;
    std::optional<platform::GenericError> error;
    bool onMainThread = false;
    // A set, so the checks ignore the order of the answer. It is empty both when no events came
    // and when the list was empty.
    std::set<std::string> ids() const {
        std::set<std::string> out;
        if (events) {
            for (const auto& e : *events)
                out.insert(e.details.eventId);
        }
        return out;
    }
};

class ArchiveTest : public SyncFixture {
protected:
    // The answer lives in a shared_ptr owned by the completion, so it stays valid whichever thread
    // runs the completion. `main` is captured before the call so the thread check can be made
    // inside it.
    YearAnswer ask(int year) {
        auto answer = std::make_shared<YearAnswer>();
        auto main = std::this_thread::get_id();
        MyApp::dataManager()->eventsManager()->getAllEventsByYear(
            year, [answer, main](auto events, auto error) {
                answer->called = true;
                answer->events = std::move(events);
                answer->error = error;
                answer->onMainThread = std::this_thread::get_id() == main;
            });
        settle();
        return *answer;
    }
};

TEST_F(ArchiveTest, FirstRequestReadsTheYearOnceThenTheStoreAnswers) {
    configure();
    NotificationLog notes({"EVENT_EVENTS_ADDED"});
    // Captured before the read so the test can show that a year read leaves the events stamp where
    // it was.
    const auto stampBefore = MyUpdateManager::instance().getLastUpdate_Events();

    YearAnswer first = ask(2023);
    ASSERT_TRUE(first.called);
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(first.onMainThread)
        << "after a cloud read the answer comes on the background queue";
    EXPECT_EQ(first.ids(), (std::set<std::string>{"103", "105"}));
    EXPECT_EQ(notes.count("EVENT_EVENTS_ADDED"), 1) << "once for the whole read";
    EXPECT_TRUE(MyEventConstantsManager::isDownloadedByYear(2023));
    EXPECT_EQ(platform::current().settings->string("KEY_DOWNLOADED_EVENTS_YEAR_2023"), "YES");
    EXPECT_EQ(MyUpdateManager::instance().getLastUpdate_Events(), stampBefore)
        << "the year read moves no stamp";
    // Their pictures are recorded.
    EXPECT_TRUE(MyApp::dbManager()->mediaDBManager()->getMediaById("event_103_image_large"));

    // The second request does not touch the cloud: a failing cloud changes nothing.
    backend_->setReadFailure(
        platform::rtdb::DatabaseError{platform::rtdb::ErrorCode::NetworkError, "offline"});
    // Cleared so the count below covers only the second request.
    notes.clear();
    YearAnswer second = ask(2023);
    EXPECT_TRUE(second.called);
    EXPECT_FALSE(second.error);
    EXPECT_TRUE(second.onMainThread) << "a year already read answers on the caller's thread";
    EXPECT_EQ(second.ids(), (std::set<std::string>{"103", "105"}));
    EXPECT_EQ(notes.count("EVENT_EVENTS_ADDED"), 0);
}

// The answer is a query of the store by year, not the read's result. Draft 110 is written by the
// read but left out, and 111, put straight into the store and absent from the cloud, is included.
TEST_F(ArchiveTest, AnswerComesFromTheStoreNotFromTheRead) {
    configure();
    // A draft of 2023 is stored by the read but not answered; an event of 2023 that is in the
    // store but not in the cloud is answered.
    backend_->set("prod/wp/posts/post/110", post(110, kRES, "20230601", "20230601", "draft"));
    MyApp::dbManager()->eventsDBManager()->insertUpdateEvent(
        "111", post(111, kRES, "20230701", "", "future"));
    YearAnswer answer = ask(2023);
    EXPECT_EQ(answer.ids(), (std::set<std::string>{"103", "105", "111"}));
    EXPECT_TRUE(MyApp::dataManager()->eventsManager()->getEvent("110"));
}

// An empty result and a failed read both leave isDownloadedByYear false. The failure is reported
// on the main thread, while a successful cloud read reports on the background queue.
TEST_F(ArchiveTest, AnEmptyYearIsAnEmptyAnswerAFailedReadAnErrorBothLeaveTheYearUnread) {
    configure();
    NotificationLog notes({"EVENT_EVENTS_ADDED"});
    // No events in 2021: an answer with no events, not a failure; asked again next time.
    YearAnswer empty = ask(2021);
    ASSERT_TRUE(empty.called);
    EXPECT_FALSE(empty.error);
    ASSERT_TRUE(empty.events);
    EXPECT_TRUE(empty.events->empty());
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2021));
    EXPECT_EQ(notes.count("EVENT_EVENTS_ADDED"), 0);

    // A failed read: the completion arrives on the main thread.
    backend_->setReadFailure(
        platform::rtdb::DatabaseError{platform::rtdb::ErrorCode::NetworkError, "offline"});
    YearAnswer failed = ask(2023);
    ASSERT_TRUE(failed.error);
    // The NetworkError code given to the backend is not carried over: the error reaches the
    // completion with code 0.
    EXPECT_EQ(failed.error->code, 0);
    EXPECT_TRUE(failed.onMainThread);
    EXPECT_FALSE(MyEventConstantsManager::isDownloadedByYear(2023));
    EXPECT_TRUE(log_.contains("MyEventsNetworkManager:getAllEvents with error: "));

    // The next request reads again.
    backend_->setReadFailure(std::nullopt);
    YearAnswer retried = ask(2023);
    EXPECT_FALSE(retried.error);
    EXPECT_TRUE(MyEventConstantsManager::isDownloadedByYear(2023));
}

// A null completion is accepted. The read still happens and marks the year, and a second null
// request for a year already read must simply return.
TEST_F(ArchiveTest, NullCompletionStillReadsAndMarksTheYear) {
    configure();
    MyApp::dataManager()->eventsManager()->getAllEventsByYear(2023, nullptr);
    settle();
    EXPECT_TRUE(MyEventConstantsManager::isDownloadedByYear(2023));
    MyApp::dataManager()->eventsManager()->getAllEventsByYear(2023, nullptr);
}

// After the first ask the year is read, so both the outer and the nested request answer at once on
// the caller's thread. `inner` is therefore true with no settle() in between, and the nested
// request is neither dropped nor blocked.
TEST_F(ArchiveTest, CompletionMayAskAgain) {
    configure();
    ask(2023);
    bool inner = false;
    MyApp::dataManager()->eventsManager()->getAllEventsByYear(2023, [&](auto, auto) {
        MyApp::dataManager()->eventsManager()->getAllEventsByYear(
            2023, [&](auto, auto) { inner = true; });
    });
    EXPECT_TRUE(inner);
}

} // namespace
} // namespace sync_test
