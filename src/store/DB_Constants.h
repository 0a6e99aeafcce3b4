/*
 * Managed-object view of one stored constant row. Typed getters and setters reach each attribute
 * by its index in the Attribute enum, whose order must match the attribute list that
 * entityDescription gives.
 */
#pragma once

#include "store/FetchRequest.h"
#include "store/ManagedObject.h"

#include <cstdint>
#include <optional>
#include <string>

// One named constant. Key: `constantId`.
class DB_Constants : public store::ManagedObject {
public:
    // Example: k_rawData is 2 because rawData is the third attribute described; reordering either
    // side makes the accessors reach the wrong attribute.
    enum Attribute : std::size_t { k_constantId, k_json_details, k_rawData };

    explicit DB_Constants(const store::EntityDescription& entity) : ManagedObject(entity) {}

    static const store::EntityDescription& entityDescription();
    // A request for every row of the entity.
    static store::FetchRequest fetchRequest();

    std::optional<std::string> constantId() const { return stringAt(k_constantId); }
    void setConstantId(std::optional<std::string> value) {
        setStringAt(k_constantId, std::move(value));
    }
    std::optional<std::string> json_details() const { return stringAt(k_json_details); }
    void setJson_details(std::optional<std::string> value) {
        setStringAt(k_json_details, std::move(value));
    }
    // The only byte attribute, so it alone goes through bytesAt and setBytesAt, matching its Bytes
    // type.
    std::optional<store::Bytes> rawData() const { return bytesAt(k_rawData); }
    void setRawData(std::optional<store::Bytes> value) { setBytesAt(k_rawData, std::move(value)); }
};
