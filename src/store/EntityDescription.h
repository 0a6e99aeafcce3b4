#pragma once

#include "store/StoreValue.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class ManagedObject;

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::String;
};

// One kind of row, declared in code: its name (also the table's), its attributes in column
// order, the key attribute (unique in the store) and the attributes that get an index. The
// factory makes the row class of the entity, and indexes on several attributes serve reads sorted
// on them. A text attribute holding a list written with "," may have its pieces indexed, so that
// a read of the rows whose list holds a value finds them without reading every row.
// Descriptions are created once and live for the process: rows point to theirs.
class EntityDescription {
public:
    using Factory = std::shared_ptr<ManagedObject> (*)(const EntityDescription&);

    EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                      std::string keyAttribute, std::vector<std::string> indexedAttributes,
                      Factory factory, std::vector<std::vector<std::string>> compoundIndexes = {},
                      std::vector<std::string> pieceIndexes = {});

    const std::string& name() const { return name_; }
    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    std::optional<std::size_t> indexOf(std::string_view attribute) const;
    std::size_t keyIndex() const { return key_; }
    const std::vector<std::size_t>& indexedAttributes() const { return indexed_; }
    const std::vector<std::vector<std::size_t>>& compoundIndexes() const { return compound_; }
    const std::vector<std::size_t>& pieceIndexes() const { return pieces_; }
    bool hasPieceIndex(std::size_t attribute) const;
    // The tables of a piece index: one row per piece of each row's list (piece, owner rowid),
    // and the distinct pieces ever written.
    std::string piecesTable(std::size_t attribute) const;
    std::string pieceNamesTable(std::size_t attribute) const;

    // A new row of this entity, not yet in any context.
    std::shared_ptr<ManagedObject> makeObject() const;

private:
    std::string name_;
    std::vector<AttributeDescription> attributes_;
    std::size_t key_ = 0;
    std::vector<std::size_t> indexed_;
    std::vector<std::vector<std::size_t>> compound_;
    std::vector<std::size_t> pieces_;
    Factory factory_;
};

} // namespace store
