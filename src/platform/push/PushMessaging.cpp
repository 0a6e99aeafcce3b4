/*
 * Two implementations of the same push-messaging methods. DesktopPushMessaging has no remote
 * service: it makes up a random token on the first registration and keeps it, with the subscribed
 * topics, in a JSON file. That file is read at construction and rewritten after each change, and
 * token handlers and completions are posted to the main queue. RecordingPushMessaging keeps calls,
 * handlers and completions in memory for the caller to drive. Both guard their state with a mutex
 * and run or post handlers only after releasing it.
 */
#include "platform/push/PushMessaging.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

#include <algorithm>
#include <random>

namespace platform::push {

namespace {

// The token is "desktop-" followed by 64 hex digits: four 64-bit draws, each written as 16 digits
// from its lowest four bits upward.
std::string newToken() {
    std::random_device device;
    std::mt19937_64 rng{(static_cast<std::uint64_t>(device()) << 32) ^ device()};
    std::string out = "desktop-";
    for (int i = 0; i < 4; ++i) {
        std::uint64_t v = rng();
        for (int j = 0; j < 16; ++j, v >>= 4)
            out += "0123456789abcdef"[v & 0xF];
    }
    return out;
}

} // namespace

bool PushMessaging::isValidTopic(const std::string& topic) {
    // Accepts 1 to 900 letters, digits and - _ . ~ %; "news.sport" passes, while "a b" and an
    // empty string fail.
    if (topic.empty() || topic.size() > 900) return false;
    return std::all_of(topic.begin(), topic.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '%';
    });
}

// --- DesktopPushMessaging ---

DesktopPushMessaging::DesktopPushMessaging(std::filesystem::path file,
                                           std::shared_ptr<Queue> mainQueue)
    : file_(std::move(file)), mainQueue_(std::move(mainQueue)) {
    load();
}

std::shared_ptr<DesktopPushMessaging> DesktopPushMessaging::makeDefault() {
    auto& p = current();
    return std::make_shared<DesktopPushMessaging>(p.paths->applicationSupport() / "push.json",
                                                  p.mainLoop);
}

void DesktopPushMessaging::setTokenHandler(TokenHandler handler) {
    std::lock_guard lock(mutex_);
    // Stored behind a shared_ptr so registration can copy the pointer under the lock and post it;
    // an empty function stores null.
    tokenHandler_ = handler ? std::make_shared<TokenHandler>(std::move(handler)) : nullptr;
}

// Nothing ever arrives on a desktop; the handler is kept for the interface only.
void DesktopPushMessaging::setMessageHandler(MessageHandler) {}

void DesktopPushMessaging::registerForRemoteNotifications() {
    std::string token;
    std::shared_ptr<TokenHandler> handler;
    {
        std::lock_guard lock(mutex_);
        // The token is made and saved once; a failed save is only logged, and the token is still
        // kept in memory and reported.
        if (token_.empty()) {
            token_ = newToken();
            if (auto err = saveLocked()) log("DesktopPushMessaging: " + *err);
        }
        token = token_;
        handler = tokenHandler_;
    }
    // Every call reports the token again, through copies posted to the main queue after the lock
    // is released.
    if (handler) mainQueue_->post([handler, token] { (*handler)(token); });
}

std::optional<std::string> DesktopPushMessaging::token() const {
    std::lock_guard lock(mutex_);
    if (token_.empty()) return std::nullopt;
    return token_;
}

void DesktopPushMessaging::subscribe(const std::string& topic, Completion completion) {
    std::optional<std::string> error;
    if (!isValidTopic(topic)) {
        error = "Invalid topic name: " + topic;
    } else {
        std::lock_guard lock(mutex_);
        // A topic already present counts as success without a save; a failed save takes the new
        // topic back off.
        if (std::find(topics_.begin(), topics_.end(), topic) == topics_.end()) {
            topics_.push_back(topic);
            error = saveLocked();
            if (error) topics_.pop_back();
        }
    }
    complete(std::move(completion), std::move(error));
}

void DesktopPushMessaging::unsubscribe(const std::string& topic, Completion completion) {
    std::optional<std::string> error;
    if (!isValidTopic(topic)) {
        error = "Invalid topic name: " + topic;
    } else {
        std::lock_guard lock(mutex_);
        auto it = std::find(topics_.begin(), topics_.end(), topic);
        if (it != topics_.end()) {
            // The whole list is copied first, so a failed save restores the topics in their
            // original order.
            auto before = topics_;
            topics_.erase(it);
            error = saveLocked();
            if (error) topics_ = std::move(before);
        }
    }
    complete(std::move(completion), std::move(error));
}

std::vector<std::string> DesktopPushMessaging::subscribedTopics() const {
    std::lock_guard lock(mutex_);
    return topics_;
}

void DesktopPushMessaging::complete(Completion completion, std::optional<std::string> error) {
    // A null completion is skipped; any other is posted to the main queue with the error, if there
    // is one.
    if (!completion) return;
    mainQueue_->post(
        [completion = std::move(completion), error = std::move(error)] { completion(error); });
}

void DesktopPushMessaging::load() {
    std::error_code ec;
    // A missing file leaves no token and no topics, so the next registration makes a fresh token.
    if (!std::filesystem::exists(file_, ec)) return;
    auto text = readFile(file_);
    Json j = text ? json::parseOrNull(*text) : Json();
    if (!j.is_object()) {
        // Only a token and topic records live here: a fresh token is all that is lost.
        log("DesktopPushMessaging: " + file_.filename().string() + " is unreadable, starting anew");
        return;
    }
    if (auto t = json::stringAt(j, "token")) token_ = *t;
    if (auto it = j.find("topics"); it != j.end() && it->is_array())
        for (const auto& t : *it)
            if (t.is_string() && isValidTopic(t.get<std::string>()))
                topics_.push_back(t.get<std::string>());
}

// Callers hold mutex_. The whole state is rewritten each time, and the result is an error message,
// or nullopt on success.
std::optional<std::string> DesktopPushMessaging::saveLocked() const {
    Json j = Json::object();
    j["token"] = token_;
    j["topics"] = topics_;
    return writeFileAtomically(file_, json::dump(j));
}

// --- RecordingPushMessaging ---

void RecordingPushMessaging::setTokenHandler(TokenHandler handler) {
    std::lock_guard lock(mutex_);
    tokenHandler_ = std::move(handler);
}

void RecordingPushMessaging::setMessageHandler(MessageHandler handler) {
    std::lock_guard lock(mutex_);
    messageHandler_ = std::move(handler);
}

void RecordingPushMessaging::registerForRemoteNotifications() {
    std::lock_guard lock(mutex_);
    ++registrations_;
}

std::optional<std::string> RecordingPushMessaging::token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

// Every call is recorded, valid topic or not; the completion waits in pending_ until
// completePending runs it.
void RecordingPushMessaging::subscribe(const std::string& topic, Completion completion) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Call::Kind::Subscribe, topic});
    if (completion) pending_.push_back(std::move(completion));
}

void RecordingPushMessaging::unsubscribe(const std::string& topic, Completion completion) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Call::Kind::Unsubscribe, topic});
    if (completion) pending_.push_back(std::move(completion));
}

std::vector<RecordingPushMessaging::Call> RecordingPushMessaging::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int RecordingPushMessaging::registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

void RecordingPushMessaging::reportToken(const std::string& token) {
    TokenHandler handler;
    {
        std::lock_guard lock(mutex_);
        // The token is stored before the handler runs, so a handler that reads token() sees the
        // new value. The handler runs outside the lock, so it may call back in.
        token_ = token;
        handler = tokenHandler_;
    }
    if (handler) handler(token);
}

void RecordingPushMessaging::deliverMessage(const Json& data) {
    MessageHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = messageHandler_;
    }
    if (handler) handler(data);
}

std::size_t RecordingPushMessaging::completePending(const std::optional<std::string>& error) {
    std::vector<Completion> pending;
    {
        std::lock_guard lock(mutex_);
        // Swapping takes every pending completion at once; completions added while these run wait
        // for the next call.
        pending.swap(pending_);
    }
    for (auto& c : pending)
        c(error);
    return pending.size();
}

} // namespace platform::push
