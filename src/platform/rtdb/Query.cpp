/*
 * Builds queries by copy: each modifier returns a new Query with one QuerySpec field changed and
 * leaves the original as it was, and listening hands the spec to the database's backend.
 */
#include "platform/rtdb/Query.h"

#include "platform/rtdb/Database.h"
#include "platform/rtdb/DatabaseReference.h"

namespace platform::rtdb {

// Normalised so that differently written child paths give the same spec.
Query Query::orderByChild(std::string_view childPath) const {
    Query q = *this;
    q.spec_.orderByChild = path::normalize(childPath);
    return q;
}

Query Query::startAt(std::string_view value) const {
    Query q = *this;
    q.spec_.startAt = std::string(value);
    return q;
}

Query Query::endAt(std::string_view value) const {
    Query q = *this;
    q.spec_.endAt = std::string(value);
    return q;
}

Handle Query::observe(EventType type, SnapshotCallback callback, CancelCallback cancel) const {
    return database_->backend().observe(spec_, type, std::move(callback), std::move(cancel));
}

void Query::observeSingleValue(SnapshotCallback callback, CancelCallback cancel) const {
    database_->backend().observeSingleValue(spec_, std::move(callback), std::move(cancel));
}

// Removal goes through the database, not straight to the backend.
void Query::removeObserver(Handle handle) const {
    database_->removeObserver(handle);
}

DatabaseReference Query::ref() const {
    return DatabaseReference(database_, spec_.path);
}

} // namespace platform::rtdb
