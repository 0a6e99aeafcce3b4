/*
 * Serves a JSON tree over HTTP on a loopback port so tests can drive a realtime-database client
 * against it. Each GET is mapped to a location by dropping a trailing ".json" and normalizing the
 * path. It is answered either once with the selected view or, when the client accepts
 * text/event-stream, with a chunked stream fed from a per-connection queue. All state sits under
 * one mutex. set and update change the tree and queue events onto every open stream whose location
 * overlaps the write, and a condition variable wakes the stream writers. The destructor raises
 * stopping_ and wakes those writers before stopping the server and joining its thread.
 */
#include "LoopbackServer.h"

#include "platform/rtdb/ViewEngine.h"

#include <chrono>
#include <httplib.h>
#include <stdexcept>

using platform::Json;
using platform::rtdb::QuerySpec;
using platform::rtdb::ViewEngine;
namespace path = platform::rtdb::path;

namespace rtdb_test {

namespace {

// Query values arrive JSON-encoded, so orderBy="name" keeps its quotes; the value counts only if
// it parses as a JSON string, and an unquoted or non-string value such as startAt=5 is treated as
// absent.
std::optional<std::string> quotedParam(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) return std::nullopt;
    Json value = platform::json::parseOrNull(req.get_param_value(name));
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

// Returns a copy of the subtree, or null Json when nothing exists at that location.
Json nodeAt(const Json& tree, const std::string& where) {
    const Json* node = ViewEngine::find(tree, where);
    return node ? *node : Json();
}

} // namespace

// The blank line that closes the text ends the event for the reader.
std::string sseEvent(const std::string& type, const Json& data) {
    return "event: " + type + "\ndata: " + platform::json::dump(data) + "\n\n";
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
    // Every open stream holds a worker; leave room for the ones a test leaves behind.
    server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // One handler for every path; single reads and streams differ only by the Accept header.
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::string where = req.path;
        // For example "/prod/events.json" becomes "/prod/events" before normalizing, so both
        // spellings address the same location.
        if (where.size() >= 5 && where.compare(where.size() - 5, 5, ".json") == 0)
            where.resize(where.size() - 5);
        where = path::normalize(where);
        // A missing orderBy becomes an empty orderByChild, while missing bounds stay nullopt.
        QuerySpec spec{where, quotedParam(req, "orderBy").value_or(""), quotedParam(req, "startAt"),
                       quotedParam(req, "endAt")};
        // Ordering by "$key" is stored as an empty orderByChild, the same as no orderBy at all.
        if (spec.orderByChild == "$key") spec.orderByChild.clear();
        bool streaming =
            req.get_header_value("Accept").find("text/event-stream") != std::string::npos;

        // The lock is held for the rest of the handler, so a request counts and its target is
        // recorded even when failWith refuses it.
        std::unique_lock lock(mutex_);
        ++requests_;
        targets_.push_back(req.target);
        // While a failure is set, single reads and streams alike get only the status and body, and
        // no stream is opened.
        if (failStatus_ != 0) {
            res.status = failStatus_;
            res.set_content(failBody_, "application/json");
            return;
        }
        // Computed before the branch because a single read returns it and a stream sends it as its
        // first "put".
        Json value = ViewEngine::select(nodeAt(tree_, where), spec);
        if (!streaming) {
            res.set_content(platform::json::dump(value), "application/json");
            return;
        }
        // The connection is shared by conns_ and both lambdas, so it outlives removal from conns_
        // by dropStreams or by the done callback.
        auto conn = std::make_shared<Conn>();
        conn->path = where;
        conn->spec = spec;
        // insert reports true only for a location not yet in firstSent_, so only the first stream
        // per location since the last sendFirst gets the pieces.
        if (firstSent_.insert(where).second)
            for (const auto& piece : first_)
                queueLocked(conn, piece);
        if (!quiet_) queueLocked(conn, sseEvent("put", Json{{"path", "/"}, {"data", value}}));
        conns_.push_back(conn);
        // httplib calls the provider again after each true; false ends the response.
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, conn](std::size_t, httplib::DataSink& sink) {
                std::unique_lock lock(mutex_);
                // The 20 ms timeout lets the provider return and be called again even when no
                // notification arrives.
                cv_.wait_for(lock, std::chrono::milliseconds(20),
                             [&] { return stopping_ || conn->drop || !conn->queue.empty(); });
                if (stopping_ || conn->drop) return false;
                while (!conn->queue.empty()) {
                    std::string piece = std::move(conn->queue.front());
                    conn->queue.pop_front();
                    // The lock is released during the write so set or update are not blocked by a
                    // slow reader; the loop then rechecks the queue, which may have grown
                    // meanwhile.
                    lock.unlock();
                    bool ok = sink.write(piece.data(), piece.size());
                    lock.lock();
                    if (!ok) return false;
                }
                return true;
            },
            [this, conn](bool) {
                // Runs when the response ends for any reason, so openStreamCount falls once the
                // stream is closed.
                std::lock_guard lock(mutex_);
                std::erase(conns_, conn);
            });
    });
    // A value of zero or less means no port could be bound.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored until the server runs; wait for that (bounded).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

// stopping_ is set and waiters are woken first, so every open stream's provider returns false
// before stop() and join() wait on them.
LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    server_->stop();
    thread_.join();
}

// The caller must hold mutex_. notify_all wakes every waiting provider, and each one checks only
// its own queue.
void LoopbackServer::queueLocked(const std::shared_ptr<Conn>& conn, std::string bytes) {
    conn->queue.push_back(std::move(bytes));
    cv_.notify_all();
}

// Replaces the tree without telling any open stream.
void LoopbackServer::setTree(Json tree) {
    std::lock_guard lock(mutex_);
    tree_ = std::move(tree);
}

Json LoopbackServer::tree() const {
    std::lock_guard lock(mutex_);
    return tree_;
}

// For a stream, a path from relative(conn->path, at) means the write lies at or below its
// location, and the raw value goes out at that subpath without applying the stream's query. A
// write above the location instead resends the stream's whole view, reselected through its spec.
// Streams elsewhere hear nothing.
void LoopbackServer::set(const std::string& where, Json value) {
    std::lock_guard lock(mutex_);
    std::string at = path::normalize(where);
    ViewEngine::setAt(tree_, at, value);
    if (deaf_) return;
    for (auto& conn : conns_) {
        if (auto rel = path::relative(conn->path, at))
            queueLocked(conn, sseEvent("put", Json{{"path", "/" + *rel}, {"data", value}}));
        else if (path::relative(at, conn->path))
            queueLocked(conn,
                        sseEvent("put", Json{{"path", "/"},
                                             {"data", ViewEngine::select(nodeAt(tree_, conn->path),
                                                                         conn->spec)}}));
    }
}

// values must be an object; each key, which may itself hold slashes, is written at at/key, and
// streams at or below receive one "patch" carrying the whole object.
void LoopbackServer::update(const std::string& where, const Json& values) {
    std::lock_guard lock(mutex_);
    std::string at = path::normalize(where);
    for (auto it = values.begin(); it != values.end(); ++it)
        ViewEngine::setAt(tree_, path::concat(at, it.key()), it.value());
    // Under deaf_ the tree has already changed, so a stream learns of it only by reconnecting and
    // receiving a new first "put".
    if (deaf_) return;
    for (auto& conn : conns_) {
        if (auto rel = path::relative(conn->path, at))
            queueLocked(conn, sseEvent("patch", Json{{"path", "/" + *rel}, {"data", values}}));
        else if (path::relative(at, conn->path))
            queueLocked(conn,
                        sseEvent("put", Json{{"path", "/"},
                                             {"data", ViewEngine::select(nodeAt(tree_, conn->path),
                                                                         conn->spec)}}));
    }
}

void LoopbackServer::sendRaw(const std::vector<std::string>& pieces) {
    std::lock_guard lock(mutex_);
    for (auto& conn : conns_)
        for (const auto& piece : pieces)
            queueLocked(conn, piece);
}

// Clearing conns_ at once makes openStreamCount zero immediately and keeps later writes from these
// streams; the flag makes each provider return false.
void LoopbackServer::dropStreams() {
    std::lock_guard lock(mutex_);
    for (auto& conn : conns_)
        conn->drop = true;
    conns_.clear();
    cv_.notify_all();
}

// Stays in force until failWith(0).
void LoopbackServer::failWith(int status, std::string body) {
    std::lock_guard lock(mutex_);
    failStatus_ = status;
    failBody_ = std::move(body);
}

void LoopbackServer::setQuiet(bool quiet) {
    std::lock_guard lock(mutex_);
    quiet_ = quiet;
}

// Clearing firstSent_ lets the next first stream of every location receive the new pieces.
void LoopbackServer::sendFirst(std::vector<std::string> pieces) {
    std::lock_guard lock(mutex_);
    first_ = std::move(pieces);
    firstSent_.clear();
}

void LoopbackServer::setDeaf(bool deaf) {
    std::lock_guard lock(mutex_);
    deaf_ = deaf;
}

int LoopbackServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int LoopbackServer::openStreamCount() const {
    std::lock_guard lock(mutex_);
    return int(conns_.size());
}

// Returns a copy taken under the lock.
std::vector<std::string> LoopbackServer::targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

} // namespace rtdb_test
