#pragma once

#include "platform/Json.h"
#include "platform/rtdb/Node.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::rtdb {

// Identifies one attached listener; 0 is never handed out.
using Handle = std::uint64_t;

enum class EventType { ChildAdded, ChildChanged };

enum class ErrorCode {
    PermissionDenied, // 401 / 403, or a token the server no longer accepts
    NotFound,         // 404
    BadRequest,       // 400 and other refusals that a retry cannot mend
    Cancelled,        // the server cancelled the listener
    AuthRevoked,      // the server revoked the credentials of a live stream
    NetworkError,     // a single read that could not reach the server
    InvalidData,      // an answer that is not the JSON the protocol promises
    TooLarge,         // an event or answer above the size cap
    Unavailable,      // reads made to fail on purpose (test double)
};

// Why a listener or a read was cancelled.
struct DatabaseError {
    ErrorCode code = ErrorCode::Unavailable;
    std::string message;

    std::string description() const;
    bool operator==(const DatabaseError&) const = default;
};

// A child, or the value of a location or query, as the database reported it. A location that
// holds nothing has a null value. A value read from a tree becomes a Json the first time it is
// asked for (on whichever thread asks), and copies of the snapshot share it.
class DataSnapshot {
public:
    DataSnapshot() = default;
    DataSnapshot(std::string key, std::shared_ptr<const Json> value)
        : key_(std::move(key)), value_(std::move(value)) {}
    DataSnapshot(std::string key, NodePtr node);

    const std::string& key() const { return key_; }
    const Json& value() const;
    bool exists() const;
    // The children of an object value in key order, each a snapshot of its own; none for null,
    // nullopt for any other value. A value read from a tree is not made a Json whole: each child
    // becomes one when it is asked for.
    std::optional<std::vector<DataSnapshot>> children() const;
    // The value at a child path ("fields/data_inizio"), null when there is none; only that part
    // is read.
    Json childValue(std::string_view childPath) const;
    // The part of the tree the value is read from, when it is: two snapshots with the same
    // source hold the same value (the tree never changes in place), without reading either.
    std::shared_ptr<const void> source() const;

private:
    struct Lazy {
        explicit Lazy(NodePtr n) : node(std::move(n)) {}
        NodePtr node;
        std::once_flag once;
        Json value;
    };
    std::string key_;
    std::shared_ptr<const Json> value_;
    std::shared_ptr<Lazy> lazy_;
};

using SnapshotCallback = std::function<void(const DataSnapshot&)>;
using CancelCallback = std::function<void(const DatabaseError&)>;

// A location plus an optional ordering and window. Values of the window are texts.
struct QuerySpec {
    std::string path;         // segments joined by "/", no leading or trailing "/"; "" is the root
    std::string orderByChild; // a child path, may hold "/"; empty: children ordered by key
    std::optional<std::string> startAt;
    std::optional<std::string> endAt;

    bool hasWindow() const { return startAt || endAt; }
    bool isPlainLocation() const { return orderByChild.empty() && !hasWindow(); }
    // One text per distinct location and query; two specs share a view when these are equal.
    std::string identifier() const;
    bool operator==(const QuerySpec&) const = default;
};

namespace path {
// Splits at "/", dropping empty segments, so "a//b/" is "a/b".
std::vector<std::string> split(std::string_view text);
std::string join(const std::vector<std::string>& segments);
std::string normalize(std::string_view text);
// Whether a path from a server names no child by its keys: a segment that is empty, "." or
// "..". One slash may open the path and one may end it; "/" and "" are the root.
bool isMalformed(std::string_view text);
// "a/b" + "c/d" → "a/b/c/d".
std::string concat(std::string_view base, std::string_view rest);
// The first and the last segment; "" for the root.
std::string firstSegment(std::string_view normalized);
std::string lastSegment(std::string_view normalized);
// When `inner` lies at or below `outer`, the rest of `inner` after it ("" when equal).
std::optional<std::string> relative(std::string_view outer, std::string_view inner);
} // namespace path

} // namespace platform::rtdb
