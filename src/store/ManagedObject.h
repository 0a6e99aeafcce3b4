#pragma once

#include "platform/Clock.h"
#include "store/EntityDescription.h"
#include "store/StoreValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class ManagedObjectContext;

// One row of an entity as the context holds it. Setting a value marks the row changed in its
// context, which writes it at the next save. Rows are not thread-safe: they and their context are
// used by one thread at a time (the holder of the store lock).
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    explicit ManagedObject(const EntityDescription& entity);
    virtual ~ManagedObject() = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *entity_; }

    const Value& valueAt(std::size_t index) const { return values_.at(index); }
    // Absent when the entity has no such attribute.
    const Value& value(std::string_view attribute) const;
    // False (and nothing changes) when there is no such attribute or the value does not fit
    // the attribute's type.
    bool setValue(std::string_view attribute, Value value);
    bool setValueAt(std::size_t index, Value value);

    // Created in a context and not saved yet.
    bool isInserted() const { return inserted_; }
    // Saved before, changed since.
    bool isUpdated() const { return !inserted_ && changed_ != 0; }
    bool isDeleted() const { return deleted_; }
    // The row's id in the file; 0 until the row is saved.
    std::int64_t rowId() const { return rowId_; }

protected:
    std::optional<std::string> stringAt(std::size_t index) const;
    void setStringAt(std::size_t index, std::optional<std::string> text);
    std::optional<platform::TimePoint> dateAt(std::size_t index) const;
    void setDateAt(std::size_t index, std::optional<platform::TimePoint> date);
    std::optional<Bytes> bytesAt(std::size_t index) const;
    void setBytesAt(std::size_t index, std::optional<Bytes> bytes);
    std::optional<std::int64_t> integerAt(std::size_t index) const;
    void setIntegerAt(std::size_t index, std::optional<std::int64_t> number);

private:
    friend class ManagedObjectContext;

    const EntityDescription* entity_;
    std::vector<Value> values_;
    std::weak_ptr<ManagedObjectContext> context_;
    std::int64_t rowId_ = 0;
    std::uint64_t changed_ = 0; // attributes set since the last save, one bit each
    bool inserted_ = false;
    bool deleted_ = false;
    bool pending_ = false;        // already in the context's list of changed rows
    std::uint64_t insertion_ = 0; // the order in which its context created it
};

} // namespace store
