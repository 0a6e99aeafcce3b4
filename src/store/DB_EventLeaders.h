/*
 * Managed-object view of one stored event-leader row, whose accessors reach the two string
 * attributes by the index in the Attribute enum.
 */
#pragma once

#include "store/FetchRequest.h"
#include "store/ManagedObject.h"

#include <cstdint>
#include <optional>
#include <string>

// One event leader. Key: `userId`.
class DB_EventLeaders : public store::ManagedObject {
public:
    // Order must match the attribute list in entityDescription: userId is 0 and json_details is 1,
    // or the accessors reach the wrong attribute.
    enum Attribute : std::size_t { k_userId, k_json_details };

    explicit DB_EventLeaders(const store::EntityDescription& entity) : ManagedObject(entity) {}

    static const store::EntityDescription& entityDescription();
    // A request for every row of the entity.
    static store::FetchRequest fetchRequest();

    std::optional<std::string> userId() const { return stringAt(k_userId); }
    void setUserId(std::optional<std::string> value) { setStringAt(k_userId, std::move(value)); }
    std::optional<std::string> json_details() const { return stringAt(k_json_details); }
    void setJson_details(std::optional<std::string> value) {
        setStringAt(k_json_details, std::move(value));
    }
};
