#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace platform::push {
class PushMessaging;
}

// Registers for push messages at launch and subscribes to the topics "news" and "all_topics" on
// every registration token. The process-wide instance is MyApp::pushManager(); the launch uses
// it before configure() runs initialize(), so the lock exists from construction and a token
// reported early is kept.
class MyPushManager {
public:
    // No client: the desktop one over the installed platform, made on first use.
    explicit MyPushManager(std::shared_ptr<platform::push::PushMessaging> messaging = nullptr);

    void initialize();
    // The desktop asks no permission and has no notification-centre delegate: registering hands
    // the token to the client's token handler.
    void registerForPushNotifications();
    void initializePushToken(const std::string& token);
    void registerForPushChannel(const std::string& topic, bool forced);
    void unRegisterForPushChannel(const std::string& topic);

    bool isAlreadySubscribed(const std::string& topic) const;
    void addSubscription(const std::string& topic);
    void removeSubscription(const std::string& topic);
    void removeAllSubscriptions();

    std::string getChannelIdByTopicId(const std::string& topic) const;
    std::string getPushToken() const;

    // The client whose token and message handlers the application delegate sets.
    std::shared_ptr<platform::push::PushMessaging> pushMessaging();

private:
    static bool isAlwaysSubscribed(const std::string& topic);

    mutable std::recursive_mutex synchObject_;
    std::string pushToken_;
    bool tokenReported_ = false;
    std::shared_ptr<platform::push::PushMessaging> messaging_;
};
