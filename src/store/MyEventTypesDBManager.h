#pragma once

#include "model/MyEventType.h"
#include "platform/Json.h"
#include "store/DB_EventType.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Event types in DB_EventType, each as the JSON text of its details part. Every operation holds the
// store lock.
class MyEventTypesDBManager {
public:
    std::shared_ptr<DB_EventType> getDBEventTypeById(const std::string& eventTypeId);
    std::optional<MyEventType> getEventTypeById(const std::string& eventTypeId);
    MyEventType eventTypeFromDB(const DB_EventType& row);
    // The stored record (or a new one) with the cloud dictionary laid over it, saved.
    MyEventType insertUpdateEventType(const std::string& eventTypeId,
                                      const platform::Json& dictionary);
    // Writes the record's row; a record without an id is not stored.
    void save(const MyEventType& eventType);

    // Every stored type, in the store's order.
    std::vector<MyEventType> getAllEventTypes();
};
