#pragma once

#include "platform/Json.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// The in-process notification centre. post() calls the observers of the name synchronously on
// the posting thread. After removeObserver() returns, that observer's callback does not run
// (a removal from inside the callback itself returns at once).
class NotificationCenter {
public:
    using Callback = std::function<void(const Json& userInfo)>;
    using Token = std::uint64_t;

    Token addObserver(std::string name, Callback callback);
    void removeObserver(Token token);
    void post(const std::string& name, const Json& userInfo = Json::object());

private:
    struct Observer {
        std::string name;
        std::shared_ptr<Callback> callback;
        int running = 0;
        std::vector<std::thread::id> runningOn;
    };
    std::mutex mutex_;
    std::condition_variable done_;
    std::map<Token, Observer> observers_;
    Token next_ = 1;
};

} // namespace platform
