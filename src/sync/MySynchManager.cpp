/*
 * Carries child reports from the realtime database into the store for one kind of record. attach
 * registers a listener whose callback only queues a Report in inbox_. schedulePreparingLocked then
 * starts prepareAhead on the background queue, which runs prepare and moves reports into ready_,
 * at most kLookahead ahead, and starts drain. drain stores the reports in arrival order in runs of
 * up to kRunLength inside one SaveGroup, then calls runStored and posts one notification per
 * stored report. preparing_ and draining_, guarded by inboxLock_, keep at most one of each worker
 * scheduled, and detached_ makes both drop whatever is queued.
 */
#include "sync/MySynchManager.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/rtdb/Database.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/StoreLock.h"
#include "sync/MyNetworkManager.h"
#include "util/MyUtils.h"

using platform::Json;
using platform::rtdb::DatabaseError;
using platform::rtdb::DataSnapshot;
using platform::rtdb::EventType;

MySynchManager::MySynchManager(Texts texts) : texts_(std::move(texts)) {}

platform::rtdb::DatabaseReference MySynchManager::root() {
    return platform::rtdb::Database::instance()->reference("prod");
}

// --- registry forwarders ---

std::shared_ptr<MyNetworkDataHandler> MySynchManager::getHandlerForPath(const std::string& path,
                                                                        const std::string& type) {
    // synchObject_ is recursive, so attachOnce and attachPair can hold it while they call these
    // forwarders on the same thread.
    std::lock_guard lock(synchObject_);
    return MyApp::networkManager()->getHandlerFromList(handlers_, path, type);
}

std::shared_ptr<MyNetworkDataHandler>
MySynchManager::addHandler(platform::rtdb::Handle handle,
                           const platform::rtdb::DatabaseReference& ref, const std::string& type) {
    std::lock_guard lock(synchObject_);
    return MyApp::networkManager()->addHandlerToList(handlers_, handle, ref, type);
}

void MySynchManager::removeHandlerForPath(const std::string& path) {
    std::lock_guard lock(synchObject_);
    MyApp::networkManager()->removeHandlerFromList(handlers_, path);
}

void MySynchManager::removeHandlerForPath(const std::string& path, const std::string& type) {
    std::lock_guard lock(synchObject_);
    MyApp::networkManager()->removeHandlerFromList(handlers_, path, type);
}

void MySynchManager::removeAllHandlers() {
    // Set before the lock is taken, so prepareAhead and drain start dropping queued reports even
    // while another caller holds the registry; attach clears it again.
    detached_ = true;
    std::lock_guard lock(synchObject_);
    MyApp::networkManager()->removeAllHandlers(handlers_);
}

std::size_t MySynchManager::handlerCount() const {
    std::lock_guard lock(synchObject_);
    return handlers_.size();
}

// --- attaching ---

platform::rtdb::Handle MySynchManager::attach(const platform::rtdb::Query& query, Change change) {
    // A new attach revives a manager that removeAllHandlers had detached, so its reports are
    // queued and stored again.
    detached_ = false;
    // The child callback holds only a weak reference, so a listener outliving the manager does
    // nothing; a manager not owned by a shared_ptr has an empty weak_from_this and receives
    // nothing.
    std::weak_ptr<MySynchManager> weak = weak_from_this();
    const bool added = change == Change::Added;
    // Copied so that the cancel callback needs no manager and can still log after the manager is
    // gone.
    auto texts = texts_;
    auto onChild = [weak, added](const DataSnapshot& snapshot) {
        // The client calls back on the main loop: hand the work over at once.
        if (auto self = weak.lock()) self->receive({snapshot, added});
    };
    auto onCancel = [texts](const DatabaseError& error) {
        logError(texts.className + ":" + texts.synchOperation, error);
        MyApp::networkManager()->listenerCancelled(texts.className + ":" + texts.synchOperation +
                                                   " with error: " + error.description());
    };
    // Added observes ChildAdded and Updated observes ChildChanged; the returned handle is what
    // addHandler records.
    return query.observe(added ? EventType::ChildAdded : EventType::ChildChanged,
                         std::move(onChild), std::move(onCancel));
}

void MySynchManager::receive(Report report) {
    std::lock_guard lock(inboxLock_);
    inbox_.push_back(std::move(report));
    // Takes only inboxLock_ and never the store, so the listener's thread is held no longer than a
    // push.
    schedulePreparingLocked();
}

void MySynchManager::schedulePreparingLocked() {
    // Nothing is scheduled while a prepareAhead runs (it keeps taking from inbox_ itself), when
    // nothing waits, or when kLookahead = 128 reports are already prepared.
    if (preparing_ || inbox_.empty() || ready_.size() >= kLookahead) return;
    preparing_ = true;
    std::weak_ptr<MySynchManager> weak = weak_from_this();
    onBackground([weak] {
        if (auto self = weak.lock()) self->prepareAhead();
    });
}

std::shared_ptr<const void> MySynchManager::prepare(const platform::rtdb::DataSnapshot& snapshot) {
    (void)snapshot.value();
    return nullptr;
}

void MySynchManager::storePrepared(const platform::rtdb::DataSnapshot& snapshot, bool live,
                                   const std::shared_ptr<const void>&) {
    // Ignores the preparation and forwards to the kind's store; drain always passes live = true,
    // while readAll calls store directly with false.
    store(snapshot.key(), snapshot.value(), live);
}

// prepare runs without inboxLock_, so reports keep arriving meanwhile; the loop ends only under
// the lock, clearing preparing_ there so that the next receive can schedule a new pass.
void MySynchManager::prepareAhead() {
    for (;;) {
        Report report;
        {
            std::lock_guard lock(inboxLock_);
            // A detached manager drops what it has not prepared yet.
            if (detached_) inbox_.clear();
            if (inbox_.empty() || ready_.size() >= kLookahead) {
                preparing_ = false;
                return;
            }
            report = std::move(inbox_.front());
            inbox_.pop_front();
        }
        report.prepared = prepare(report.snapshot);
        std::lock_guard lock(inboxLock_);
        // Only one prepareAhead runs at a time and it takes from the front of inbox_, so ready_
        // keeps arrival order.
        ready_.push_back(std::move(report));
        // draining_ keeps a single drain queued or running; only drain clears it, under this same
        // lock, when it finds ready_ empty.
        if (!draining_) {
            draining_ = true;
            std::weak_ptr<MySynchManager> weak = weak_from_this();
            onBackground([weak] {
                if (auto self = weak.lock()) self->drain();
            });
        }
    }
}

void MySynchManager::drain() {
    // A run is bounded so that the store lock is let go often and the first records of a large
    // first synchronisation are announced early; it also ends as soon as another thread wants
    // the store (a screen reading it), which then goes first.
    for (;;) {
        // Takes the oldest prepared report. With kLookahead = 128, preparing restarts only once
        // ready_ is down to 64, so prepareAhead refills about 64 at a time; a detached manager
        // empties both queues first, which ends the run.
        auto next = [this]() -> std::optional<Report> {
            std::lock_guard lock(inboxLock_);
            if (detached_) {
                inbox_.clear();
                ready_.clear();
            }
            if (ready_.empty()) return std::nullopt;
            Report report = std::move(ready_.front());
            ready_.pop_front();
            // Prepared in batches, not one report per pop.
            if (ready_.size() <= kLookahead / 2) schedulePreparingLocked();
            return report;
        };
        // Pointers into texts_, which lives as long as the manager, so nothing is copied until the
        // posts after the commit.
        std::vector<const std::string*> announcements;
        // The run's reports once stored: freeing their records is left to another thread, so
        // that the next run starts at once (the stores go one after the other; freeing need not).
        auto spent = std::make_shared<std::vector<Report>>();
        spent->reserve(kRunLength);
        // Taken inside the run's group and waited on only after it ends, so the wait happens
        // outside the commit.
        std::shared_ptr<store::PersistentStoreCoordinator::Checkpointer> checkpoints;
        {
            // Each record is saved when it is stored; the run reaches the file in one commit,
            // before any of it is announced.
            MyCoreDataManager::SaveGroup group;
            for (std::size_t stored = 0; stored < kRunLength;) {
                // A run always stores at least one report before yielding, so a store that is
                // wanted all the time cannot stall synchronisation entirely.
                if (stored > 0 && store::StoreLock::wanted()) break;
                // A quit ends the run with what it stored, as one commit.
                if (platform::ThreadPoolQueue::stopRequested()) break;
                auto report = next();
                if (!report) break;
                const auto& [snapshot, added, prepared] = *report;
                logMethod(texts_.className + ":" + texts_.synchOperation +
                          (added ? ":ChildAdded" : ":ChildUpdated"));
                // A prepared report is a record by the contract of prepare, so only unprepared
                // ones are checked. A null value is dropped silently and a non-object is logged;
                // neither counts toward kRunLength nor is announced.
                if (!prepared) {
                    if (snapshot.value().is_null()) continue;
                    if (!isRecord(snapshot.value())) {
                        logSkipped(texts_, snapshot.key());
                        continue;
                    }
                }
                {
                    MyCoreDataManager::SaveGroup record;
                    storePrepared(snapshot, true, prepared);
                }
                ++stored;
                // Added or updated, as the listener that reported it; all of them are posted only
                // after the run's group has ended.
                announcements.push_back(added ? &texts_.addedNotification
                                              : &texts_.updatedNotification);
                spent->push_back(std::move(*report));
            }
            // Without a coordinator there is no checkpoint to wait for after the run.
            if (auto coordinator = MyApp::coreDataManager()->persistentStoreCoordinator())
                checkpoints = coordinator->checkpointer();
        }
        // Called for every run, including an empty one.
        runStored();
        for (const auto* name : announcements)
            post(*name);
        if (!spent->empty()) onBackground([spent = std::move(spent)] { spent->clear(); });
        // On a quit drain returns with draining_ still set, so no further drain is scheduled.
        if (platform::ThreadPoolQueue::stopRequested()) return;
        // Checkpoints copy the log beside the runs; one that has fallen far behind is let
        // finish, so that the log starts over.
        if (checkpoints) checkpoints->waitWhileBehind(std::chrono::seconds(1));
        store::StoreLock::giveWay();
        std::lock_guard lock(inboxLock_);
        // Checked under the lock that prepareAhead pushes under: a report pushed after draining_
        // is cleared schedules a new drain, and none stays in ready_ unseen.
        if (ready_.empty()) {
            // What is still received is being prepared, and starts a drain again.
            draining_ = false;
            return;
        }
    }
}

// synchObject_ is held across the lookup and both adds, so two callers cannot both attach. Only
// the update listener's presence decides; the added listener is attached only if it is missing.
void MySynchManager::attachOnce(const platform::rtdb::Query& query) {
    std::lock_guard lock(synchObject_);
    auto ref = node();
    // The node's string form is the path that the registry is searched by.
    const std::string path = ref.toString();
    if (getHandlerForPath(path, MyNetworkDataHandler::HANDLER_TYPE_UPDATE)) return;
    addHandler(attach(query, Change::Updated), ref, MyNetworkDataHandler::HANDLER_TYPE_UPDATE);
    if (!getHandlerForPath(path, MyNetworkDataHandler::HANDLER_TYPE_ADDED)) {
        addHandler(attach(query, Change::Added), ref, MyNetworkDataHandler::HANDLER_TYPE_ADDED);
    }
}

// There is no lookup: every call attaches two new listeners to the query, whatever the registry
// holds for the node.
void MySynchManager::attachPair(const platform::rtdb::Query& query, const std::string& logText) {
    logMethod(logText);
    std::lock_guard lock(synchObject_);
    auto ref = node();
    addHandler(attach(query, Change::Updated), ref, MyNetworkDataHandler::HANDLER_TYPE_UPDATE);
    addHandler(attach(query, Change::Added), ref, MyNetworkDataHandler::HANDLER_TYPE_ADDED);
}

// --- one-shot reads ---

void MySynchManager::readAll() {
    logMethod(texts_.className + ":" + texts_.getAllOperation);
    // The snapshot is handled on the background queue, records are stored with live = false, and
    // one added notification covers the whole node.
    std::weak_ptr<MySynchManager> weak = weak_from_this();
    auto texts = texts_;
    std::lock_guard lock(synchObject_);
    node().observeSingleValue(
        [weak, texts](const DataSnapshot& snapshot) {
            onBackground([weak, texts, snapshot] {
                auto self = weak.lock();
                if (!self) return;
                logMethod(texts.className + ":" + texts.getAllOperation + ":response");
                const Json& value = snapshot.value();
                // An absent or non-object node stores nothing and posts nothing.
                if (!value.is_object()) return;
                {
                    // One commit for the node; released before anyone is told.
                    MyCoreDataManager::SaveGroup group;
                    for (const auto& [key, record] : value.items()) {
                        // A quit commits what was stored so far; the next start reads it all.
                        if (platform::ThreadPoolQueue::stopRequested()) break;
                        if (!isRecord(record)) {
                            // Null children are skipped quietly; other non-objects are logged.
                            if (!record.is_null()) logSkipped(texts, key);
                            continue;
                        }
                        MyCoreDataManager::SaveGroup one;
                        self->store(key, record, false);
                    }
                }
                // Posted whenever the object had children, even if every child was skipped or a
                // quit stopped the loop early.
                if (!value.empty()) self->post(texts.addedNotification);
            });
        },
        [texts](const DatabaseError& error) {
            logError(texts.className + ":" + texts.getAllOperation, error);
        });
}

// --- helpers ---

void MySynchManager::post(const std::string& name) const {
    // The payload is always an empty object, so receivers learn only the notification's name.
    platform::current().notifications->post(name, Json::object());
}

bool MySynchManager::isRecord(const Json& value) {
    return value.is_object();
}

void MySynchManager::onBackground(std::function<void()> task) {
    platform::current().background->post(std::move(task));
}

void MySynchManager::logMethod(const std::string& text) {
    MyUtils::logCurrentMethod(text);
}

void MySynchManager::logError(const std::string& operation, const DatabaseError& error) {
    platform::log(operation + " with error: " + error.description());
}

void MySynchManager::logSkipped(const Texts& texts, const std::string& key) {
    platform::log(texts.className + ": the value of \"" + key +
                  "\" is not a record object; skipped");
}

platform::GenericError MySynchManager::genericError() {
    return MyUtils::createGenericErrorWithCode(0);
}
