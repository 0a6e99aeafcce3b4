#pragma once

#include "platform/Dispatch.h"
#include "platform/rtdb/Types.h"
#include "platform/rtdb/ViewEngine.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::rtdb {

// The listeners of one database and the views they watch. Thread-safe. Callbacks run on the main
// loop in the order posted, a slice per turn, with no lock held; a listener removed on the main
// thread gets none afterwards. Its place in the data flow and its lock order: docs/code-map.md.
class ListenerHub : public std::enable_shared_from_this<ListenerHub> {
public:
    using View = ViewEngine::View;
    using Change = ViewEngine::Change;
    using ViewFunction = std::function<std::vector<Change>(View&)>;

    explicit ListenerHub(std::shared_ptr<MainLoop> loop);

    struct Attached {
        Handle handle = 0;
        std::string viewId;
        std::uint64_t serial = 0; // tells a view apart from a later one with the same id
        bool newView = false;     // the backend has to load it
    };
    // Registers a listener. On a loaded view a child-added listener receives every child now,
    // in query order; a child-changed listener receives nothing until something changes.
    Attached add(const QuerySpec& spec, EventType type, SnapshotCallback callback,
                 CancelCallback cancel);
    // Forgets a listener (an unknown handle is ignored). When its view has no listener left the
    // view is dropped and its id answered, so the backend can stop feeding it.
    std::optional<std::string> remove(Handle handle);

    // Runs `fn` on the view, when that view still exists, and hands its changes to the
    // listeners. Answers false when the view is gone.
    bool apply(const std::string& viewId, std::uint64_t serial, const ViewFunction& fn);
    // The same on every view.
    void applyAll(const ViewFunction& fn);
    // Cancels every listener of the view with the error and drops the view.
    void cancel(const std::string& viewId, std::uint64_t serial, const DatabaseError& error);
    // Cancels the views whose location and query match; answers their ids.
    std::vector<std::string> cancelWhere(const std::function<bool(const QuerySpec&)>& match,
                                         const DatabaseError& error);
    // Cancels one listener.
    void cancelListener(Handle handle, const DatabaseError& error);

    // One-off answers of single reads, on the main loop.
    void deliverValue(SnapshotCallback callback, DataSnapshot snapshot);
    void deliverError(CancelCallback cancel, DatabaseError error);

    std::size_t listenerCount() const;
    // The location and query of each view that has listeners but no first state yet.
    std::vector<QuerySpec> unloadedViews() const;

private:
    struct Listener {
        std::string viewId;
        EventType type;
        std::shared_ptr<SnapshotCallback> callback;
        std::shared_ptr<CancelCallback> cancel;
        bool cancelled = false;
    };
    struct ViewState {
        explicit ViewState(QuerySpec spec, std::uint64_t serial)
            : view(std::move(spec)), serial(serial) {}
        View view;
        std::uint64_t serial;
        std::vector<Handle> listeners;
    };

    void dispatchLocked(const ViewState& state, const std::vector<Change>& changes);
    void postSnapshots(Handle handle, std::vector<DataSnapshot> snapshots);
    void cancelLocked(std::map<std::string, ViewState>::iterator it, const DatabaseError& error);
    void postCancel(Handle handle, const DatabaseError& error);
    std::shared_ptr<SnapshotCallback> liveCallback(Handle handle) const;
    std::shared_ptr<CancelCallback> takeCancelled(Handle handle);

    // One posted callback, or a listener's snapshots still to be handed over.
    struct Delivery {
        std::function<void()> task;
        Handle handle = 0;
        std::vector<DataSnapshot> snapshots;
        std::size_t next = 0;
    };
    // What waits for the main loop. Only the loop's pending task owns it (the hub looks at it
    // weakly), so a callback that owns the database makes no cycle with the hub.
    struct Deliveries {
        std::mutex mutex;
        std::deque<Delivery> items;
        bool finished = false; // emptied by its last turn; later deliveries start a new one
    };
    void enqueue(Delivery delivery);
    void schedulePump(std::shared_ptr<Deliveries> deliveries);
    void pump(const std::shared_ptr<Deliveries>& deliveries);

    std::shared_ptr<MainLoop> loop_;
    std::mutex deliveryMutex_; // after mutex_ and listenersMutex_
    std::weak_ptr<Deliveries> deliveries_;
    mutable std::mutex mutex_; // the views
    // The listeners, after mutex_; apart so that pump never waits for a view being loaded.
    mutable std::mutex listenersMutex_;
    std::map<Handle, Listener> listeners_;
    std::map<std::string, ViewState> views_;
    Handle nextHandle_ = 1;
    std::uint64_t nextSerial_ = 1;
};

} // namespace platform::rtdb
