#pragma once

#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "store/PersistentStoreCoordinator.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace store {

using Rows = std::vector<std::shared_ptr<ManagedObject>>;

// The scratch pad over a store: rows created, changed or deleted here are seen by every fetch at
// once and reach the file together at the next save, in one transaction. A failed save keeps
// them for the next one. Not thread-safe: one thread at a time (the holder of the store lock).
// Rows are not uniqued: each fetch gives new row objects, except that a changed, unsaved row is
// given as the object that holds the change.
class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
public:
    // Contexts are always owned by a shared_ptr (rows refer to theirs weakly).
    explicit ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    const std::shared_ptr<PersistentStoreCoordinator>& coordinator() const { return coordinator_; }

    // A new empty row of the entity; null when the model has no such entity.
    std::shared_ptr<ManagedObject> insertNewObject(const std::string& entityName);
    // The matching rows, unsaved changes included. Null on failure (unknown entity or
    // attribute, no store, SQLite error), with the reason in `error`.
    std::optional<Rows> execute(const FetchRequest& request, StoreError* error = nullptr);
    // The row goes at the next save; a row never saved is simply dropped.
    void deleteObject(const std::shared_ptr<ManagedObject>& row);
    bool hasChanges() const { return !inserted_.empty() || !updated_.empty() || !deleted_.empty(); }
    // hasChanges() as the holder of the store lock last left it, for threads without the lock.
    bool mayHaveChanges() const { return unsaved_.load(std::memory_order_acquire); }
    // While deferred, mayHaveChanges() keeps its value: a save group holds the lock throughout
    // and saves at its end, so nothing it leaves unsaved meanwhile can be seen by others.
    void deferChangeNotes(bool defer);
    // The matching rows as the file holds them committed, read without the store lock beside
    // a writer; new row objects that no one else holds. Unsaved changes are not seen: use it
    // only when mayHaveChanges() is false, and execute() otherwise.
    std::optional<Rows> executeCommitted(const FetchRequest& request, StoreError* error = nullptr);
    // Only some attributes of those rows, handed over one row at a time as the texts the file
    // holds, no row object made: for long reads that scan a few texts of every row. A stop
    // asked for ends the read early (PersistentStoreCoordinator::kCancelled). Sorted on the
    // `orderBy` attributes when given, as selectCommittedTexts sorts (the request's own sort is
    // not used).
    std::optional<StoreError>
    executeCommittedTexts(const FetchRequest& request, const std::vector<std::string>& attributes,
                          const PersistentStoreCoordinator::TextsHandler& onRow,
                          std::stop_token stop = {}, const std::vector<std::string>& orderBy = {});
    // PersistentStoreCoordinator::countCommittedPieces for the entity's attribute.
    std::optional<std::size_t> countCommittedPieces(const std::string& entityName,
                                                    const std::string& attribute,
                                                    const std::string& part, std::size_t limit,
                                                    StoreError& error);
    std::optional<StoreError> save();

    // Saves made while the coordinator holds a transaction open are remembered until it ends:
    // after a failed commit the rows they wrote are unsaved changes again, for the next save.
    void transactionCommitted();
    void transactionRolledBack();
    // Forgets every unsaved change (the store they were meant for was replaced).
    void discardChanges();

private:
    friend class ManagedObject;
    void objectDidChange(ManagedObject& row);
    // New rows by entity and key text, so that a lookup by key does not test every unsaved
    // row (a long backlog while saves fail).
    void insertedKeyChanged(ManagedObject& row, const Value& oldKey);
    void indexInserted(ManagedObject& row);
    void unindexInserted(ManagedObject& row, const Value& key);
    void reindexInserted();
    void adopt(ManagedObject& row);
    // The entity a request names and the index of its sort attribute, or why there is none.
    std::optional<StoreError> resolve(const FetchRequest& request, const EntityDescription*& entity,
                                      std::optional<std::size_t>& sortIndex) const;
    // A saved row read from the store, owned by this context.
    std::shared_ptr<ManagedObject> storedRow(const EntityDescription& entity, std::int64_t rowId,
                                             std::vector<Value>&& values);
    void noteChanges() {
        if (deferred_ == 0) unsaved_.store(hasChanges(), std::memory_order_release);
    }

    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    Rows inserted_; // in creation order
    Rows updated_;  // saved rows changed since, in order of their first change
    Rows deleted_;
    using KeyIndex = std::unordered_multimap<std::string, ManagedObject*>;
    std::unordered_map<const EntityDescription*, KeyIndex> insertedByKey_; // rows of inserted_
    std::uint64_t insertions_ = 0;

    struct Written {
        enum class Kind { Insert, Update, Delete } kind;
        std::shared_ptr<ManagedObject> row;
        std::uint64_t columns;
    };
    std::vector<Written> uncommitted_;
    std::atomic<bool> unsaved_{false};
    int deferred_ = 0;
};

} // namespace store
