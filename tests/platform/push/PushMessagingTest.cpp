/*
 * Exercises DesktopPushMessaging, which keeps one token and the set of subscribed topics in a JSON
 * file and reports results through a main loop. The fixture runs on a test platform with a fixed
 * clock and a manual loop, so token and completion callbacks run only when runPending is called. A
 * second instance opened on the same file must see what the first saved. An unreadable file is
 * logged and replaced, and no message handler is ever called. isValidTopic is checked on its own.
 */
#include "platform/push/PushMessaging.h"

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::push::DesktopPushMessaging;
using platform::push::PushMessaging;
using testing_support::romeTime;

namespace {

class DesktopPushTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // A fixed time and time zone, plus a manual main loop whose queued work runs only through
    // runPending.
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), romeTime("2024-03-04 10:00:00"), "Europe/Rome")};
    std::filesystem::path file = dir / "push.json";
    platform::ManualMainLoop& loop() { return *platform::current().manualLoop(); }

    std::string registerAndTake(DesktopPushMessaging& client) {
        std::string token;
        client.setTokenHandler([&](const std::string& t) { token = t; });
        client.registerForRemoteNotifications();
        EXPECT_EQ(token, ""); // reported on the main queue, not inside the call
        loop().runPending();
        return token;
    }
};

} // namespace

TEST_F(DesktopPushTest, OneTokenPerInstallKeptAcrossLaunches) {
    DesktopPushMessaging first(file, platform::current().mainLoop);
    EXPECT_EQ(first.token(), std::nullopt);
    std::string token = registerAndTake(first);
    EXPECT_EQ(token.rfind("desktop-", 0), 0u);
    // An 8-character prefix plus 64 more characters.
    EXPECT_EQ(token.size(), 72u);
    EXPECT_EQ(registerAndTake(first), token);

    // A new instance on the same file reads the saved token before registering.
    DesktopPushMessaging second(file, platform::current().mainLoop);
    EXPECT_EQ(second.token(), token);
    EXPECT_EQ(registerAndTake(second), token);

    // A different file means a different install, so a different token.
    DesktopPushMessaging elsewhere(dir / "other.json", platform::current().mainLoop);
    EXPECT_NE(registerAndTake(elsewhere), token);
}

TEST_F(DesktopPushTest, TopicsAreRecordedLocallyAndCompletionsRunOnTheMainQueue) {
    DesktopPushMessaging client(file, platform::current().mainLoop);
    std::vector<std::optional<std::string>> results;
    auto record = [&](const std::optional<std::string>& e) { results.push_back(e); };
    client.subscribe("news", record);
    client.subscribe("all_topics", record);
    client.subscribe("news", record);
    client.subscribe("bad topic/..", record);
    client.unsubscribe("all_topics", record);
    client.unsubscribe("never", record);
    // Completions are queued, never run inside subscribe or unsubscribe.
    EXPECT_TRUE(results.empty());
    loop().runPending();
    // Six calls give six completions in call order, and only the fourth, the invalid name, reports
    // an error. Subscribing twice keeps one entry, and unsubscribing a topic never subscribed
    // still succeeds.
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[3], "Invalid topic name: bad topic/..");
    for (std::size_t i : {0u, 1u, 2u, 4u, 5u})
        EXPECT_EQ(results[i], std::nullopt) << i;
    EXPECT_EQ(client.subscribedTopics(), std::vector<std::string>{"news"});
    // The topic list is written to the file, so a fresh instance sees it.
    EXPECT_EQ(DesktopPushMessaging(file, platform::current().mainLoop).subscribedTopics(),
              std::vector<std::string>{"news"});
}

TEST_F(DesktopPushTest, AnUnreadableFileStartsAnewAndNoMessageEverArrives) {
    ASSERT_EQ(platform::writeFileAtomically(file, "{not json"), std::nullopt);
    testing_support::LogCapture logs;
    DesktopPushMessaging client(file, platform::current().mainLoop);
    EXPECT_TRUE(logs.contains("push.json is unreadable"));
    bool message = false;
    client.setMessageHandler([&](const platform::Json&) { message = true; });
    std::string token = registerAndTake(client);
    EXPECT_FALSE(token.empty());
    // The replaced file now holds the new token.
    EXPECT_EQ(DesktopPushMessaging(file, platform::current().mainLoop).token(), token);
    loop().runPending();
    EXPECT_FALSE(message);
}

TEST(PushTopic, NamesTheServiceAccepts) {
    EXPECT_TRUE(PushMessaging::isValidTopic("news"));
    EXPECT_TRUE(PushMessaging::isValidTopic("prod_news_a-b.c~d%20"));
    EXPECT_FALSE(PushMessaging::isValidTopic(""));
    EXPECT_FALSE(PushMessaging::isValidTopic("Cardiologia pediatrica"));
    // Names of 901 characters are over the length the check accepts.
    EXPECT_FALSE(PushMessaging::isValidTopic(std::string(901, 'a')));
}
