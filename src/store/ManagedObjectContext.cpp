/*
 * Tracks unsaved inserted, changed and deleted rows on top of a PersistentStoreCoordinator. It
 * merges that state into fetches and writes it as one batch at save. Rows from insertNewObject or
 * a fetch hold a weak pointer back here, and ManagedObject::setValueAt calls objectDidChange and
 * insertedKeyChanged. insertedByKey_ indexes unsaved rows by entity and text key, so key lookups
 * skip the scan of inserted_. Saves made inside a coordinator transaction are recorded in
 * uncommitted_. transactionRolledBack turns them back into pending changes, and
 * transactionCommitted forgets them.
 */
#include "store/ManagedObjectContext.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace store {

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {}

void ManagedObjectContext::adopt(ManagedObject& row) {
    // weak_from_this is empty unless the context itself is owned by a shared_ptr; rows of such a
    // context never notify it.
    row.context_ = weak_from_this();
}

std::shared_ptr<ManagedObject>
ManagedObjectContext::insertNewObject(const std::string& entityName) {
    const EntityDescription* entity = coordinator_->model().entity(entityName);
    if (!entity) return nullptr;
    auto row = entity->makeObject();
    adopt(*row);
    row->inserted_ = true;
    row->pending_ = true;
    row->insertion_ = ++insertions_;
    inserted_.push_back(row);
    indexInserted(*row);
    noteChanges();
    return row;
}

void ManagedObjectContext::indexInserted(ManagedObject& row) {
    // Only a key holding text is indexed. A key set later reaches the index through
    // insertedKeyChanged.
    if (auto* key = std::get_if<std::string>(&row.values_[row.entity().keyIndex()]))
        insertedByKey_[&row.entity()].emplace(*key, &row);
}

// Removes only this row's entry among those filed under the same key. It does nothing when the old
// key was not text or the entity has no index yet.
void ManagedObjectContext::unindexInserted(ManagedObject& row, const Value& key) {
    auto* text = std::get_if<std::string>(&key);
    auto index = insertedByKey_.find(&row.entity());
    if (!text || index == insertedByKey_.end()) return;
    auto [first, last] = index->second.equal_range(*text);
    for (auto it = first; it != last; ++it) {
        if (it->second == &row) {
            index->second.erase(it);
            return;
        }
    }
}

void ManagedObjectContext::insertedKeyChanged(ManagedObject& row, const Value& oldKey) {
    unindexInserted(row, oldKey);
    indexInserted(row);
}

// Rebuilt from inserted_ after a rollback has put rows back into it.
void ManagedObjectContext::reindexInserted() {
    insertedByKey_.clear();
    for (const auto& r : inserted_)
        indexInserted(*r);
}

void ManagedObjectContext::objectDidChange(ManagedObject& row) {
    // Inserted rows are already pending; a saved row joins the changed ones at its first change.
    row.pending_ = true;
    updated_.push_back(row.shared_from_this());
    noteChanges();
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& row) {
    // Ignores null rows, rows already deleted and rows of another context.
    if (!row || row->deleted_ || row->context_.lock().get() != this) return;
    row->deleted_ = true;
    auto drop = [&](Rows& list) {
        list.erase(std::remove(list.begin(), list.end(), row), list.end());
    };
    // An unsaved row simply leaves the lists, and nothing is written for it. A saved row drops its
    // pending update and is queued for deletion by row id.
    if (row->inserted_) {
        drop(inserted_);
        unindexInserted(*row, row->values_[row->entity().keyIndex()]);
    } else {
        drop(updated_);
        deleted_.push_back(row);
    }
    noteChanges();
}

std::optional<StoreError>
ManagedObjectContext::resolve(const FetchRequest& request, const EntityDescription*& entity,
                              std::optional<std::size_t>& sortIndex) const {
    entity = coordinator_->model().entity(request.entityName);
    // Fills entity and sortIndex for the callers. An unknown entity or sort attribute is reported
    // with code 0.
    if (!entity) return StoreError{0, "no entity named " + request.entityName};
    if (request.sortAttribute) {
        sortIndex = entity->indexOf(*request.sortAttribute);
        if (!sortIndex)
            return StoreError{0, "entity " + entity->name() + " has no attribute " +
                                     *request.sortAttribute};
    }
    return std::nullopt;
}

// Builds a fresh object on each call with no pending flags, so two fetches of one row give two
// distinct objects. Only the object actually changed joins updated_.
std::shared_ptr<ManagedObject> ManagedObjectContext::storedRow(const EntityDescription& entity,
                                                               std::int64_t rowId,
                                                               std::vector<Value>&& values) {
    auto row = entity.makeObject();
    row->values_ = std::move(values);
    row->rowId_ = rowId;
    row->context_ = weak_from_this();
    return row;
}

std::optional<Rows> ManagedObjectContext::execute(const FetchRequest& request, StoreError* error) {
    auto fail = [&](StoreError e) -> std::optional<Rows> {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    const EntityDescription* entity = nullptr;
    std::optional<std::size_t> sortIndex;
    // Without unsaved rows of this entity, the store filters, sorts and limits alone, and its rows
    // are returned unchanged.
    if (auto e = resolve(request, entity, sortIndex)) return fail(std::move(*e));
    // Unsaved state of this entity: changed rows by row id (the latest object wins) and deletions.
    std::unordered_map<std::int64_t, std::shared_ptr<ManagedObject>> changed;
    std::unordered_set<std::int64_t> deleted;
    // deleted only holds saved rows; unsaved deleted rows already left inserted_.
    for (const auto& r : updated_)
        if (&r->entity() == entity) changed[r->rowId_] = r;
    for (const auto& r : deleted_)
        if (&r->entity() == entity) deleted.insert(r->rowId_);
    bool anyInserted = std::any_of(inserted_.begin(), inserted_.end(),
                                   [&](const auto& r) { return &r->entity() == entity; });
    bool pending = anyInserted || !changed.empty() || !deleted.empty();
    if (pending && request.predicate) {
        // Unsaved rows are tested in memory, which cannot report a bad predicate: check it first
        // so that it fails the same with or without them.
        std::string sql;
        std::vector<Value> bindings;
        if (auto e = request.predicate->compile(*entity, sql, bindings)) return fail({0, *e});
    }
    // Unsaved rows are tested in memory on their current values, not the stored ones.
    auto matches = [&](const ManagedObject& r) {
        return !request.predicate || request.predicate->evaluate(r);
    };

    Rows rows;
    std::unordered_set<std::int64_t> seen;
    // With unsaved rows about, the store cannot sort and cut the list alone.
    auto e = coordinator_->select(*entity, request.predicate, pending ? std::nullopt : sortIndex,
                                  request.ascending, pending ? 0 : request.limit,
                                  [&](std::int64_t rowId, std::vector<Value>&& values) {
                                      if (pending) {
                                          // Rows deleted in memory are dropped even though the
                                          // file still holds them.
                                          if (deleted.count(rowId)) return;
                                          // The changed object replaces the stored copy and is
                                          // tested on its new values, so a row whose edit no
                                          // longer matches falls out.
                                          if (auto it = changed.find(rowId); it != changed.end()) {
                                              seen.insert(rowId);
                                              if (matches(*it->second)) rows.push_back(it->second);
                                              return;
                                          }
                                      }
                                      rows.push_back(storedRow(*entity, rowId, std::move(values)));
                                  });
    if (e) return fail(std::move(*e));
    if (!pending) return rows;

    // Picks up changed rows the store did not return because their stored values fail the
    // predicate. Example: row 7 is stored with title A and changed to B; a request for title B
    // gets it only here. Older objects for the same row id are skipped.
    for (const auto& r : updated_) {
        if (&r->entity() != entity || seen.count(r->rowId_) || changed[r->rowId_] != r) continue;
        if (matches(*r)) rows.push_back(r);
        seen.insert(r->rowId_);
    }
    // When equalityOn yields a text value for the key attribute, the candidates come from the key
    // index instead of a scan of every unsaved row.
    const Value* key =
        request.predicate
            ? request.predicate->equalityOn(entity->attributes()[entity->keyIndex()].name)
            : nullptr;
    if (key && std::holds_alternative<std::string>(*key)) {
        // By key: the index gives the few candidates, in the order they were created.
        Rows found;
        if (auto index = insertedByKey_.find(entity); index != insertedByKey_.end()) {
            auto [first, last] = index->second.equal_range(std::get<std::string>(*key));
            for (auto it = first; it != last; ++it)
                if (matches(*it->second)) found.push_back(it->second->shared_from_this());
        }
        // Sorted by creation order, so the result does not depend on the index's own order.
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a->insertion_ < b->insertion_; });
        rows.insert(rows.end(), found.begin(), found.end());
    } else {
        for (const auto& r : inserted_)
            if (&r->entity() == entity && matches(*r)) rows.push_back(r);
    }
    // Sorting happens after the merge. The sort is stable, so rows with equal values keep the
    // store's order and then creation order.
    if (sortIndex) {
        std::size_t i = *sortIndex;
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            int c = compareValues(a->values_[i], b->values_[i]);
            return request.ascending ? c < 0 : c > 0;
        });
    }
    // The limit is applied last. Example: with limit 5, 3 stored and 4 unsaved matches are merged
    // and sorted, then cut to 5.
    if (request.limit > 0 && rows.size() > request.limit) rows.resize(request.limit);
    return rows;
}

// Calls nest: two defers need two releases to bring the count back to zero, and an extra release
// leaves it at zero. noteChanges runs on every release.
void ManagedObjectContext::deferChangeNotes(bool defer) {
    if (defer) {
        ++deferred_;
        return;
    }
    if (deferred_ > 0) --deferred_;
    noteChanges();
}

// Ignores unsaved state entirely and lets the store filter, sort and limit.
std::optional<Rows> ManagedObjectContext::executeCommitted(const FetchRequest& request,
                                                           StoreError* error) {
    auto fail = [&](StoreError e) -> std::optional<Rows> {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    const EntityDescription* entity = nullptr;
    std::optional<std::size_t> sortIndex;
    if (auto e = resolve(request, entity, sortIndex)) return fail(std::move(*e));
    Rows rows;
    auto e = coordinator_->selectCommitted(
        *entity, request.predicate, sortIndex, request.ascending, request.limit,
        [&](std::int64_t rowId, std::vector<Value>&& values) {
            rows.push_back(storedRow(*entity, rowId, std::move(values)));
        });
    if (e) return fail(std::move(*e));
    return rows;
}

std::optional<StoreError> ManagedObjectContext::executeCommittedTexts(
    const FetchRequest& request, const std::vector<std::string>& attributes,
    const PersistentStoreCoordinator::TextsHandler& onRow, std::stop_token stop,
    const std::vector<std::string>& orderBy) {
    const EntityDescription* entity = nullptr;
    std::optional<std::size_t> sortIndex;
    if (auto e = resolve(request, entity, sortIndex)) return e;
    // Every name is resolved before any read, so a bad name fails without calling onRow.
    std::vector<std::size_t> columns;
    columns.reserve(attributes.size());
    for (const auto& name : attributes) {
        auto index = entity->indexOf(name);
        if (!index) return StoreError{0, "entity " + entity->name() + " has no attribute " + name};
        columns.push_back(*index);
    }
    std::vector<std::size_t> order;
    for (const auto& name : orderBy) {
        auto index = entity->indexOf(name);
        if (!index) return StoreError{0, "entity " + entity->name() + " has no attribute " + name};
        order.push_back(*index);
    }
    return coordinator_->selectCommittedTexts(*entity, columns, request.predicate, request.limit,
                                              onRow, std::move(stop), order);
}

std::optional<std::size_t> ManagedObjectContext::countCommittedPieces(const std::string& entityName,
                                                                      const std::string& attribute,
                                                                      const std::string& part,
                                                                      std::size_t limit,
                                                                      StoreError& error) {
    // Errors come back through the out-parameter. A null result with no error set comes only from
    // the coordinator.
    const EntityDescription* entity = coordinator_->model().entity(entityName);
    if (!entity) {
        error = StoreError{0, "no entity " + entityName};
        return std::nullopt;
    }
    auto index = entity->indexOf(attribute);
    if (!index) {
        error = StoreError{0, "entity " + entityName + " has no attribute " + attribute};
        return std::nullopt;
    }
    return coordinator_->countCommittedPieces(*entity, *index, part, limit, error);
}

std::optional<StoreError> ManagedObjectContext::save() {
    // Changes are sent in three groups. The coordinator gets each row's changed mask, so an update
    // or insert carries which columns were set.
    if (!hasChanges()) return std::nullopt;
    using Change = PersistentStoreCoordinator::Change;
    std::vector<Change> changes;
    changes.reserve(deleted_.size() + updated_.size() + inserted_.size());
    // Deletions first, so that a row inserted again under a deleted key is a new row.
    for (const auto& r : deleted_)
        changes.push_back({Change::Kind::Delete, &r->entity(), r->rowId_, nullptr, 0});
    for (const auto& r : updated_)
        changes.push_back(
            {Change::Kind::Update, &r->entity(), r->rowId_, &r->values_, r->changed_});
    for (const auto& r : inserted_)
        changes.push_back({Change::Kind::Insert, &r->entity(), 0, &r->values_, r->changed_});
    std::vector<std::int64_t> rowIds;
    // On failure it returns before touching any row, so every change stays pending and save may be
    // retried.
    if (auto e = coordinator_->write(changes, rowIds)) return e;

    // The written kinds and masks are recorded before the masks are cleared below, so a rollback
    // can restore them.
    if (coordinator_->inTransaction()) {
        using Kind = Written::Kind;
        for (const auto& r : deleted_)
            uncommitted_.push_back({Kind::Delete, r, 0});
        for (const auto& r : updated_)
            uncommitted_.push_back({Kind::Update, r, r->changed_});
        for (const auto& r : inserted_)
            uncommitted_.push_back({Kind::Insert, r, r->changed_});
    }
    // The k-th id is taken as the k-th inserted row's. Clearing inserted_ lets later changes count
    // as updates.
    for (std::size_t k = 0; k < inserted_.size(); ++k) {
        auto& r = *inserted_[k];
        r.rowId_ = rowIds[k];
        r.inserted_ = false;
    }
    for (auto* list : {&inserted_, &updated_}) {
        for (const auto& r : *list) {
            r->changed_ = 0;
            r->pending_ = false;
        }
        list->clear();
    }
    deleted_.clear();
    // No unsaved rows remain, so the key index is emptied. Deleted objects keep their deleted
    // flag.
    insertedByKey_.clear();
    noteChanges();
    return std::nullopt;
}

void ManagedObjectContext::discardChanges() {
    // Only the bookkeeping is reset: the objects keep the values they were given and their
    // inserted and deleted flags.
    for (auto* list : {&inserted_, &updated_, &deleted_}) {
        for (const auto& r : *list) {
            r->changed_ = 0;
            r->pending_ = false;
        }
        list->clear();
    }
    insertedByKey_.clear();
    // Also drops the transaction record, so a later rollback requeues nothing from before.
    uncommitted_.clear();
    noteChanges();
}

void ManagedObjectContext::transactionCommitted() {
    uncommitted_.clear();
}

// Replays uncommitted_ in write order to rebuild the pending state as it was before the
// transaction's saves.
void ManagedObjectContext::transactionRolledBack() {
    using Kind = Written::Kind;
    auto drop = [](Rows& list, const std::shared_ptr<ManagedObject>& row) {
        list.erase(std::remove(list.begin(), list.end(), row), list.end());
    };
    // Rows inserted inside the transaction: their insert is undone too, so a later delete of them
    // needs no requeue.
    std::unordered_set<const ManagedObject*> insertedHere;
    for (const auto& w : uncommitted_)
        if (w.kind == Kind::Insert) insertedHere.insert(w.row.get());
    for (const auto& w : uncommitted_) {
        ManagedObject& r = *w.row;
        switch (w.kind) {
        case Kind::Insert:
            if (r.deleted_) {
                // Deleted after it was written: it never reached the file, nothing to delete.
                drop(deleted_, w.row);
                break;
            }
            r.changed_ |= w.columns;
            // A row saved and then changed again becomes an insert once more, with row id 0. Its
            // new changes merge into the insert mask instead of a separate update.
            if (!r.inserted_) {
                if (r.pending_) drop(updated_, w.row);
                r.inserted_ = true;
                r.rowId_ = 0;
                r.pending_ = true;
                inserted_.push_back(w.row);
            }
            break;
        case Kind::Update:
            if (r.deleted_) break;
            r.changed_ |= w.columns;
            // Example: a row inserted in one save and updated in the next. The Insert entry
            // already made it pending, so here only the mask is merged.
            if (!r.pending_) {
                r.pending_ = true;
                (r.inserted_ ? inserted_ : updated_).push_back(w.row);
            }
            break;
        case Kind::Delete:
            if (insertedHere.count(&r) == 0 &&
                std::find(deleted_.begin(), deleted_.end(), w.row) == deleted_.end())
                deleted_.push_back(w.row);
            break;
        }
    }
    // inserted_ may have gained rows, so the key index is rebuilt from it.
    reindexInserted();
    uncommitted_.clear();
    noteChanges();
}

} // namespace store
