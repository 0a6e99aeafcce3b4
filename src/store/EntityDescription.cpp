/*
 * Builds and checks an entity's declaration at construction. Every attribute name given for the
 * key, the plain indexes, the compound indexes and the piece indexes is resolved to a column
 * position, and any mistake throws std::logic_error. The cap of 64 attributes keeps each one a
 * single bit of ManagedObject's 64-bit changed mask. Later lookups and table names are derived
 * from the stored name and the attribute list.
 */
#include "store/EntityDescription.h"

#include "store/ManagedObject.h"

#include <stdexcept>

namespace store {

EntityDescription::EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                                     std::string keyAttribute,
                                     std::vector<std::string> indexedAttributes, Factory factory,
                                     std::vector<std::vector<std::string>> compoundIndexes,
                                     std::vector<std::string> pieceIndexes)
    : name_(std::move(name)), attributes_(std::move(attributes)), factory_(factory) {
    // Declarations are code, not input: a wrong one is a programming error caught at start.
    if (attributes_.empty() || attributes_.size() > 64)
        throw std::logic_error("entity " + name_ + ": 1 to 64 attributes");
    // The key must name a declared attribute, but its type is not checked here.
    auto key = indexOf(keyAttribute);
    if (!key) throw std::logic_error("entity " + name_ + ": no key attribute " + keyAttribute);
    key_ = *key;
    for (const auto& a : indexedAttributes) {
        auto i = indexOf(a);
        if (!i) throw std::logic_error("entity " + name_ + ": no attribute " + a);
        indexed_.push_back(*i);
    }
    for (const auto& names : compoundIndexes) {
        // A compound index needs at least two attributes. A single attribute belongs in the plain
        // indexed list.
        if (names.size() < 2)
            throw std::logic_error("entity " + name_ + ": a compound index of one");
        auto& index = compound_.emplace_back();
        for (const auto& a : names) {
            auto i = indexOf(a);
            if (!i) throw std::logic_error("entity " + name_ + ": no attribute " + a);
            index.push_back(*i);
        }
    }
    for (const auto& a : pieceIndexes) {
        auto i = indexOf(a);
        // A piece index splits a list held as text, so it is refused both on an unknown name and
        // on any attribute that is not String.
        if (!i || attributes_[*i].type != AttributeType::String)
            throw std::logic_error("entity " + name_ + ": no text attribute " + a);
        pieces_.push_back(*i);
    }
}

bool EntityDescription::hasPieceIndex(std::size_t attribute) const {
    for (auto i : pieces_)
        if (i == attribute) return true;
    return false;
}

std::string EntityDescription::piecesTable(std::size_t attribute) const {
    // Example: entity DB_Events with attribute eventTypeId gives DB_Events_eventTypeId_pieces.
    // at() throws on a position past the attribute list.
    return name_ + "_" + attributes_.at(attribute).name + "_pieces";
}

std::string EntityDescription::pieceNamesTable(std::size_t attribute) const {
    return name_ + "_" + attributes_.at(attribute).name + "_pieceNames";
}

// Linear scan in column order. With duplicate names, the first one wins.
std::optional<std::size_t> EntityDescription::indexOf(std::string_view attribute) const {
    for (std::size_t i = 0; i < attributes_.size(); ++i)
        if (attributes_[i].name == attribute) return i;
    return std::nullopt;
}

// Without a factory, the row is a plain ManagedObject, reachable only through the untyped value
// accessors.
std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    if (factory_) return factory_(*this);
    return std::make_shared<ManagedObject>(*this);
}

} // namespace store
