/*
 * Stores one row's values by column position, plus its bookkeeping flags, and reports each real
 * change to the owning context through a weak pointer. All typed accessors funnel into setValueAt.
 * It checks the position and the type, skips no-op writes, sets the changed bit, rekeys unsaved
 * rows and queues saved rows for update.
 */
#include "store/ManagedObject.h"

#include "store/ManagedObjectContext.h"

namespace store {

namespace {
// value() returns a reference, so an unknown attribute needs a shared absent Value that outlives
// the call.
const Value kAbsent{};
}

ManagedObject::ManagedObject(const EntityDescription& entity)
    : entity_(&entity), values_(entity.attributes().size()) {}

const Value& ManagedObject::value(std::string_view attribute) const {
    auto i = entity_->indexOf(attribute);
    return i ? values_[*i] : kAbsent;
}

bool ManagedObject::setValue(std::string_view attribute, Value value) {
    auto i = entity_->indexOf(attribute);
    return i && setValueAt(*i, std::move(value));
}

bool ManagedObject::setValueAt(std::size_t index, Value value) {
    // An out-of-range position, or a value whose type does not fit the column, is refused before
    // anything changes.
    if (index >= values_.size() || !fits(value, entity_->attributes()[index].type)) return false;
    // Writing an equal value sets no bit and notifies no one, so the row is not written needlessly
    // at save.
    if (values_[index] == value) return true;
    // An unsaved new row is found by its key through its context's index of them.
    const bool rekey = inserted_ && !deleted_ && index == entity_->keyIndex();
    // The old key is moved out before it is overwritten, so the context can find and remove the
    // index entry filed under it.
    Value old = rekey ? std::move(values_[index]) : Value();
    values_[index] = std::move(value);
    // Example: the position 10 sets bit 1024. save passes this mask along with the row and then
    // clears it.
    changed_ |= std::uint64_t{1} << index;
    if (rekey)
        if (auto context = context_.lock()) context->insertedKeyChanged(*this, old);
    // Only the first change of a row that is not pending reaches objectDidChange. Later changes
    // just add bits. Deleted rows are never queued. A row whose context is gone keeps its bits but
    // tells no one.
    if (!pending_ && !deleted_)
        if (auto context = context_.lock()) context->objectDidChange(*this);
    return true;
}

std::optional<std::string> ManagedObject::stringAt(std::size_t index) const {
    if (auto* s = std::get_if<std::string>(&values_.at(index))) return *s;
    return std::nullopt;
}

void ManagedObject::setStringAt(std::size_t index, std::optional<std::string> text) {
    setValueAt(index, text ? Value(std::move(*text)) : Value());
}

std::optional<platform::TimePoint> ManagedObject::dateAt(std::size_t index) const {
    // Dates and integers share the int64 alternative. This reads it as milliseconds, while
    // integerAt on the same slot gives the raw count.
    if (auto* ms = std::get_if<std::int64_t>(&values_.at(index))) return platform::fromMillis(*ms);
    return std::nullopt;
}

void ManagedObject::setDateAt(std::size_t index, std::optional<platform::TimePoint> date) {
    setValueAt(index, date ? dateValue(*date) : Value());
}

std::optional<Bytes> ManagedObject::bytesAt(std::size_t index) const {
    if (auto* b = std::get_if<Bytes>(&values_.at(index))) return *b;
    return std::nullopt;
}

void ManagedObject::setBytesAt(std::size_t index, std::optional<Bytes> bytes) {
    setValueAt(index, bytes ? Value(std::move(*bytes)) : Value());
}

std::optional<std::int64_t> ManagedObject::integerAt(std::size_t index) const {
    if (auto* i = std::get_if<std::int64_t>(&values_.at(index))) return *i;
    return std::nullopt;
}

void ManagedObject::setIntegerAt(std::size_t index, std::optional<std::int64_t> number) {
    setValueAt(index, number ? Value(*number) : Value());
}

} // namespace store
