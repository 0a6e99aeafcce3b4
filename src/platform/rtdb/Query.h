#pragma once

#include "platform/rtdb/Types.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::rtdb {

class Database;
class DatabaseReference;

// A location with an ordering and a window. Cheap to copy; keeps its database alive.
class Query {
public:
    // Orders the children by the value at a child path ("fields/data_inizio").
    Query orderByChild(std::string_view childPath) const;
    // Inclusive bounds of the window on the order value.
    Query startAt(std::string_view value) const;
    Query endAt(std::string_view value) const;

    // Attaches a listener; callbacks arrive on the main loop. A child-added listener first
    // receives every child in the window, in query order.
    Handle observe(EventType type, SnapshotCallback callback, CancelCallback cancel = {}) const;
    // Reads the value once: an object keyed by the matching children, or null.
    void observeSingleValue(SnapshotCallback callback, CancelCallback cancel = {}) const;
    void removeObserver(Handle handle) const;

    DatabaseReference ref() const;
    const QuerySpec& spec() const { return spec_; }
    const std::shared_ptr<Database>& database() const { return database_; }

protected:
    Query(std::shared_ptr<Database> database, QuerySpec spec)
        : database_(std::move(database)), spec_(std::move(spec)) {}

    std::shared_ptr<Database> database_;
    QuerySpec spec_;
};

} // namespace platform::rtdb
