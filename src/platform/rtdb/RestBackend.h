#pragma once

#include "platform/Clock.h"
#include "platform/rtdb/Backend.h"
#include "platform/rtdb/EventStreamParser.h"
#include "platform/rtdb/ListenerHub.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::rtdb {

struct RestOptions {
    // Sent as the "auth" parameter; never written to the log.
    std::string authToken;
    // Where persistence keeps the last children of each location; empty: <caches>/rtdb.
    std::filesystem::path cacheDirectory;
    // Waits between reconnections: the first, doubled after each failure up to the longest.
    std::chrono::milliseconds reconnectDelay{1000};
    std::chrono::milliseconds reconnectDelayMax{60000};
    // A stream that brings nothing, not even a keep-alive, for this long is reconnected.
    std::chrono::milliseconds silenceTimeout{90000};
    std::chrono::milliseconds connectTimeout{15000};
    // A single read that receives nothing for this long fails.
    std::chrono::milliseconds readStallTimeout{30000};
    // The largest event (or single read answer) accepted; all streams together hold at most
    // this much of unfinished events.
    std::size_t maxEventBytes = std::size_t(64) << 20;
    // Changes are written to the disk cache at most this often.
    std::chrono::milliseconds cacheWriteInterval{1000};
    // Times the wait before catching up after a malformed event; null: the steady clock.
    std::shared_ptr<const Clock> catchUpClock;
};

// A client of the REST streaming protocol of realtime JSON databases: one server-sent event
// stream per distinct location and query, reconnected with back-off; single reads are plain
// GETs. Network work runs on threads of its own; callbacks arrive on the main loop.
class RestBackend final : public Backend {
public:
    // `baseUrl`: "https://host" or "http://127.0.0.1:8080/prefix".
    RestBackend(std::string baseUrl, RestOptions options = {});
    // Stops every stream and read and writes what the disk cache still lacks.
    ~RestBackend() override;
    RestBackend(const RestBackend&) = delete;
    RestBackend& operator=(const RestBackend&) = delete;

    // Null when the address can serve as a base URL; the reason otherwise.
    static std::optional<std::string> checkBaseUrl(std::string_view url);

    Handle observe(const QuerySpec& spec, EventType type, SnapshotCallback callback,
                   CancelCallback cancel) override;
    void observeSingleValue(const QuerySpec& spec, SnapshotCallback callback,
                            CancelCallback cancel) override;
    void removeObserver(Handle handle) override;
    std::string locationText(std::string_view path) const override;
    void setPersistenceEnabled(bool enabled) override;
    std::vector<std::string> waitingLocations() const override;

    // The request address of a location or query, auth included when asked.
    std::string requestUrl(const QuerySpec& spec, bool withAuth) const;
    // The cache file of a location and order-by child.
    std::filesystem::path cacheFile(const QuerySpec& spec) const;
    // The text with the auth token masked.
    std::string redact(std::string text) const;
    // The number of streams running (tests).
    std::size_t streamCount() const;

    class Stream;
    class Read;

private:
    friend class Stream;
    friend class Read;
    void streamCancelled(Stream& stream, const DatabaseError& error);
    void logLine(const std::string& text) const;
    void reapLocked();

    std::string base_;
    RestOptions options_;
    std::shared_ptr<ListenerHub> hub_;
    std::shared_ptr<EventStreamParser::SharedBudget> budget_;
    mutable std::mutex mutex_; // streams and reads; taken before the hub's lock
    std::map<std::string, std::shared_ptr<Stream>> streams_;
    std::vector<std::shared_ptr<Stream>> stopping_;
    std::vector<std::shared_ptr<Read>> reads_;
    bool persistence_ = false;
};

} // namespace platform::rtdb
