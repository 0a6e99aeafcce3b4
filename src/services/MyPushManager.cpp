/*
 * Keeps the push registration token and the topic subscriptions of the process-wide push manager.
 * The token handler calls initializePushToken, which stores a non-empty token and then subscribes
 * to "news" and "all_topics" on every call. Other topics go through registerForPushChannel and
 * unRegisterForPushChannel, which ask the messaging client and record the topic in a comma-joined
 * id list under one settings key. The two fixed topics are never recorded there and never count as
 * already subscribed. One recursive lock guards the token, the client and the list, so the helpers
 * can take it again while a caller holds it.
 */
#include "services/MyPushManager.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/push/PushMessaging.h"
#include "services/MyNotificationManager.h"
#include "util/MyUtils.h"

namespace {
// Settings key of the recorded topics, read and written through IdList, so each topic is one whole
// element of the joined text.
constexpr const char* kSubscriptionsKey = "KEY_ALL_PUSH_SUBSCRIPTIONS";
// Prefix of every channel id built by getChannelIdByTopicId.
constexpr const char* kEnvironment = "prod";
} // namespace

MyPushManager::MyPushManager(std::shared_ptr<platform::push::PushMessaging> messaging)
    : messaging_(std::move(messaging)) {}

void MyPushManager::initialize() {
    MyUtils::logCurrentMethod("MyPushManager:initialize");
    // A token stored by initializePushToken before this call has set tokenReported_ and survives;
    // without one the text is reset to empty.
    std::lock_guard lock(synchObject_);
    // A token may have arrived between the launch and configure(); it stays.
    if (!tokenReported_) pushToken_.clear();
}

std::shared_ptr<platform::push::PushMessaging> MyPushManager::pushMessaging() {
    std::lock_guard lock(synchObject_);
    // Made on first use and then kept, so every later caller gets the same client.
    if (!messaging_) messaging_ = platform::push::DesktopPushMessaging::makeDefault();
    return messaging_;
}

void MyPushManager::registerForPushNotifications() {
    MyUtils::logCurrentMethod("MyPushManager:registerForPushNotifications");
    pushMessaging()->registerForRemoteNotifications();
}

void MyPushManager::initializePushToken(const std::string& token) {
    MyUtils::logCurrentMethod("MyPushManager:initializePushToken");
    {
        std::lock_guard lock(synchObject_);
        // An empty or null token leaves the previous one in place, yet the two fixed topics below
        // are still subscribed.
        if (!MyUtils::isStringEmptyOrNull(token)) {
            pushToken_ = token;
            tokenReported_ = true;
        }
    }
    // Called after the lock block and forced; isAlreadySubscribed answers false for these two
    // topics in any case.
    registerForPushChannel("news", true);
    registerForPushChannel("all_topics", true);
}

void MyPushManager::registerForPushChannel(const std::string& topic, bool forced) {
    MyUtils::logCurrentMethod("MyPushManager:registerForPushChannel");
    // Fetched before the lock is held for the check and the record, so the client exists when
    // subscribe is called.
    auto messaging = pushMessaging();
    std::lock_guard lock(synchObject_);
    // Unforced calls skip topics already in the list; forced calls subscribe again.
    if (!forced && isAlreadySubscribed(topic)) return;
    messaging->subscribe(topic, [topic](const std::optional<std::string>& error) {
        if (error) platform::log("Subscription to channel " + topic + " failed: " + *error);
        platform::log("Subscribed to channel " + topic);
    });
    // Recorded as soon as the request is made, without waiting for the callback; IdList leaves a
    // duplicate unchanged and refuses an empty id or one holding a comma.
    addSubscription(topic);
}

void MyPushManager::unRegisterForPushChannel(const std::string& topic) {
    MyUtils::logCurrentMethod("MyPushManager:unRegisterForPushChannel");
    auto messaging = pushMessaging();
    std::lock_guard lock(synchObject_);
    messaging->unsubscribe(topic, [topic](const std::optional<std::string>& error) {
        if (error) platform::log("Unsubscription from channel " + topic + " failed: " + *error);
        platform::log("Unsubscribed to channel " + topic);
    });
    // Removed from the record right after the request; a topic not in the list leaves it
    // unchanged.
    removeSubscription(topic);
}

bool MyPushManager::isAlwaysSubscribed(const std::string& topic) {
    return topic == "all_topics" || topic == "news";
}

bool MyPushManager::isAlreadySubscribed(const std::string& topic) const {
    // The fixed topics never count as subscribed, so an unforced call still subscribes them.
    if (isAlwaysSubscribed(topic)) return false;
    std::lock_guard lock(synchObject_);
    return IdList::isMember(kSubscriptionsKey, topic);
}

void MyPushManager::addSubscription(const std::string& topic) {
    if (isAlwaysSubscribed(topic)) return;
    std::lock_guard lock(synchObject_);
    IdList::add(kSubscriptionsKey, topic);
}

void MyPushManager::removeSubscription(const std::string& topic) {
    if (isAlwaysSubscribed(topic)) return;
    std::lock_guard lock(synchObject_);
    IdList::remove(kSubscriptionsKey, topic);
}

void MyPushManager::removeAllSubscriptions() {
    std::lock_guard lock(synchObject_);
    // IdList reads an empty text as the empty list, so this one write clears every recorded topic.
    platform::current().settings->setString(kSubscriptionsKey, "");
}

// Example: topic "sports" gives "prod_news_sports".
std::string MyPushManager::getChannelIdByTopicId(const std::string& topic) const {
    return std::string(kEnvironment) + "_news_" + topic;
}

std::string MyPushManager::getPushToken() const {
    std::lock_guard lock(synchObject_);
    return pushToken_;
}
