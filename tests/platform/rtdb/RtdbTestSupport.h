/*
 * Gives the database tests a shared setup: a test platform with a fake clock and a manual main
 * loop, a recorder of child events, and two interchangeable harnesses. One harness builds a
 * Database over an in-process LocalBackend, the other over a RestBackend talking to a
 * LoopbackServer. A test holds a TestPlatform, builds a harness from a starting tree and attaches
 * a Recorder to a query of database(). It then changes the tree through the harness and pumps the
 * loop with waitFor until the recorder has heard the result.
 */
#pragma once

#include "LoopbackServer.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "platform/rtdb/LocalBackend.h"
#include "platform/rtdb/RestBackend.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rtdb_test {

using platform::Json;
using namespace platform::rtdb;

// A fake clock, a manual main loop and a temporary home for one test.
struct TestPlatform {
    testing_support::TempDir dir;
    // Built from dir's path, so dir must stay declared first: members are built in declaration
    // order and destroyed in reverse.
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), testing_support::romeTime("2024-01-05 10:00:00"))};
    platform::ManualMainLoop& loop() { return *scoped.get().manualLoop(); }
    // Pumps the main loop until the predicate holds (bounded: events come from other threads).
    bool waitFor(const std::function<bool()>& done) {
        // The result is what runUntil reports, with the wait capped at ten seconds.
        return loop().runUntil(done, std::chrono::seconds(10));
    }
};

// What the listeners of one query heard.
struct Recorder {
    std::vector<std::pair<std::string, Json>> added;
    std::vector<std::pair<std::string, Json>> changed;
    std::vector<DatabaseError> cancelled;
    // Zero until attach stores the handles that observe returns.
    Handle addedHandle = 0;
    Handle changedHandle = 0;

    void attach(const Query& query) {
        // The lambdas capture this, so the Recorder must outlive the listeners. Each cancelled
        // listener appends its own error to the one shared list.
        addedHandle = query.observe(
            EventType::ChildAdded,
            [this](const DataSnapshot& s) { added.emplace_back(s.key(), s.value()); },
            [this](const DatabaseError& e) { cancelled.push_back(e); });
        changedHandle = query.observe(
            EventType::ChildChanged,
            [this](const DataSnapshot& s) { changed.emplace_back(s.key(), s.value()); },
            [this](const DatabaseError& e) { cancelled.push_back(e); });
    }
    // In arrival order, duplicates kept.
    std::vector<std::string> addedKeys() const {
        std::vector<std::string> keys;
        for (const auto& [k, v] : added)
            keys.push_back(k);
        return keys;
    }
    bool heardAdded(const std::string& key) const {
        for (const auto& [k, v] : added)
            if (k == key) return true;
        return false;
    }
};

// Fast reconnection for tests.
inline RestOptions fastOptions(const std::filesystem::path& cache) {
    // Reconnects start at 10 ms and are capped at 40 ms, and a zero write interval writes the
    // cache at once, keeping test waits short.
    RestOptions o;
    o.reconnectDelay = std::chrono::milliseconds(10);
    o.reconnectDelayMax = std::chrono::milliseconds(40);
    o.cacheDirectory = cache;
    o.cacheWriteInterval = std::chrono::milliseconds(0);
    return o;
}

// One backend with a way to change its tree as the cloud would.
class Harness {
public:
    virtual ~Harness() = default;
    virtual std::shared_ptr<Database> database() = 0;
    virtual void set(const std::string& path, Json value) = 0;
    virtual void update(const std::string& path, const Json& values) = 0;
    // The database cancels the listeners at the location.
    virtual void cancel(const std::string& path) = 0;
    // Whether the database serves this many streams, so a write reaches them as a change.
    virtual bool serving(int) { return true; }
};

class LocalHarness final : public Harness {
public:
    explicit LocalHarness(Json tree)
        : backend_(std::make_shared<LocalBackend>(std::move(tree))),
          database_(std::make_shared<Database>(backend_)) {}
    std::shared_ptr<Database> database() override { return database_; }
    void set(const std::string& path, Json value) override {
        backend_->set(path, std::move(value));
    }
    void update(const std::string& path, const Json& values) override {
        backend_->update(path, values);
    }
    void cancel(const std::string& path) override {
        // The error goes straight to the local backend at the given path.
        backend_->cancel(path, DatabaseError{ErrorCode::Cancelled, "Permission denied"});
    }

private:
    std::shared_ptr<LocalBackend> backend_;
    std::shared_ptr<Database> database_;
};

class RestHarness final : public Harness {
public:
    RestHarness(Json tree, const std::filesystem::path& cache) {
        server_.setTree(std::move(tree));
        database_ = std::make_shared<Database>(
            std::make_shared<RestBackend>(server_.url(), fastOptions(cache)));
    }
    ~RestHarness() override { database_.reset(); } // the client goes before the server
    std::shared_ptr<Database> database() override { return database_; }
    void set(const std::string& path, Json value) override { server_.set(path, std::move(value)); }
    void update(const std::string& path, const Json& values) override {
        server_.update(path, values);
    }
    void cancel(const std::string&) override {
        // The path is ignored; a raw cancel event is sent through the server.
        server_.sendRaw({sseEvent("cancel", Json("Permission denied"))});
    }
    // True once at least that many streams are open; for example, serving(2) is false while one
    // stream is open.
    bool serving(int streams) override { return server_.openStreamCount() >= streams; }
    LoopbackServer& server() { return server_; }

private:
    LoopbackServer server_;
    std::shared_ptr<Database> database_;
};

} // namespace rtdb_test
