/*
 * Keeps the model's entity list and schema version, and finds an entity by a linear search on its
 * name, giving null when none matches.
 */
#include "store/ManagedObjectModel.h"

namespace store {

ManagedObjectModel::ManagedObjectModel(std::vector<const EntityDescription*> entities, int version)
    : entities_(std::move(entities)), version_(version) {}

const EntityDescription* ManagedObjectModel::entity(std::string_view name) const {
    for (const auto* e : entities_)
        if (e->name() == name) return e;
    return nullptr;
}

} // namespace store
