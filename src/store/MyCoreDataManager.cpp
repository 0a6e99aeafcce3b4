/*
 * Owns the app's one SQLite-backed store stack (model, coordinator and context, each built once on
 * first use) and wraps fetches, inserts, deletes and saves of it under the store lock. A failed
 * save keeps its changes in the context, is reported once through a notification and is retried on
 * a doubling timer until a save goes through. A store found corrupt, at open or by any later fetch
 * or save, is moved aside and replaced by an empty one; the generation counter moves on and the
 * forgetter and replaced handler are told, at once or when they are registered. SaveGroup gathers
 * the saves made inside it into one transaction committed when the outermost group ends. Actions
 * queued with whenCommitted run once nothing is unsaved and no transaction is open, and the
 * lock-free committed reads decline whenever the context may hold unsaved rows.
 */
#include "store/MyCoreDataManager.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "store/DB_Constants.h"
#include "store/DB_EventLeaders.h"
#include "store/DB_EventType.h"
#include "store/DB_Events.h"
#include "store/DB_Media.h"
#include "store/DB_News.h"
#include "store/MyDBManager.h"
#include "store/StoreLock.h"
#include "util/MyUtils.h"

#include <algorithm>

namespace fs = std::filesystem;
using store::Predicate;
using store::Rows;

namespace {

std::string describe(const std::optional<store::StoreError>& e) {
    return e ? e->message : "(null)";
}

// Moves the file and its WAL companions aside under one stamp; the store is a cache of the
// cloud, so a fresh one refills. Returns the new name of the main file.
std::optional<fs::path> moveAside(const fs::path& path) {
    // Example: "MyDataBase.sqlite-wal" becomes "MyDataBase.sqlite-wal" followed by ".corrupt-" and
    // the stamp, the same stamp as the main file.
    std::string suffix = ".corrupt-" + MyUtils::getCurrentTimestampString();
    std::optional<fs::path> moved;
    // The empty companion is the main file and comes first: if it cannot be renamed, null is
    // returned at once and the WAL and shm files stay where they are.
    for (const char* companion : {"", "-wal", "-shm"}) {
        fs::path from = path;
        from += companion;
        std::error_code ec;
        // A missing file is skipped; if the main file itself is missing, the companions are still
        // renamed but the result is null.
        if (!fs::exists(from, ec)) continue;
        fs::path to = from;
        to += suffix;
        fs::rename(from, to, ec);
        if (ec) {
            platform::log("MyCoreDataManager: cannot move " + from.string() +
                          " aside: " + ec.message());
            if (*companion == '\0') return std::nullopt;
            // A companion that cannot be renamed is deleted instead, so it does not stay beside
            // the fresh store under the store's name.
            fs::remove(from, ec);
            continue;
        }
        if (*companion == '\0') moved = to;
    }
    return moved;
}

} // namespace

MyCoreDataManager::MyCoreDataManager() = default;

void MyCoreDataManager::initialize() {}

// Example: "staging" gives "staging_MyDataBase.sqlite"; only "prod" gets the bare name.
std::string MyCoreDataManager::storeFileName(const std::string& environment) {
    if (environment == "prod") return "MyDataBase.sqlite";
    return environment + "_MyDataBase.sqlite";
}

fs::path MyCoreDataManager::applicationDocumentsDirectory() const {
    return platform::current().paths->documents();
}

std::shared_ptr<const store::ManagedObjectModel> MyCoreDataManager::managedObjectModel() {
    // call_once builds the model a single time even with concurrent first callers; it holds
    // pointers to the descriptions the row classes return.
    std::call_once(modelOnce_, [this] {
        model_ = std::make_shared<const store::ManagedObjectModel>(
            std::vector<const store::EntityDescription*>{
                &DB_Events::entityDescription(), &DB_EventType::entityDescription(),
                &DB_EventLeaders::entityDescription(), &DB_Constants::entityDescription(),
                &DB_News::entityDescription(), &DB_Media::entityDescription()},
            kModelVersion);
    });
    return model_;
}

std::shared_ptr<store::PersistentStoreCoordinator> MyCoreDataManager::persistentStoreCoordinator() {
    // Built once: if the open fails because the file is unusable, the file is moved aside and a
    // second open is tried at the same path.
    std::call_once(coordinatorOnce_, [this] {
        auto coordinator =
            std::make_shared<store::PersistentStoreCoordinator>(managedObjectModel());
        fs::path path = applicationDocumentsDirectory() / storeFileName(kEnvironmentName);
        auto error = coordinator->addSQLiteStore(path);
        if (error) {
            platform::log("Error setting up database: " + error->message);
            // A store that cannot be read would leave the app unable to save for ever.
            if (store::PersistentStoreCoordinator::isUnusableFile(*error)) {
                if (auto aside = moveAside(path)) {
                    platform::log("MyCoreDataManager: unreadable store kept as " + aside->string() +
                                  "; starting with an empty store");
                    // Set so the replaced handler and the forgetter hear of this replacement, now
                    // or when they are registered later.
                    replacedUntold_ = true;
                    forgetUntold_ = true;
                    // Work stamped with the old generation, such as whenCommitted actions, is
                    // refused from now on.
                    generation_.fetch_add(1, std::memory_order_acq_rel);
                    error = coordinator->addSQLiteStore(path);
                    if (error) platform::log("Error setting up database: " + error->message);
                }
            }
        }
        // Saves fail without a store; they tell this reason instead of the missing store.
        openFailure_ = error;
        coordinator_ = std::move(coordinator);
        // Runs the forgetter now if one is already registered; otherwise setStoreForgetter runs it
        // on registration.
        forgetLocked();
    });
    return coordinator_;
}

std::shared_ptr<store::ManagedObjectContext> MyCoreDataManager::managedObjectContext() {
    std::call_once(contextOnce_, [this] {
        if (auto coordinator = persistentStoreCoordinator())
            context_ = std::make_shared<store::ManagedObjectContext>(coordinator);
        // contextReady_ turns true only here, after the store has been opened, so the lock-free
        // committed readers never perform the first open themselves.
        contextReady_ = context_ != nullptr;
    });
    return context_;
}

std::shared_ptr<store::ManagedObject>
MyCoreDataManager::createEntity(const std::string& entityName) {
    MyUtils::logCurrentMethod("MyCoreDataManager:createEntity");
    store::StoreLock lock;
    auto row = managedObjectContext()->insertNewObject(entityName);
    if (!row) platform::log("MyCoreDataManager: no entity named " + entityName);
    return row;
}

std::optional<Rows>
MyCoreDataManager::fetchEntitiesOfType(const std::string& entityName,
                                       const std::optional<Predicate>& predicate) {
    return fetchEntitiesOfType(entityName, predicate, 0);
}

std::optional<Rows>
MyCoreDataManager::fetchEntitiesOfType(const std::string& entityName,
                                       const std::optional<Predicate>& predicate, int limit) {
    MyUtils::logCurrentMethod("MyCoreDataManager:fetchEntitiesOfType");
    store::StoreLock lock;
    store::FetchRequest request{entityName, predicate};
    // Only a positive limit is applied; zero or a negative value leaves the request unlimited.
    if (limit > 0) request.limit = static_cast<std::size_t>(limit);
    store::StoreError error;
    auto rows = managedObjectContext()->execute(request, &error);
    if (!rows) {
        platform::log("Fetch error - fetchEntitiesOfType: " + error.message);
        // noteFailureLocked acts on a fetch failure only when it means corruption, replacing the
        // store; any other fetch error is only logged.
        noteFailureLocked(error, "fetch");
    }
    return rows;
}

std::optional<Rows>
MyCoreDataManager::fetchEntitiesOfType(const std::string& entityName,
                                       const std::optional<Predicate>& predicate, int limit,
                                       const std::string& orderColumn, bool ascending) {
    MyUtils::logCurrentMethod("fetchEntitiesOfType:withlimitAndOrder");
    store::StoreLock lock;
    store::FetchRequest request{entityName, predicate};
    if (limit > 0) request.limit = static_cast<std::size_t>(limit);
    // Sorts on orderColumn before the limit is taken, so limit 5 descending gives the five largest
    // values.
    request.sortAttribute = orderColumn;
    request.ascending = ascending;
    store::StoreError error;
    auto rows = managedObjectContext()->execute(request, &error);
    if (!rows) {
        platform::log("Fetch error - fetchMaxValueOfType: " + error.message);
        noteFailureLocked(error, "fetch");
    }
    return rows;
}

std::optional<Rows>
MyCoreDataManager::fetchCommittedEntitiesOfType(const std::string& entityName,
                                                const std::optional<Predicate>& predicate) {
    MyUtils::logCurrentMethod("MyCoreDataManager:fetchCommittedEntitiesOfType");
    // The store is opened (and mended) under the lock, by the first fetch through it.
    if (!contextReady_ || store::StoreLock::heldOnThisThread()) return std::nullopt;
    auto context = managedObjectContext();
    // mayHaveChanges is read without the lock; when it may be true a committed read would miss
    // unsaved rows, so nothing is returned and the caller falls back to a locked fetch.
    if (!context || context->mayHaveChanges()) return std::nullopt;
    // A failure is left to the fetch through the lock, which tells it and mends the store.
    return context->executeCommitted(store::FetchRequest{entityName, predicate});
}

bool MyCoreDataManager::forEachCommittedTextsOfType(
    const std::string& entityName, const std::vector<std::string>& attributes,
    const std::optional<Predicate>& predicate,
    const std::function<void(std::span<const std::optional<std::string_view>>)>& onRow,
    std::size_t limit, std::stop_token stop, const std::vector<std::string>& orderBy) {
    if (!contextReady_ || store::StoreLock::heldOnThisThread()) return false;
    auto context = managedObjectContext();
    if (!context || context->mayHaveChanges()) return false;
    // True only when the read ran to its end; declining, an error or a stop request (reported as
    // kCancelled) all give false.
    return !context->executeCommittedTexts(store::FetchRequest{entityName, predicate, limit},
                                           attributes, onRow, std::move(stop), orderBy);
}

std::optional<std::size_t>
MyCoreDataManager::countCommittedPiecesOfType(const std::string& entityName,
                                              const std::string& attribute, const std::string& part,
                                              std::size_t limit) {
    if (!contextReady_ || store::StoreLock::heldOnThisThread()) return std::nullopt;
    auto context = managedObjectContext();
    if (!context || context->mayHaveChanges()) return std::nullopt;
    store::StoreError error;
    // The error is dropped: a failed read and a declined one both give null.
    return context->countCommittedPieces(entityName, attribute, part, limit, error);
}

std::optional<Rows> MyCoreDataManager::fetchAllEntitiesOfType(const std::string& entityName) {
    MyUtils::logCurrentMethod("MyCoreDataManager:fetchAllEntitiesOfType");
    store::StoreLock lock;
    store::StoreError error;
    auto rows = managedObjectContext()->execute(store::FetchRequest{entityName}, &error);
    if (!rows) {
        platform::log("Fetch error - fetchAllEntitiesOfType: " + error.message);
        noteFailureLocked(error, "fetch");
    }
    return rows;
}

std::shared_ptr<store::ManagedObject>
MyCoreDataManager::fetchEdgeRow(const std::string& entityName, const std::string& columnName,
                                const std::optional<Predicate>& predicate, bool ascending) {
    store::StoreLock lock;
    // Limit 1 on the sorted column: descending gives the row with the largest value, ascending the
    // smallest.
    store::FetchRequest request{entityName, predicate, 1, columnName, ascending};
    store::StoreError error;
    auto rows = managedObjectContext()->execute(request, &error);
    // An empty result is logged but is no store failure; only a failed fetch goes to
    // noteFailureLocked.
    if (!rows || rows->empty()) {
        platform::log("Fetch error - fetchMaxValueOfType: " +
                      (rows ? std::string("(null)") : error.message));
        if (!rows) noteFailureLocked(error, "fetch");
        return nullptr;
    }
    return rows->front();
}

std::shared_ptr<store::ManagedObject>
MyCoreDataManager::fetchMaxValueOfType(const std::string& entityName, const std::string& columnName,
                                       const std::optional<Predicate>& predicate) {
    MyUtils::logCurrentMethod("MyCoreDataManager:fetchMaxValueOfType");
    return fetchEdgeRow(entityName, columnName, predicate, false);
}

std::shared_ptr<store::ManagedObject>
MyCoreDataManager::fetchMinValueOfType(const std::string& entityName, const std::string& columnName,
                                       const std::optional<Predicate>& predicate) {
    MyUtils::logCurrentMethod("MyCoreDataManager:fetchMinValueOfType");
    return fetchEdgeRow(entityName, columnName, predicate, true);
}

void MyCoreDataManager::deleteEntity(const std::shared_ptr<store::ManagedObject>& row) {
    MyUtils::logCurrentMethod("MyCoreDataManager:deleteEntity");
    store::StoreLock lock;
    // A null row is ignored; the delete reaches the file at the next save.
    if (row) managedObjectContext()->deleteObject(row);
}

// The completion is never called; the save runs at once through scheduleSave.
void MyCoreDataManager::saveWithCompletion(std::function<void()> /*completion*/) {
    MyUtils::logCurrentMethod("MyCoreDataManager:saveWithCompletion");
    scheduleSave();
}

void MyCoreDataManager::scheduleSave() {
    {
        // Inside a group the save waits for the group's end (see SaveGroup).
        store::StoreLock lock;
        // Inside a group only the write stamp is taken, with the lock still held; SaveGroup's
        // destructor does the save.
        if (groupDepth_ > 0) {
            MyApp::dbManager()->write();
            return;
        }
    }
    MyUtils::logCurrentMethod("MyCoreDataManager:scheduleSave");
    // The lock was released at the block's end and saveLocked takes it again; while saves back
    // off, this one is skipped.
    saveLocked(false);
    // Stamped whether or not the save went through: the calm test waits for writers, not disks.
    MyApp::dbManager()->write();
}

void MyCoreDataManager::saveForced() {
    MyUtils::logCurrentMethod("MyCoreDataManager:saveForced");
    // force skips the back-off test, so the backlog is tried even while a retry is pending.
    saveLocked(true);
}

void MyCoreDataManager::saveLocked(bool force) {
    store::StoreLock lock;
    // Each try writes the whole backlog: while the store refuses, its retry comes on time
    // instead of with every record that arrives.
    if (!force && backingOffLocked()) return;
    auto context = managedObjectContext();
    // With nothing pending there is nothing to save and recovery is not noted here; retrySave
    // notes it for an empty context.
    if (!context->hasChanges()) return;
    auto error = context->save();
    if (error) {
        noteFailureLocked(*error, "save");
        return;
    }
    // Inside a transaction the rows reach the file with its commit, not here.
    auto coordinator = persistentStoreCoordinator();
    if (coordinator && !coordinator->holdsTransaction()) noteSavedLocked();
}

void MyCoreDataManager::noteSavedLocked() {
    // Queued actions go first; both they and the recovery need a context with nothing unsaved.
    runCommittedLocked();
    // A commit that left rows pending (a write of its run failed) is no recovery.
    if (!saveFailure_ || (context_ && context_->hasChanges())) return;
    platform::log("MyCoreDataManager: saves reach the store again after " +
                  std::to_string(failuresUntold_ + 1) + " failed save(s)");
    saveFailure_.reset();
    failuresUntold_ = 0;
    // Cancels any pending retry and resets the delay, so the next failure starts again from
    // kFirstSaveRetry.
    stopRetriesLocked();
}

void MyCoreDataManager::whenCommitted(std::uint64_t generation, std::function<void()> action) {
    store::StoreLock lock;
    // An action stamped with an older generation is dropped, since the store it waited on was
    // replaced; otherwise it may run at once.
    if (!action || generation != storeGeneration()) return;
    afterCommit_.push_back(std::move(action));
    // Makes sure the context exists, as runCommittedLocked does nothing without context_.
    managedObjectContext();
    runCommittedLocked();
}

void MyCoreDataManager::runCommittedLocked() {
    // Runs only when no change is pending and no transaction is open, so every earlier save has
    // reached the file.
    if (afterCommit_.empty() || !context_ || context_->hasChanges()) return;
    auto coordinator = persistentStoreCoordinator();
    if (coordinator && coordinator->holdsTransaction()) return;
    auto due = std::move(afterCommit_);
    // A moved-from vector has an unspecified state; clearing it leaves the list empty for actions
    // queued while these run.
    afterCommit_.clear();
    for (auto& action : due)
        action();
}

void MyCoreDataManager::stopRetriesLocked() {
    if (retry_) retry_->cancel();
    retry_.reset();
    retryDelay_ = platform::Milliseconds{0};
}

void MyCoreDataManager::scheduleRetryLocked() {
    if (retry_) return;
    // Doubling back-off: the first wait is kFirstSaveRetry and each following one doubles, up to
    // kLongestSaveRetry; while a retry is pending no new one is scheduled and the delay stays as
    // it is.
    retryDelay_ =
        retryDelay_.count() == 0 ? kFirstSaveRetry : std::min(2 * retryDelay_, kLongestSaveRetry);
    // Weak, so a pending retry does not keep the manager alive; weak_from_this gives an empty
    // pointer unless the manager is owned by a shared_ptr.
    std::weak_ptr<MyCoreDataManager> weak = weak_from_this();
    // The attempt number ties this callback to this schedule; retrySave ignores it once retries_
    // has moved on or retry_ was cleared.
    const std::uint64_t attempt = ++retries_;
    // Timed on the main loop; the write of the backlog itself is kept off the main thread.
    retry_ = platform::current().mainLoop->after(retryDelay_, [weak, attempt] {
        platform::current().background->post([weak, attempt] {
            if (auto self = weak.lock()) self->retrySave(attempt);
        });
    });
}

void MyCoreDataManager::retrySave(std::uint64_t attempt) {
    store::StoreLock lock;
    // A retry stopped (or replaced) after its timer had fired.
    if (attempt != retries_ || !retry_) return;
    retry_.reset();
    // Another save recovered meanwhile; nothing is left to retry.
    if (!saveFailure_) return;
    MyUtils::logCurrentMethod("MyCoreDataManager:retrySave");
    // A group still open saves at its end; the store is tried after it.
    if (groupDepth_ > 0) {
        // retry_ was just cleared and the delay kept, so the next try waits double the last wait.
        scheduleRetryLocked();
        return;
    }
    auto context = managedObjectContext();
    // With nothing pending, the failure no longer holds; noteSavedLocked records the recovery and
    // stops the retries.
    if (!context->hasChanges()) {
        noteSavedLocked();
        return;
    }
    // Forced, so the back-off does not skip the very retry it scheduled.
    saveLocked(true);
}

void MyCoreDataManager::noteFailureLocked(const store::StoreError& error, const char* operation) {
    using Fault = store::PersistentStoreCoordinator::Fault;
    // Corruption found by any operation replaces the store; every other fault counts only when it
    // came from a save.
    const Fault fault = store::PersistentStoreCoordinator::faultOf(error);
    if (fault == Fault::Corrupt) {
        platform::log(std::string(operation) == "save" ? "Save error: " + error.message
                                                       : "MyCoreDataManager: " + error.message);
        replaceDamagedStoreLocked(error);
        return;
    }
    if (std::string(operation) != "save") return;
    ++failedSaves_;
    auto coordinator = persistentStoreCoordinator();
    // When the store never opened, and the open failed for a reason other than corruption, the
    // open error is reported in place of this one.
    if (openFailure_ && coordinator && !coordinator->hasStore() &&
        store::PersistentStoreCoordinator::faultOf(*openFailure_) != Fault::Corrupt)
        reportSaveFailureLocked(*openFailure_,
                                store::PersistentStoreCoordinator::faultOf(*openFailure_));
    else
        reportSaveFailureLocked(error, fault);
    // Each non-corrupt save failure schedules a retry; one already pending is kept as it is.
    scheduleRetryLocked();
}

void MyCoreDataManager::reportSaveFailureLocked(const store::StoreError& error,
                                                store::PersistentStoreCoordinator::Fault fault) {
    using Fault = store::PersistentStoreCoordinator::Fault;
    if (saveFailure_) {
        // The pending changes are tried again at every save; the reason was told already.
        ++failuresUntold_;
        return;
    }
    // Only the first failure of a run posts kSaveFailedNotification, with kind "full", "readonly"
    // or "other" taken from the fault.
    saveFailure_ = error.message;
    platform::log("Save error: " + error.message + "; the changes are kept for the next save");
    const char* kind = fault == Fault::DiskFull   ? "full"
                       : fault == Fault::ReadOnly ? "readonly"
                                                  : "other";
    platform::current().notifications->post(
        kSaveFailedNotification, platform::Json{{"kind", kind}, {"error", error.message}});
}

void MyCoreDataManager::replaceDamagedStoreLocked(const store::StoreError& error) {
    auto coordinator = persistentStoreCoordinator();
    // A replacement already under way, re-entered through its own calls, is not started a second
    // time.
    if (replacing_ || !coordinator) return;
    replacing_ = true;
    fs::path path = applicationDocumentsDirectory() / storeFileName(kEnvironmentName);
    // The rows in the context came from the damaged file; the cloud gives them again.
    if (context_) context_->discardChanges();
    // What waited for those rows would now describe rows the store never gets.
    afterCommit_.clear();
    // Whatever was kept about the old rows no longer describes the store.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    // The coordinator lets go of the store before its files are moved.
    coordinator->removeStore();
    auto aside = moveAside(path);
    if (aside)
        platform::log("MyCoreDataManager: damaged store (" + error.message + ") kept as " +
                      aside->string() + "; rebuilding it from the cloud");
    // A failed reopen is kept in openFailure_, so later saves report it instead of the missing
    // store.
    openFailure_ = coordinator->addSQLiteStore(path);
    if (openFailure_) platform::log("Error setting up database: " + openFailure_->message);
    // The failure run ends here: its backlog was discarded, so the next failure is reported
    // afresh.
    saveFailure_.reset();
    failuresUntold_ = 0;
    stopRetriesLocked();
    replacing_ = false;
    forgetUntold_ = true;
    forgetLocked();
    // The replaced handler is told only when the old file was really moved aside; the forgetter
    // runs either way.
    if (aside) {
        replacedUntold_ = true;
        tellStoreReplacedLocked();
    }
}

void MyCoreDataManager::forgetLocked() {
    // The flag makes the forgetter run at most once per replacement, and it stays set until a
    // forgetter is registered.
    if (!forgetUntold_ || !forget_) return;
    forgetUntold_ = false;
    forget_();
}

void MyCoreDataManager::tellStoreReplacedLocked() {
    if (!replacedUntold_ || !storeReplaced_) return;
    replacedUntold_ = false;
    // Told on the main queue, outside the store lock: the handler reaches other managers.
    auto handler = storeReplaced_;
    // The handler is copied, so the posted task does not read storeReplaced_ later.
    platform::current().mainLoop->post([handler] { handler(); });
}

std::optional<std::string> MyCoreDataManager::saveFailure() const {
    store::StoreLock lock;
    return saveFailure_;
}

std::size_t MyCoreDataManager::failedSaveCount() const {
    store::StoreLock lock;
    return failedSaves_;
}

bool MyCoreDataManager::hasUnsavedChanges() {
    store::StoreLock lock;
    // Reads context_ directly, so it gives false before the first open instead of opening the
    // store.
    return context_ && context_->hasChanges();
}

fs::path MyCoreDataManager::storeFile() const {
    return applicationDocumentsDirectory() / storeFileName(kEnvironmentName);
}

void MyCoreDataManager::storeFileDamaged(const store::StoreError& error) {
    store::StoreLock lock;
    platform::log("MyCoreDataManager: " + error.message);
    // Lets code outside the manager that found the file damaged trigger the same replacement as a
    // failed fetch or save.
    replaceDamagedStoreLocked(error);
}

void MyCoreDataManager::setStoreForgetter(std::function<void()> forget) {
    store::StoreLock lock;
    forget_ = std::move(forget);
    // Runs the new forgetter at once when a replacement happened before it was registered.
    forgetLocked();
}

void MyCoreDataManager::setStoreReplacedHandler(std::function<void()> handler) {
    store::StoreLock lock;
    storeReplaced_ = std::move(handler);
    // Tells a handler registered late of a replacement that happened earlier.
    tellStoreReplacedLocked();
}

MyCoreDataManager::SaveGroup::SaveGroup() : manager_(MyApp::coreDataManager()) {
    // Only the outermost group defers change notes and opens a transaction, while nested ones just
    // count depth; groupDepth_ and the Locked methods are used without taking the lock here, so
    // the group's holder must have it.
    if (manager_->groupDepth_++ > 0) return;
    if (auto context = manager_->managedObjectContext()) context->deferChangeNotes(true);
    auto coordinator = manager_->persistentStoreCoordinator();
    // No transaction without a writable store or while saves back off; the group then runs without
    // one.
    if (!coordinator || !coordinator->hasStore() || coordinator->isReadOnly() ||
        manager_->backingOffLocked())
        return;
    // Without the transaction every save commits alone, as outside a group.
    if (auto error = coordinator->beginTransaction())
        platform::log("Save error: " + describe(error));
}

MyCoreDataManager::SaveGroup::~SaveGroup() {
    auto context = manager_->managedObjectContext();
    // Each group level, nested ones too, saves what it left pending; inside the open transaction
    // these saves reach the file only at its commit.
    if (context && context->hasChanges()) {
        manager_->saveLocked(false);
        MyApp::dbManager()->write();
    }
    if (--manager_->groupDepth_ > 0) return;
    // Told whatever the commit gives.
    struct Publish {
        store::ManagedObjectContext* context;
        // Runs on every return below, so change notes resume whether the commit succeeds, fails or
        // is not needed.
        ~Publish() {
            if (context) context->deferChangeNotes(false);
        }
    } publish{context.get()};
    auto coordinator = manager_->persistentStoreCoordinator();
    // No transaction was opened, so the group's saves already committed one by one.
    if (!coordinator || !coordinator->holdsTransaction()) return;
    auto error = coordinator->commitTransaction();
    if (!context) return;
    if (!error) {
        // The context stops keeping the run's rows for a rollback; noteSavedLocked then runs
        // queued actions and records any recovery.
        context->transactionCommitted();
        manager_->noteSavedLocked();
        return;
    }
    // Nothing of the run reached the file: its rows wait for the next save.
    context->transactionRolledBack();
    // A failed commit counts as a failed save, so it is reported and retried like one.
    manager_->noteFailureLocked(*error, "save");
}

void MyCoreDataManager::saveInternal(std::any /*sender*/) {
    MyUtils::logCurrentMethod("MyCoreDataManager:saveInternal");
    std::weak_ptr<MyCoreDataManager> weak = weak_from_this();
    // Posted to the main loop; a manager already destroyed does nothing.
    platform::current().mainLoop->post([weak] {
        auto self = weak.lock();
        if (!self) return;
        {
            // timerLock_ guards timer_ apart from the store lock; any pending timer is cancelled
            // before the forced save.
            std::lock_guard guard(self->timerLock_);
            if (self->timer_) self->timer_->cancel();
            self->timer_.reset();
        }
        self->saveLocked(true);
    });
}
