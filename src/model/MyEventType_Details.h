#pragma once

#include "platform/Json.h"

#include <string>
#include <string_view>

// A kind of event ("FAD", "FSC", "RES"), found by its name. The cloud and stored forms use the
// same keys; the id stands under "id".
class MyEventType_Details {
public:
    std::string eventTypeId;
    std::string name;
    std::string timestamp_update;
    std::string availability_status;

    void reset();
    // Resets first: a key missing from the dictionary leaves its field at the default.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;
    bool isStatusAvailable() const;

    bool operator==(const MyEventType_Details&) const = default;
};
