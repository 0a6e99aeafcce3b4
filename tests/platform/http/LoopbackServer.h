#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>

namespace http_test {

// An HTTP server on 127.0.0.1 and a free port, with the routes the client tests need:
//   /ok          kOkSize bytes with a stated length      /chunked  kChunkedSize bytes, no length
//   /empty       200 with no body                        /missing  404 with a body
//   /loop        redirects to itself                     /hop/<n>  n redirects, then "arrived"
//   /to-file     redirects to file:///etc/passwd         /to-bundle redirects to bundle:a.txt
//   /big/<n>     n bytes with a stated length            /big-chunked/<n>  n bytes, no length
//   /stall       one byte every few milliseconds until released or the client goes away
//   /echo        the request's query value "q", and the path it asked for in lastTarget()
class LoopbackServer {
public:
    static constexpr std::size_t kOkSize = 256 * 1024;
    static constexpr std::size_t kChunkedSize = 3 * 10000;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const;
    int port() const { return port_; }

    static std::string okBody();

    // /stall
    bool stallStarted() const { return stallStarted_; }
    bool stallClientGone() const { return stallClientGone_; }
    void releaseStall();

    std::string lastQuery() const;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    std::atomic<bool> stallStarted_{false};
    std::atomic<bool> stallClientGone_{false};
    std::string lastQuery_;
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort();

} // namespace http_test
