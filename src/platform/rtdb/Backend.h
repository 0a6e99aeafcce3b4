#pragma once

#include "platform/rtdb/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::rtdb {

// Where a database's data comes from. Callbacks arrive on the main loop; every operation may be
// called from any thread.
class Backend {
public:
    virtual ~Backend() = default;

    // Attaches a child-added or child-changed listener to a location or query.
    virtual Handle observe(const QuerySpec& spec, EventType type, SnapshotCallback callback,
                           CancelCallback cancel) = 0;
    // Reads the value of a location or query once; a failed read calls `cancel`.
    virtual void observeSingleValue(const QuerySpec& spec, SnapshotCallback callback,
                                    CancelCallback cancel) = 0;
    // Detaches a listener; unknown handles are ignored. Called on the main thread, no callback
    // of that listener runs after it returns.
    virtual void removeObserver(Handle handle) = 0;
    // The absolute text of a location, unique per location.
    virtual std::string locationText(std::string_view path) const = 0;
    // The locations (with their query) of attached listeners that have not yet received the
    // first state of what they watch.
    virtual std::vector<std::string> waitingLocations() const { return {}; }

protected:
    // The texts of waitingLocations for the specs of a hub's unloaded views.
    std::vector<std::string> describeLocations(const std::vector<QuerySpec>& specs) const {
        std::vector<std::string> out;
        for (const auto& spec : specs)
            out.push_back(locationText(spec.path) + (spec.isPlainLocation() ? "" : " (query)"));
        return out;
    }

public:
    // Keeps what the listeners see on disk so a later start can show it before going online.
    virtual void setPersistenceEnabled(bool) {}
};

} // namespace platform::rtdb
