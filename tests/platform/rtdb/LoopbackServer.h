#pragma once

#include "platform/Json.h"
#include "platform/rtdb/Types.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace rtdb_test {

// A realtime-database server on 127.0.0.1 for the RestBackend tests: serves a tree to single
// reads and to event streams (a first "put" of the location, then a "put" for every write),
// and lets a test send raw bytes, drop or end the open streams and refuse requests.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    void setTree(platform::Json tree);
    // Writes like the database would, telling every open stream at or above the location.
    void set(const std::string& path, platform::Json value);
    void update(const std::string& path, const platform::Json& values);
    platform::Json tree() const;

    // Bytes to every open stream, as they are; each string leaves as its own chunk.
    void sendRaw(const std::vector<std::string>& pieces);
    // Closes every open stream without ending it properly.
    void dropStreams();
    // While set, requests are answered with this status and body (0 answers normally).
    void failWith(int status, std::string body = {});
    // While set, new streams get no first "put" (and nothing else until told).
    void setQuiet(bool quiet);
    // While set, writes change the tree but reach no stream (a client that is away).
    void setDeaf(bool deaf);
    // The first stream of each location gets these bytes before its first "put".
    void sendFirst(std::vector<std::string> pieces);

    int requestCount() const;
    int openStreamCount() const;
    // Path and query of every request, in arrival order.
    std::vector<std::string> targets() const;

private:
    struct Conn {
        std::string path;
        platform::rtdb::QuerySpec spec;
        std::deque<std::string> queue;
        bool drop = false;
    };
    void queueLocked(const std::shared_ptr<Conn>& conn, std::string bytes);
    void notifyWrite(const std::string& path);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    platform::Json tree_;
    std::vector<std::shared_ptr<Conn>> conns_;
    std::vector<std::string> targets_;
    int requests_ = 0;
    int failStatus_ = 0;
    std::string failBody_;
    bool quiet_ = false;
    bool deaf_ = false;
    std::vector<std::string> first_;
    std::set<std::string> firstSent_; // locations whose first stream had first_
    bool stopping_ = false;
};

// One server-sent event as text.
std::string sseEvent(const std::string& type, const platform::Json& data);

} // namespace rtdb_test
