/*
 * Checks that observers registered under a name are called on the thread that posts it, in the
 * order they were added, and that a token from addObserver removes its observer. The later tests
 * cover how removal behaves while a callback runs: from another thread it waits for the running
 * callback, and from inside a callback it returns at once. Two threads that each remove the
 * callback they are running must not wait for each other. A callback's captures are destroyed
 * where their destructor may call back into the centre.
 */
#include "platform/NotificationCenter.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using platform::Json;
using platform::NotificationCenter;

// Trace of the expected list: the first post reaches "a" and then "b", and "a" records the dump of
// an info-less post as "{}". The media post has no observers. After "a" is removed only "b"
// answers the last post, giving {"a{}", "b", "b"}.
TEST(NotificationCenter, PostsToObserversOfTheNameInOrderOnThePostingThread) {
    NotificationCenter center;
    std::vector<std::string> seen;
    auto a = center.addObserver("EVENT_EVENTS_ADDED",
                                [&](const Json& info) { seen.push_back("a" + info.dump()); });
    center.addObserver("EVENT_EVENTS_ADDED", [&](const Json&) { seen.push_back("b"); });
    center.addObserver("EVENT_NEWS_ADDED", [&](const Json&) { seen.push_back("news"); });
    center.post("EVENT_EVENTS_ADDED");
    center.post("EVENT_MEDIA_DATA_DOWNLOADED", {{"EVENT_USERINFO_MEDIA_ID", "m1"}});
    center.removeObserver(a);
    center.removeObserver(a); // twice is harmless
    center.post("EVENT_EVENTS_ADDED", {{"k", 1}});
    EXPECT_EQ(seen, (std::vector<std::string>{"a{}", "b", "b"}));
}

// The remover thread starts only after the callback has signalled `entered`, so removal always
// begins while the callback runs. The callback then spins briefly, watching `removed`, so a
// removal that returned early would be caught.
TEST(NotificationCenter, RemovalFromAnotherThreadWaitsForTheRunningCallback) {
    NotificationCenter center;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> removed{false};
    std::atomic<bool> removedWhileRunning{false};
    auto token = center.addObserver("N", [&](const Json&) {
        entered.set_value();
        released.wait();
        // Give a wrong removal time to return while we are still running.
        for (int i = 0; i < 200 && !removed; ++i)
            std::this_thread::yield();
        if (removed) removedWhileRunning = true;
    });
    // The post runs on its own thread so that the callback can block there while this thread
    // starts the removal.
    std::thread poster([&] { center.post("N"); });
    entered.get_future().wait();
    std::thread remover([&] {
        center.removeObserver(token);
        removed = true;
    });
    release.set_value();
    remover.join();
    poster.join();
    EXPECT_TRUE(removed);
    EXPECT_FALSE(removedWhileRunning);
    // A fresh observer on "N" counts the calls of one post, so a count of 1 shows the removed
    // observer was skipped.
    int calls = 0;
    center.addObserver("N", [&](const Json&) { ++calls; });
    center.post("N");
    EXPECT_EQ(calls, 1); // the removed observer did not run again
}

// The lambda holds `token` by reference, so it sees the value assigned once addObserver returns. A
// removal that waited for the running callback would wait for itself here. The second post finds
// no observer, which leaves `calls` at 1.
TEST(NotificationCenter, RemovalInsideTheCallbackReturnsAtOnce) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Token token = 0;
    token = center.addObserver("N", [&](const Json&) {
        ++calls;
        center.removeObserver(token);
    });
    center.post("N");
    center.post("N");
    EXPECT_EQ(calls, 1);
}

// Each callback waits until `inside` reaches 2, so both posts are inside the same observer before
// either removes it. If removal waited for every running call of that observer, each thread would
// wait on the other forever.
TEST(NotificationCenter, TwoThreadsRemovingTheObserverTheyAreRunningDoNotWaitForEachOther) {
    NotificationCenter center;
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    NotificationCenter::Token token = 0;
    token = center.addObserver("N", [&](const Json&) {
        {
            std::unique_lock lock(m);
            ++inside;
            cv.notify_all();
            cv.wait(lock, [&] { return inside == 2; });
        }
        center.removeObserver(token);
    });
    std::thread a([&] { center.post("N"); });
    std::thread b([&] { center.post("N"); });
    a.join();
    b.join();
    EXPECT_EQ(inside, 2);
}

// After owner.reset() the callback's capture is the only owner of Owner. Removing `token` destroys
// the callback and so runs ~Owner, which calls removeObserver again on the same centre. The new
// "M" observer is then the only one, and it is counted once.
TEST(NotificationCenter, CallbackCapturesAreDestroyedOutsideTheLock) {
    NotificationCenter center;
    auto other = center.addObserver("M", [](const Json&) {});
    // An object whose destructor removes another observer, owned by the first callback.
    struct Owner {
        NotificationCenter& center;
        NotificationCenter::Token other;
        ~Owner() { center.removeObserver(other); }
    };
    auto owner = std::make_shared<Owner>(Owner{center, other});
    auto token = center.addObserver("N", [owner](const Json&) {});
    owner.reset();
    center.removeObserver(token);
    int calls = 0;
    center.addObserver("M", [&](const Json&) { ++calls; });
    center.post("M");
    EXPECT_EQ(calls, 1); // "other" was removed by the destructor
}
