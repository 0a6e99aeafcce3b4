/*
 * Tests MyPushManager against a recording push client that logs each subscribe and unsubscribe
 * call and completes them when completePending is called. Topic records persist under
 * KEY_ALL_PUSH_SUBSCRIPTIONS. The tests show that every push token subscribes the fixed topics
 * "news" and "all_topics" again without recording them. Other topics are recorded once and
 * subscribed when new or forced. Concurrent registrations lose no record.
 */
#include "services/MyPushManager.h"

#include "platform/Platform.h"
#include "platform/push/PushMessaging.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

using platform::push::RecordingPushMessaging;
using Call = RecordingPushMessaging::Call;
using testing_support::romeTime;

namespace {

class PushManagerTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), romeTime("2024-03-04 10:00:00"), "Europe/Rome")};
    // Declared before manager, which is built from it.
    std::shared_ptr<RecordingPushMessaging> client = std::make_shared<RecordingPushMessaging>();
    MyPushManager manager{client};

    std::optional<std::string> subscriptions() {
        return platform::current().settings->string("KEY_ALL_PUSH_SUBSCRIPTIONS");
    }
    static Call sub(const std::string& t) { return {Call::Kind::Subscribe, t}; }
};

} // namespace

// initialize alone makes no call; each of the four token reports, repeated, empty or "NULL",
// subscribes both fixed topics again, giving 8 calls. Empty and "NULL" do not replace the stored
// token.
TEST_F(PushManagerTest, EveryTokenSubscribesNewsAndAllTopicsAgain) {
    testing_support::LogCapture logs;
    manager.initialize();
    manager.initializePushToken("token-1");
    manager.initializePushToken("token-1");
    manager.initializePushToken("");
    manager.initializePushToken("NULL");
    EXPECT_EQ(manager.getPushToken(), "token-1");
    EXPECT_EQ(client->calls(),
              (std::vector<Call>{sub("news"), sub("all_topics"), sub("news"), sub("all_topics"),
                                 sub("news"), sub("all_topics"), sub("news"), sub("all_topics")}));
    EXPECT_EQ(subscriptions(), std::nullopt);
    EXPECT_TRUE(logs.contains("method:MyPushManager:initializePushToken"));
    EXPECT_TRUE(logs.contains("method:MyPushManager:registerForPushChannel"));

    // A failed subscription is logged like a success, with its reason beside it.
    EXPECT_EQ(client->completePending("no network"), 8u);
    EXPECT_TRUE(logs.contains("Subscribed to channel all_topics"));
    EXPECT_TRUE(logs.contains("Subscription to channel news failed: no network"));
}

// An early token survives initialize and has already subscribed the two fixed topics. A second
// manager on the same client starts with an empty token.
TEST_F(PushManagerTest, ATokenReportedBeforeConfigureSurvivesInitialize) {
    manager.initializePushToken("early");
    manager.initialize();
    EXPECT_EQ(manager.getPushToken(), "early");
    EXPECT_EQ(client->calls().size(), 2u);

    MyPushManager fresh{client};
    fresh.initialize();
    EXPECT_EQ(fresh.getPushToken(), "");
}

// The second false call finds "cardio" recorded and makes no call, while force subscribes again
// without a second record. "card" is only a prefix and is not subscribed.
TEST_F(PushManagerTest, OtherTopicsAreRecordedOnceAndSubscribedWhenForcedOrNew) {
    manager.initialize();
    manager.registerForPushChannel("cardio", false);
    manager.registerForPushChannel("cardio", false);
    manager.registerForPushChannel("cardio", true);
    manager.registerForPushChannel("cardio2", false);
    EXPECT_EQ(client->calls(), (std::vector<Call>{sub("cardio"), sub("cardio"), sub("cardio2")}));
    EXPECT_EQ(subscriptions(), "cardio,cardio2");
    EXPECT_TRUE(manager.isAlreadySubscribed("cardio"));
    EXPECT_FALSE(manager.isAlreadySubscribed("card"));

    testing_support::LogCapture logs;
    // Unsubscribes at once and drops the record; the log line appears once the call completes.
    manager.unRegisterForPushChannel("cardio");
    EXPECT_EQ(client->calls().back(), (Call{Call::Kind::Unsubscribe, "cardio"}));
    EXPECT_EQ(subscriptions(), "cardio2");
    client->completePending();
    EXPECT_TRUE(logs.contains("Unsubscribed to channel cardio"));
    EXPECT_TRUE(logs.contains("method:MyPushManager:unRegisterForPushChannel"));

    // "news" and "all_topics" are never recorded nor counted as subscribed.
    platform::current().settings->setString("KEY_ALL_PUSH_SUBSCRIPTIONS", "cardio2,news");
    EXPECT_FALSE(manager.isAlreadySubscribed("news"));
    // The fixed topics are neither added nor removed, so a "news" record written by hand stays
    // until removeAllSubscriptions, which leaves "".
    manager.addSubscription("all_topics");
    manager.removeSubscription("news");
    EXPECT_EQ(subscriptions(), "cardio2,news");
    manager.removeAllSubscriptions();
    EXPECT_EQ(subscriptions(), "");
}

TEST_F(PushManagerTest, ChannelIdsAndRegistration) {
    EXPECT_EQ(manager.getChannelIdByTopicId("Cardiologia"), "prod_news_Cardiologia");
    testing_support::LogCapture logs;
    manager.registerForPushNotifications();
    EXPECT_EQ(client->registrations(), 1);
    EXPECT_TRUE(logs.contains("method:MyPushManager:registerForPushNotifications"));
    EXPECT_EQ(manager.pushMessaging(), client);
}

// Two threads record 10 topics each while a third reports a token. Twenty records need 19 commas,
// and 20 topic calls plus the token's 2 make 22.
TEST_F(PushManagerTest, ConcurrentSubscriptionsLoseNoRecord) {
    manager.initialize();
    auto work = [this](const std::string& prefix) {
        for (int i = 0; i < 10; ++i)
            manager.registerForPushChannel(prefix + std::to_string(i), false);
    };
    std::thread a(work, "a"), b(work, "b");
    std::thread c([this] { manager.initializePushToken("from-another-thread"); });
    a.join();
    b.join();
    c.join();
    auto recorded = platform::current().settings->string("KEY_ALL_PUSH_SUBSCRIPTIONS").value_or("");
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), ',') + 1, 20);
    EXPECT_EQ(client->calls().size(), 22u);
    EXPECT_EQ(manager.getPushToken(), "from-another-thread");
}
