#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A server on 127.0.0.1 that takes every connection and never answers: a download from it waits
// until the client gives up. It notices when a client hangs up.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string url(const std::string& path) const;
    // Connections taken so far, and how many of them the client has closed.
    int connections() const { return connections_; }
    int hungUp() const { return hungUp_; }
    // Closes the connections open now, as a server that fails does.
    void closeAll() { closeAll_ = true; }

private:
    void run();

    int listening_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<int> hungUp_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> closeAll_{false};
    std::thread thread_;
};

} // namespace testing_support
