#pragma once

#include "platform/rtdb/Query.h"

#include <string>
#include <string_view>

namespace platform::rtdb {

// A location in the tree.
class DatabaseReference : public Query {
public:
    // A location below this one; the path may hold "/".
    DatabaseReference child(std::string_view path) const;
    DatabaseReference parent() const; // the root is its own parent
    DatabaseReference root() const;
    // The last segment of the path; empty for the root.
    std::string key() const;
    // The path from the root, segments joined by "/".
    const std::string& path() const { return spec_.path; }
    // The absolute location as text, unique per location ("https://host/prod/News").
    std::string toString() const;

    bool operator==(const DatabaseReference& other) const {
        return database_ == other.database_ && spec_.path == other.spec_.path;
    }

private:
    friend class Database;
    friend class Query;
    DatabaseReference(std::shared_ptr<Database> database, std::string path);
};

} // namespace platform::rtdb
