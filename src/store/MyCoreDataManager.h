#pragma once

#include "platform/Dispatch.h"
#include "store/ManagedObjectContext.h"
#include "store/ManagedObjectModel.h"
#include "store/PersistentStoreCoordinator.h"
#include "store/Predicate.h"
#include "store/StoreLock.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The one local object store of the process: the entity definitions, the store file and the
// single context through which every row is created, read and saved. Every operation on rows
// holds the store lock of MyDBManager (docs/code-map.md draws the path from the cloud to a
// commit). Nothing is opened until the first store operation.
class MyCoreDataManager : public std::enable_shared_from_this<MyCoreDataManager> {
public:
    // The build's environment: it names the store file.
    static constexpr const char* kEnvironmentName = "prod";
    static constexpr int kModelVersion = 2;

    MyCoreDataManager();
    MyCoreDataManager(const MyCoreDataManager&) = delete;
    MyCoreDataManager& operator=(const MyCoreDataManager&) = delete;

    void initialize();

    std::shared_ptr<const store::ManagedObjectModel> managedObjectModel();
    std::shared_ptr<store::PersistentStoreCoordinator> persistentStoreCoordinator();
    std::shared_ptr<store::ManagedObjectContext> managedObjectContext();
    std::filesystem::path applicationDocumentsDirectory() const;
    // "MyDataBase.sqlite" for "prod", "<environment>_MyDataBase.sqlite" otherwise.
    static std::string storeFileName(const std::string& environment);

    // A new row of the entity, stored at the next save; null for an unknown entity.
    std::shared_ptr<store::ManagedObject> createEntity(const std::string& entityName);
    // Matching rows (every row without a predicate), unsaved ones included, in the store's
    // order. Null for an unknown entity or a failed fetch; empty when nothing matches.
    std::optional<store::Rows>
    fetchEntitiesOfType(const std::string& entityName,
                        const std::optional<store::Predicate>& predicate);
    std::optional<store::Rows> fetchEntitiesOfType(const std::string& entityName,
                                                   const std::optional<store::Predicate>& predicate,
                                                   int limit);
    std::optional<store::Rows> fetchEntitiesOfType(const std::string& entityName,
                                                   const std::optional<store::Predicate>& predicate,
                                                   int limit, const std::string& orderColumn,
                                                   bool ascending);
    std::optional<store::Rows> fetchAllEntitiesOfType(const std::string& entityName);
    // The matching rows read without the store lock, beside a writer: what the store holds
    // committed, as new row objects that no one else holds (safe to read without the lock).
    // Null when that read would not be what fetchEntitiesOfType gives (this thread holds the
    // lock, or the context holds unsaved changes) or when it fails: fetch through the lock then.
    std::optional<store::Rows>
    fetchCommittedEntitiesOfType(const std::string& entityName,
                                 const std::optional<store::Predicate>& predicate);
    // The same read of only some attributes, handed over one row at a time as the texts the file
    // holds (null for a NULL): views that last until onRow returns, no row object made. False
    // where fetchCommittedEntitiesOfType answers null (after a failure part way, the rows handed
    // over are the caller's to drop). A limit above 0 stops after that many rows; a stop asked
    // for ends the read before the next row, as a failure. With `orderBy`, the rows come sorted
    // ascending on those attributes, equal ones in the order they were stored.
    bool forEachCommittedTextsOfType(
        const std::string& entityName, const std::vector<std::string>& attributes,
        const std::optional<store::Predicate>& predicate,
        const std::function<void(std::span<const std::optional<std::string_view>>)>& onRow,
        std::size_t limit = 0, std::stop_token stop = {},
        const std::vector<std::string>& orderBy = {});
    // At most how many committed rows Predicate::pieceContains(attribute, part) finds, counted
    // in the attribute's piece index up to `limit` (above 0); null where
    // forEachCommittedTextsOfType answers false, or when the entity has no such index.
    std::optional<std::size_t> countCommittedPiecesOfType(const std::string& entityName,
                                                          const std::string& attribute,
                                                          const std::string& part,
                                                          std::size_t limit);
    // The row with the largest (smallest) value of the column; null when there is none.
    std::shared_ptr<store::ManagedObject>
    fetchMaxValueOfType(const std::string& entityName, const std::string& columnName,
                        const std::optional<store::Predicate>& predicate);
    std::shared_ptr<store::ManagedObject>
    fetchMinValueOfType(const std::string& entityName, const std::string& columnName,
                        const std::optional<store::Predicate>& predicate);
    void deleteEntity(const std::shared_ptr<store::ManagedObject>& row);

    // Saves and stamps the facade's last-write time. The completion is never called. While
    // saves fail (see saveFailure) the changes only stay pending: the store is tried again on a
    // back-off schedule, not at every write.
    void saveWithCompletion(std::function<void()> completion);
    void scheduleSave();
    // Saves without stamping (the save when the application resigns active); tries the store
    // even while saves fail, the last chance before the user may quit.
    void saveForced();
    // On the main queue: stops the save timer, then saves.
    void saveInternal(std::any sender);

    // The failure that keeps saves from reaching the file now (a full disk, a file that cannot
    // be written): the changes stay pending in memory and the store is tried again on the main
    // loop after kFirstSaveRetry, then after twice as long each time, at most kLongestSaveRetry
    // apart, until a save goes through. Told once per run of failures: in the log, and on the
    // notification centre as kSaveFailedNotification with
    // {"kind": "full" | "readonly" | "other", "error": text}. Nothing once a save succeeds.
    static constexpr const char* kSaveFailedNotification = "STORE_SAVE_FAILED";
    static constexpr platform::Milliseconds kFirstSaveRetry{1000};
    static constexpr platform::Milliseconds kLongestSaveRetry{60000};
    std::optional<std::string> saveFailure() const;
    // The saves that have failed since the process started.
    std::size_t failedSaveCount() const;
    // Rows changed in the context that have not reached the file.
    bool hasUnsavedChanges();
    // The store file of this process.
    std::filesystem::path storeFile() const;
    // A read of the file apart from the store (a count of its rows) found it damaged: it is
    // kept aside and replaced as damage met by the store's own operations is.
    void storeFileDamaged(const store::StoreError& error);
    // Called on the main queue after a damaged store (found at open or later) was moved aside
    // and an empty one took its place, so that the cloud refills it; a replacement made before
    // the handler is set is told when it is set.
    void setStoreReplacedHandler(std::function<void()> handler);
    // Which store the file is: raised each time a damaged store is replaced by an empty one.
    // What is kept about the store's rows (what a row holds, which records are read) is kept
    // for one generation and forgotten when it changes. Read it under the store lock to act on
    // it, since a replacement happens under that lock.
    std::uint64_t storeGeneration() const { return generation_.load(std::memory_order_acquire); }
    // Called under the store lock, on the thread that replaced the store, before any further
    // store operation: for what is kept outside the process's memory about the old store (the
    // settings). Runs before the handler of setStoreReplacedHandler; it must not reach the
    // store (it may run while the store is being opened).
    void setStoreForgetter(std::function<void()> forget);
    // Runs `action` once every row changed so far has reached the store file: at once when
    // nothing is pending, else after the save or commit that writes them, in the order asked.
    // For what is kept outside the store about its rows (update stamps, year flags), which must
    // never run ahead of them: while saves fail the actions wait, a process that ends first
    // drops them, and a replaced store forgets them, as it does an action for rows stored
    // while the store was another `generation` (storeGeneration()). Runs holding the store
    // lock, on the thread of that save; the action must not wait for another thread.
    void whenCommitted(std::uint64_t generation, std::function<void()> action);

    // Holds the store lock for a scope. The store managers' saves made in it wait for the end
    // of the innermost group, which saves them together (unsaved rows are seen by every fetch
    // meanwhile); the outermost group wraps all of them in one transaction of the store file,
    // committed at its end. Records are then written one group at a time and a run of them
    // reaches the file with one commit instead of one per write.
    class SaveGroup {
    public:
        SaveGroup();
        ~SaveGroup();
        SaveGroup(const SaveGroup&) = delete;
        SaveGroup& operator=(const SaveGroup&) = delete;

    private:
        store::StoreLock lock_;
        std::shared_ptr<MyCoreDataManager> manager_;
    };

private:
    // Writes the pending changes; while saves fail, only when `force`d.
    void saveLocked(bool force);
    // While saves fail and their retry waits: the store is left alone.
    bool backingOffLocked() const { return saveFailure_.has_value() && retry_ != nullptr; }
    void scheduleRetryLocked();
    void stopRetriesLocked();
    void retrySave(std::uint64_t attempt);
    // Looks at a failed operation: a damaged file is replaced (see replaceDamagedStoreLocked).
    void noteFailureLocked(const store::StoreError& error, const char* operation);
    void replaceDamagedStoreLocked(const store::StoreError& error);
    void tellStoreReplacedLocked();
    void forgetLocked();
    void noteSavedLocked();
    // Runs the actions of whenCommitted when no row is left unsaved or uncommitted.
    void runCommittedLocked();
    void reportSaveFailureLocked(const store::StoreError& error,
                                 store::PersistentStoreCoordinator::Fault fault);
    std::shared_ptr<store::ManagedObject>
    fetchEdgeRow(const std::string& entityName, const std::string& columnName,
                 const std::optional<store::Predicate>& predicate, bool ascending);

    std::once_flag modelOnce_, coordinatorOnce_, contextOnce_;
    std::shared_ptr<const store::ManagedObjectModel> model_;
    std::shared_ptr<store::PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<store::ManagedObjectContext> context_;
    std::atomic<bool> contextReady_{false}; // context_ is made

    int groupDepth_ = 0; // guarded by the store lock, which an open group holds

    // Guarded by the store lock.
    std::optional<std::string> saveFailure_;
    std::optional<store::StoreError> openFailure_; // why the store file could not be opened
    std::size_t failedSaves_ = 0;
    std::size_t failuresUntold_ = 0; // failed saves after the one that was told
    platform::TimerHandle retry_;    // the next try of a failing store
    platform::Milliseconds retryDelay_{0};
    std::uint64_t retries_ = 0; // retries scheduled, the last one's number
    bool replacing_ = false;
    std::atomic<bool> replacedUntold_{false}; // a store was replaced, the handler not yet told
    std::function<void()> storeReplaced_;
    std::function<void()> forget_;
    bool forgetUntold_ = false;                      // replaced before forget_ was set
    std::vector<std::function<void()>> afterCommit_; // waiting for their rows' commit
    std::atomic<std::uint64_t> generation_{0};

    std::mutex timerLock_; // guards timer_ only
    platform::TimerHandle timer_;
};
