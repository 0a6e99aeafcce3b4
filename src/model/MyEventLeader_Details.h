#pragma once

#include "platform/Json.h"

#include <string>
#include <string_view>

// The person in charge of an event; an event names its leader by userId. The cloud and stored
// forms use the same keys.
class MyEventLeader_Details {
public:
    std::string userId;
    std::string name;
    std::string surname;
    std::string email;
    std::string phone;
    std::string timestamp_update;
    std::string availability_status;

    void reset();
    // Resets first: a key missing from the dictionary leaves its field at the default.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;
    bool isStatusAvailable() const;
    // "name surname", always with one blank between them.
    std::string getLongName() const;

    bool operator==(const MyEventLeader_Details&) const = default;
};
