#pragma once

#include "store/EntityDescription.h"

#include <string_view>
#include <vector>

namespace store {

// The entity definitions of a store and the schema version they make up. An older file (lower
// PRAGMA user_version) is brought up to them when it is opened.
class ManagedObjectModel {
public:
    ManagedObjectModel(std::vector<const EntityDescription*> entities, int version);

    // Null when the model has no entity of that name.
    const EntityDescription* entity(std::string_view name) const;
    const std::vector<const EntityDescription*>& entities() const { return entities_; }
    int version() const { return version_; }

private:
    std::vector<const EntityDescription*> entities_;
    int version_;
};

} // namespace store
