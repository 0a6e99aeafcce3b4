/*
 * Builds references as queries with only a path, normalised on construction. child, parent and
 * root make new references on the same database, and toString asks that database's backend for the
 * location text.
 */
#include "platform/rtdb/DatabaseReference.h"

#include "platform/rtdb/Database.h"

namespace platform::rtdb {

DatabaseReference::DatabaseReference(std::shared_ptr<Database> database, std::string where)
    : Query(std::move(database), QuerySpec{path::normalize(where), {}, {}, {}}) {}

DatabaseReference DatabaseReference::child(std::string_view where) const {
    return DatabaseReference(database_, path::concat(spec_.path, where));
}

DatabaseReference DatabaseReference::parent() const {
    // "a/b" gives "a" and "a" gives the root; the root has no slash, so it stays the root.
    auto slash = spec_.path.rfind('/');
    return DatabaseReference(database_, slash == std::string::npos ? std::string()
                                                                   : spec_.path.substr(0, slash));
}

DatabaseReference DatabaseReference::root() const {
    return DatabaseReference(database_, {});
}

std::string DatabaseReference::key() const {
    return path::lastSegment(spec_.path);
}

std::string DatabaseReference::toString() const {
    return database_->backend().locationText(spec_.path);
}

} // namespace platform::rtdb
