#pragma once

#include "platform/Dispatch.h"
#include "platform/Json.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::push {

// The push-messaging client: a registration token for this install, topic subscriptions and
// data messages.
class PushMessaging {
public:
    using TokenHandler = std::function<void(const std::string& token)>;
    using MessageHandler = std::function<void(const Json& data)>;
    // Called with no error on success, with a readable error otherwise.
    using Completion = std::function<void(const std::optional<std::string>& error)>;

    virtual ~PushMessaging() = default;

    virtual void setTokenHandler(TokenHandler handler) = 0;
    virtual void setMessageHandler(MessageHandler handler) = 0;
    // Registers this install; the token handler then receives the token.
    virtual void registerForRemoteNotifications() = 0;
    // The token, once registered.
    virtual std::optional<std::string> token() const = 0;
    virtual void subscribe(const std::string& topic, Completion completion) = 0;
    virtual void unsubscribe(const std::string& topic, Completion completion) = 0;

    // Topic names the messaging service accepts: 1 to 900 of [A-Za-z0-9-_.~%].
    static bool isValidTopic(const std::string& topic);
};

// The desktop client. A desktop receives no push messages: it keeps a token of its own, made
// once per install, and records its topics, both in one JSON file written atomically. Token
// reports and completions arrive on the main queue.
class DesktopPushMessaging final : public PushMessaging {
public:
    DesktopPushMessaging(std::filesystem::path file, std::shared_ptr<Queue> mainQueue);
    // Over the installed platform: "push.json" in the data folder, the main loop.
    static std::shared_ptr<DesktopPushMessaging> makeDefault();

    void setTokenHandler(TokenHandler handler) override;
    void setMessageHandler(MessageHandler handler) override;
    void registerForRemoteNotifications() override;
    std::optional<std::string> token() const override;
    void subscribe(const std::string& topic, Completion completion) override;
    void unsubscribe(const std::string& topic, Completion completion) override;

    std::vector<std::string> subscribedTopics() const;

private:
    void load();
    std::optional<std::string> saveLocked() const;
    void complete(Completion completion, std::optional<std::string> error);

    std::filesystem::path file_;
    std::shared_ptr<Queue> mainQueue_;
    mutable std::mutex mutex_;
    std::string token_;
    std::vector<std::string> topics_;
    std::shared_ptr<TokenHandler> tokenHandler_;
};

// Records what the app asks of the client; the test reports tokens and messages and decides
// when completions run (tests).
class RecordingPushMessaging final : public PushMessaging {
public:
    struct Call {
        enum class Kind { Subscribe, Unsubscribe } kind;
        std::string topic;
        bool operator==(const Call&) const = default;
    };

    void setTokenHandler(TokenHandler handler) override;
    void setMessageHandler(MessageHandler handler) override;
    void registerForRemoteNotifications() override;
    std::optional<std::string> token() const override;
    void subscribe(const std::string& topic, Completion completion) override;
    void unsubscribe(const std::string& topic, Completion completion) override;

    std::vector<Call> calls() const;
    int registrations() const;
    // Hands a token or a message to the handler on the calling thread.
    void reportToken(const std::string& token);
    void deliverMessage(const Json& data);
    // Runs the held completions, each with this error (none: success). Returns how many ran.
    std::size_t completePending(const std::optional<std::string>& error = std::nullopt);

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<Completion> pending_;
    int registrations_ = 0;
    std::optional<std::string> token_;
    TokenHandler tokenHandler_;
    MessageHandler messageHandler_;
};

} // namespace platform::push
