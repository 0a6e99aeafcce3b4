#pragma once

#include "model/MyEventType.h"

#include <optional>
#include <string>
#include <vector>

// Reads event types from the store and names the ids of the three kinds.
class MyEventTypeManager {
public:
    // Used when the store holds no type of that name (record keys of the "EventType" node).
    static constexpr const char* kFixedIdFAD = "4a33b233b0f34ca67343ae014441ec4b";
    static constexpr const char* kFixedIdFSC = "438c96a1f18d16e2ddaad3686d53ae41";
    static constexpr const char* kFixedIdRES = "59a2104ef3237945cd8378a51f853ca8";

    std::optional<MyEventType> getEventType(const std::string& eventTypeId) const;
    std::vector<MyEventType> getAllEventType() const;
    // The id of the first stored type with that exact name, else the kind's fixed id.
    std::string getEventTypeID_FAD() const;
    std::string getEventTypeID_FSC() const;
    std::string getEventTypeID_RES() const;
    void initialize();

private:
    std::string idOfKind(const std::string& name, const char* fixedId) const;
};
