#pragma once

#include "store/StoreValue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

class EntityDescription;
class ManagedObject;

enum class Comparison { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

// A typed condition on the attributes of one entity: comparisons joined by and / or. It becomes
// SQL whose values are bound parameters, and it is evaluated the same way on unsaved rows.
// Absent values: "== absent" and "!= absent" test presence; an absent value never equals a
// present one and is in no order relation, so "end_date >= x" is false for a row without one.
class Predicate {
public:
    static Predicate compare(std::string attribute, Comparison op, Value value);
    static Predicate equal(std::string attribute, Value value) {
        return compare(std::move(attribute), Comparison::Equal, std::move(value));
    }
    // A text attribute that holds `part` somewhere, bytes compared as they are; an empty part
    // is in nothing, and an absent value holds nothing.
    static Predicate contains(std::string attribute, std::string part);
    // A text attribute holding a list written with "," one of whose pieces holds `part`. For a
    // part without "," that is contains(); a part with one is in no piece. Served by the
    // attribute's piece index when the entity has one.
    static Predicate pieceContains(std::string attribute, std::string part);

    friend Predicate operator&&(const Predicate& a, const Predicate& b);
    friend Predicate operator||(const Predicate& a, const Predicate& b);

    // Appends the condition to `sql`, with "?" for every value, and the values to `bindings`.
    // Returns an error text when an attribute is unknown or a value does not fit its type.
    // `lookUp`: a piece index finds the rows by their ids; a read that walks an index in its
    // order tests them there instead (looking them up would need a sort of them all).
    std::optional<std::string> compile(const EntityDescription& entity, std::string& sql,
                                       std::vector<Value>& bindings, bool lookUp = true) const;
    // The condition on a row held in memory; an unknown attribute never matches.
    bool evaluate(const ManagedObject& row) const;
    // Readable form for log lines, e.g. `eventId == "47"`.
    std::string description() const;
    // The value when the whole condition is `attribute == value`; null otherwise.
    const Value* equalityOn(const std::string& attribute) const;

private:
    struct Node;
    explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

// An SQL identifier in double quotes (names of the model, never outside input).
std::string quoted(const std::string& identifier);

} // namespace store
