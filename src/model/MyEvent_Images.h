#pragma once

#include "platform/Json.h"

#include <string>
#include <string_view>

// Web addresses of an event's picture in three sizes; the same keys in both forms. Other sizes of
// the cloud's picture object are ignored.
class MyEvent_Images {
public:
    std::string medium;
    std::string medium_large;
    std::string large;

    void reset();
    // Resets first.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;

    bool operator==(const MyEvent_Images&) const = default;
};
