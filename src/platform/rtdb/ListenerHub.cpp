/*
 * Keeps the views of one database with the listeners attached to them, and hands their callbacks
 * to the main loop. add, remove and the cancel calls change views_ under mutex_ and listeners_
 * under listenersMutex_, always taken in that order. apply and applyAll run a view function under
 * mutex_ and turn its changes into snapshot deliveries for each listener. enqueue places every
 * delivery in one Deliveries queue, which a single pending pump task drains on the main loop in 2
 * ms slices; no lock is held while a callback runs. A cancelled listener stays in listeners_,
 * flagged, until its posted cancel task takes its cancel callback and runs it.
 */
#include "platform/rtdb/ListenerHub.h"

#include <algorithm>
#include <chrono>

namespace platform::rtdb {

ListenerHub::ListenerHub(std::shared_ptr<MainLoop> loop) : loop_(std::move(loop)) {}

ListenerHub::Attached ListenerHub::add(const QuerySpec& spec, EventType type,
                                       SnapshotCallback callback, CancelCallback cancel) {
    std::lock_guard lock(mutex_);
    Attached out;
    // Handles start at 1 and only grow, so 0 never names a listener.
    out.handle = nextHandle_++;
    out.viewId = spec.identifier();
    auto it = views_.find(out.viewId);
    if (it == views_.end()) {
        // A new view gets a fresh serial. For example, a view dropped at serial 3 and attached
        // again gets 4, so a late apply or cancel still carrying 3 finds no match.
        it = views_.try_emplace(out.viewId, spec, nextSerial_++).first;
        out.newView = true;
    }
    out.serial = it->second.serial;
    it->second.listeners.push_back(out.handle);
    {
        std::lock_guard listeners(listenersMutex_);
        listeners_.emplace(out.handle,
                           Listener{out.viewId, type,
                                    std::make_shared<SnapshotCallback>(std::move(callback)),
                                    std::make_shared<CancelCallback>(std::move(cancel))});
    }
    // Only a child-added listener gets a replay, queued behind whatever is already waiting. On a
    // view not yet loaded, the children come later through dispatchLocked, when the load reports
    // them as added.
    if (type == EventType::ChildAdded && it->second.view.loaded()) {
        auto changes = it->second.view.current();
        std::vector<DataSnapshot> snapshots;
        snapshots.reserve(changes.size());
        for (auto& c : changes)
            snapshots.emplace_back(std::move(c.key), std::move(c.value));
        postSnapshots(out.handle, std::move(snapshots));
    }
    return out;
}

std::optional<std::string> ListenerHub::remove(Handle handle) {
    // Declared before the lock so the callbacks are destroyed after it is released: their
    // captures may own the database.
    std::optional<Listener> removed;
    std::lock_guard lock(mutex_);
    std::string viewId;
    bool cancelled = false;
    {
        std::lock_guard listeners(listenersMutex_);
        auto it = listeners_.find(handle);
        // An unknown or already taken handle changes nothing.
        if (it == listeners_.end()) return std::nullopt;
        viewId = it->second.viewId;
        cancelled = it->second.cancelled;
        removed = std::move(it->second);
        listeners_.erase(it);
    }
    // A cancelled handle is already out of its view's list. Erasing the entry here also means the
    // queued cancel task finds nothing in takeCancelled, so that cancel callback never runs.
    if (cancelled) return std::nullopt; // its view went with the cancellation
    auto view = views_.find(viewId);
    if (view == views_.end()) return std::nullopt;
    auto& list = view->second.listeners;
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
    if (!list.empty()) return std::nullopt;
    views_.erase(view);
    return viewId;
}

bool ListenerHub::apply(const std::string& viewId, std::uint64_t serial, const ViewFunction& fn) {
    std::lock_guard lock(mutex_);
    auto it = views_.find(viewId);
    // A serial mismatch means the id now belongs to a later view, so work started for the older
    // view is dropped.
    if (it == views_.end() || it->second.serial != serial) return false;
    auto changes = fn(it->second.view);
    if (!changes.empty()) dispatchLocked(it->second, changes);
    return true;
}

void ListenerHub::applyAll(const ViewFunction& fn) {
    std::lock_guard lock(mutex_);
    for (auto& [id, state] : views_) {
        auto changes = fn(state.view);
        if (!changes.empty()) dispatchLocked(state, changes);
    }
}

void ListenerHub::cancel(const std::string& viewId, std::uint64_t serial,
                         const DatabaseError& error) {
    std::lock_guard lock(mutex_);
    auto it = views_.find(viewId);
    if (it == views_.end() || it->second.serial != serial) return;
    cancelLocked(it, error);
}

std::vector<std::string>
ListenerHub::cancelWhere(const std::function<bool(const QuerySpec&)>& match,
                         const DatabaseError& error) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    // The successor is taken first because cancelLocked erases the element at it.
    for (auto it = views_.begin(); it != views_.end();) {
        auto next = std::next(it);
        if (match(it->second.view.spec())) {
            ids.push_back(it->first);
            cancelLocked(it, error);
        }
        it = next;
    }
    return ids;
}

void ListenerHub::cancelListener(Handle handle, const DatabaseError& error) {
    std::lock_guard lock(mutex_);
    std::lock_guard listeners(listenersMutex_);
    auto it = listeners_.find(handle);
    // The flag check means the cancel is posted at most once per listener.
    if (it == listeners_.end() || it->second.cancelled) return;
    auto view = views_.find(it->second.viewId);
    if (view != views_.end()) {
        auto& list = view->second.listeners;
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
        // Unlike remove, the emptied view's id is not returned.
        if (list.empty()) views_.erase(view);
    }
    it->second.cancelled = true;
    postCancel(handle, error);
}

void ListenerHub::cancelLocked(std::map<std::string, ViewState>::iterator it,
                               const DatabaseError& error) {
    std::lock_guard listeners(listenersMutex_);
    // Each listener is only flagged, not erased, so its cancel task can still find its callback.
    // The view goes as a whole, whatever its listeners.
    for (Handle h : it->second.listeners) {
        auto l = listeners_.find(h);
        if (l == listeners_.end()) continue;
        l->second.cancelled = true;
        postCancel(h, error);
    }
    views_.erase(it);
}

void ListenerHub::dispatchLocked(const ViewState& state, const std::vector<Change>& changes) {
    std::lock_guard listeners(listenersMutex_);
    for (Handle h : state.listeners) {
        auto l = listeners_.find(h);
        if (l == listeners_.end() || l->second.cancelled) continue;
        // A child-added listener takes only Added changes, and any other type takes only Changed.
        // For example, a batch with two Added and one Changed gives a child-added listener two
        // snapshots and a child-changed listener one.
        auto wanted =
            l->second.type == EventType::ChildAdded ? Change::Kind::Added : Change::Kind::Changed;
        std::vector<DataSnapshot> snapshots;
        for (const auto& c : changes)
            if (c.kind == wanted) snapshots.emplace_back(c.key, c.value);
        if (!snapshots.empty()) postSnapshots(h, std::move(snapshots));
    }
}

void ListenerHub::enqueue(Delivery delivery) {
    std::lock_guard lock(deliveryMutex_);
    // A delivery joins the queue a pump is still draining. finished is read under that queue's
    // mutex, so nothing lands in a queue whose last turn has already returned; otherwise a new
    // queue and a new pump start.
    if (auto current = deliveries_.lock()) {
        std::lock_guard items(current->mutex);
        if (!current->finished) {
            current->items.push_back(std::move(delivery));
            return;
        }
    }
    auto fresh = std::make_shared<Deliveries>();
    fresh->items.push_back(std::move(delivery));
    deliveries_ = fresh;
    schedulePump(std::move(fresh));
}

void ListenerHub::schedulePump(std::shared_ptr<Deliveries> deliveries) {
    std::weak_ptr<ListenerHub> weak = weak_from_this();
    // The task holds the hub weakly and owns the queue. A hub that is gone leaves the queue unrun.
    loop_->post([weak, deliveries = std::move(deliveries)] {
        if (auto self = weak.lock()) self->pump(deliveries);
    });
}

void ListenerHub::pump(const std::shared_ptr<Deliveries>& deliveries) {
    // A turn of the main loop hands over a slice of the callbacks; the rest follow in later
    // turns, after whatever else the loop has to run.
    constexpr auto kSlice = std::chrono::milliseconds(2);
    // The clock is checked only after a callback, so each turn runs at least one callback, however
    // long it takes.
    const auto until = std::chrono::steady_clock::now() + kSlice;
    for (;;) {
        std::function<void()> task;
        Handle handle = 0;
        DataSnapshot snapshot;
        {
            std::lock_guard lock(deliveries->mutex);
            if (deliveries->items.empty()) {
                deliveries->finished = true;
                return;
            }
            Delivery& front = deliveries->items.front();
            if (front.task) {
                task = std::move(front.task);
                deliveries->items.pop_front();
            } else {
                handle = front.handle;
                // A batch is handed over one snapshot per step, so a large batch spreads over
                // several turns. Its item leaves the queue with its last snapshot.
                snapshot = std::move(front.snapshots[front.next++]);
                if (front.next >= front.snapshots.size()) deliveries->items.pop_front();
            }
        }
        if (task) {
            task();
        } else if (auto callback = liveCallback(handle)) {
            // Looked up before each call: a callback may remove its own listener.
            if (*callback) (*callback)(snapshot);
        }
        if (std::chrono::steady_clock::now() >= until) {
            schedulePump(deliveries);
            return;
        }
    }
}

void ListenerHub::postSnapshots(Handle handle, std::vector<DataSnapshot> snapshots) {
    // Empty batches post nothing.
    if (snapshots.empty()) return;
    Delivery delivery;
    delivery.handle = handle;
    delivery.snapshots = std::move(snapshots);
    enqueue(std::move(delivery));
}

void ListenerHub::postCancel(Handle handle, const DatabaseError& error) {
    std::weak_ptr<ListenerHub> weak = weak_from_this();
    // The cancel callback runs only when the listener is still present and flagged. takeCancelled
    // then erases it, so it runs once.
    enqueue({[weak, handle, error] {
        auto self = weak.lock();
        if (!self) return;
        auto cancel = self->takeCancelled(handle);
        if (cancel && *cancel) (*cancel)(error);
    }});
}

std::shared_ptr<SnapshotCallback> ListenerHub::liveCallback(Handle handle) const {
    std::lock_guard lock(listenersMutex_);
    auto it = listeners_.find(handle);
    if (it == listeners_.end() || it->second.cancelled) return nullptr;
    return it->second.callback;
}

std::shared_ptr<CancelCallback> ListenerHub::takeCancelled(Handle handle) {
    std::optional<Listener> removed;
    std::lock_guard lock(listenersMutex_);
    auto it = listeners_.find(handle);
    if (it == listeners_.end() || !it->second.cancelled) return nullptr;
    auto cancel = std::move(it->second.cancel);
    // As in remove, the entry is destroyed after listenersMutex_ is released, because removed was
    // declared before the lock.
    removed = std::move(it->second);
    listeners_.erase(it);
    return cancel;
}

void ListenerHub::deliverValue(SnapshotCallback callback, DataSnapshot snapshot) {
    if (!callback) return;
    // One-off answers share the queue with listener deliveries, so they keep posting order. They
    // carry no handle, so remove cannot stop them.
    enqueue(
        {[callback = std::move(callback), snapshot = std::move(snapshot)] { callback(snapshot); }});
}

void ListenerHub::deliverError(CancelCallback cancel, DatabaseError error) {
    if (!cancel) return;
    enqueue({[cancel = std::move(cancel), error = std::move(error)] { cancel(error); }});
}

std::size_t ListenerHub::listenerCount() const {
    std::lock_guard lock(listenersMutex_);
    return listeners_.size();
}

std::vector<QuerySpec> ListenerHub::unloadedViews() const {
    std::lock_guard lock(mutex_);
    std::vector<QuerySpec> out;
    for (const auto& [id, state] : views_)
        if (!state.view.loaded()) out.push_back(state.view.spec());
    return out;
}

} // namespace platform::rtdb
