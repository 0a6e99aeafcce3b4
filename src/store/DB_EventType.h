/*
 * Managed-object view of one stored event-type row, whose accessors reach the two string
 * attributes by the index in the Attribute enum.
 */
#pragma once

#include "store/FetchRequest.h"
#include "store/ManagedObject.h"

#include <cstdint>
#include <optional>
#include <string>

// One event type. Key: `eventTypeId`.
class DB_EventType : public store::ManagedObject {
public:
    // Order must match the attribute list in entityDescription: eventTypeId is 0 and json_details
    // is 1, or the accessors reach the wrong attribute.
    enum Attribute : std::size_t { k_eventTypeId, k_json_details };

    explicit DB_EventType(const store::EntityDescription& entity) : ManagedObject(entity) {}

    static const store::EntityDescription& entityDescription();
    // A request for every row of the entity.
    static store::FetchRequest fetchRequest();

    std::optional<std::string> eventTypeId() const { return stringAt(k_eventTypeId); }
    void setEventTypeId(std::optional<std::string> value) {
        setStringAt(k_eventTypeId, std::move(value));
    }
    std::optional<std::string> json_details() const { return stringAt(k_json_details); }
    void setJson_details(std::optional<std::string> value) {
        setStringAt(k_json_details, std::move(value));
    }
};
