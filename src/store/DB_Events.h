/*
 * Typed row class for the DB_Events entity. Each getter and setter reads or writes one slot of the
 * ManagedObject value list, chosen by its Attribute index. Getters give nullopt when the slot
 * holds no value of the expected kind. Setters turn nullopt into an absent value and go through
 * setValueAt, which marks the row changed in its context. The entity's description and its fetch
 * request are built in DB_Events.cpp.
 */
#pragma once

#include "store/FetchRequest.h"
#include "store/ManagedObject.h"

#include <cstdint>
#include <optional>
#include <string>

// One event; dates are the local midnight of the start and end days. Key: `eventId`.
class DB_Events : public store::ManagedObject {
public:
    // These positions must follow the attribute list in entityDescription exactly, because values_
    // is laid out in that order. Adding or moving an attribute in one place but not the other
    // makes every later accessor read the wrong column.
    enum Attribute : std::size_t {
        k_eventId,
        k_title,
        k_location,
        k_professions,
        k_specializations,
        k_eventLeaderId,
        k_eventTypeId,
        k_json_details,
        k_json_fields,
        k_json_images,
        k_start_date,
        k_end_date
    };

    // The factory in entityDescription calls this, so rows made by the context or read by a fetch
    // come out as DB_Events objects.
    explicit DB_Events(const store::EntityDescription& entity) : ManagedObject(entity) {}

    static const store::EntityDescription& entityDescription();
    // A request for every row of the entity.
    static store::FetchRequest fetchRequest();

    std::optional<std::string> eventId() const { return stringAt(k_eventId); }
    // On an unsaved inserted row, a new key moves the row within its context's key index. The bool
    // from setValueAt, which is false when the value does not fit the column, is dropped here.
    void setEventId(std::optional<std::string> value) { setStringAt(k_eventId, std::move(value)); }
    std::optional<std::string> title() const { return stringAt(k_title); }
    void setTitle(std::optional<std::string> value) { setStringAt(k_title, std::move(value)); }
    std::optional<std::string> location() const { return stringAt(k_location); }
    void setLocation(std::optional<std::string> value) {
        setStringAt(k_location, std::move(value));
    }
    std::optional<std::string> professions() const { return stringAt(k_professions); }
    void setProfessions(std::optional<std::string> value) {
        setStringAt(k_professions, std::move(value));
    }
    std::optional<std::string> specializations() const { return stringAt(k_specializations); }
    void setSpecializations(std::optional<std::string> value) {
        setStringAt(k_specializations, std::move(value));
    }
    std::optional<std::string> eventLeaderId() const { return stringAt(k_eventLeaderId); }
    void setEventLeaderId(std::optional<std::string> value) {
        setStringAt(k_eventLeaderId, std::move(value));
    }
    std::optional<std::string> eventTypeId() const { return stringAt(k_eventTypeId); }
    void setEventTypeId(std::optional<std::string> value) {
        setStringAt(k_eventTypeId, std::move(value));
    }
    std::optional<std::string> json_details() const { return stringAt(k_json_details); }
    void setJson_details(std::optional<std::string> value) {
        setStringAt(k_json_details, std::move(value));
    }
    std::optional<std::string> json_fields() const { return stringAt(k_json_fields); }
    void setJson_fields(std::optional<std::string> value) {
        setStringAt(k_json_fields, std::move(value));
    }
    std::optional<std::string> json_images() const { return stringAt(k_json_images); }
    void setJson_images(std::optional<std::string> value) {
        setStringAt(k_json_images, std::move(value));
    }
    // The slot holds a millisecond count that platform::fromMillis turns back into a time point.
    // An unset slot, or one holding any other kind of value, reads as nullopt.
    std::optional<platform::TimePoint> start_date() const { return dateAt(k_start_date); }
    void setStart_date(std::optional<platform::TimePoint> value) {
        setDateAt(k_start_date, std::move(value));
    }
    std::optional<platform::TimePoint> end_date() const { return dateAt(k_end_date); }
    void setEnd_date(std::optional<platform::TimePoint> value) {
        setDateAt(k_end_date, std::move(value));
    }
};
