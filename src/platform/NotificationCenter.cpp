#include "platform/NotificationCenter.h"

#include <algorithm>
#include <vector>

namespace platform {

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Callback callback) {
    std::lock_guard lock(mutex_);
    Token token = next_++;
    observers_[token] =
        Observer{std::move(name), std::make_shared<Callback>(std::move(callback)), 0, {}};
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::shared_ptr<Callback> dropped;
    {
        std::unique_lock lock(mutex_);
        auto self = std::this_thread::get_id();
        done_.wait(lock, [&] {
            auto it = observers_.find(token);
            if (it == observers_.end()) return true;
            const auto& on = it->second.runningOn;
            // A removal from inside the callback returns at once: waiting for our own run would
            // never end, and two threads inside the same callback would wait for each other.
            return it->second.running == 0 || std::find(on.begin(), on.end(), self) != on.end();
        });
        auto it = observers_.find(token);
        if (it == observers_.end()) return;
        dropped = std::move(it->second.callback);
        observers_.erase(it);
    }
    // The callback's captures are destroyed outside the lock: their destructors may remove
    // other observers.
    dropped.reset();
}

void NotificationCenter::post(const std::string& name, const Json& userInfo) {
    std::vector<Token> tokens;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, obs] : observers_)
            if (obs.name == name) tokens.push_back(token);
    }
    auto self = std::this_thread::get_id();
    for (Token token : tokens) {
        std::shared_ptr<Callback> callback;
        {
            std::lock_guard lock(mutex_);
            auto it = observers_.find(token);
            if (it == observers_.end()) continue; // removed meanwhile
            callback = it->second.callback;
            ++it->second.running;
            it->second.runningOn.push_back(self);
        }
        (*callback)(userInfo);
        {
            std::lock_guard lock(mutex_);
            auto it = observers_.find(token);
            if (it != observers_.end()) {
                --it->second.running;
                auto& on = it->second.runningOn;
                on.erase(std::find(on.begin(), on.end(), self));
            }
        }
        done_.notify_all();
    }
}

} // namespace platform
