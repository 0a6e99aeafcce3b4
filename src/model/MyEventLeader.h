#pragma once

#include "model/MyEventLeader_Details.h"
#include "platform/Json.h"

#include <string>
#include <string_view>

// One child of the cloud node "EventLeader": {"details": {…}}.
class MyEventLeader {
public:
    MyEventLeader_Details details;

    void reset();
    // Does not reset: without a "details" key the part keeps its values.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;
    void printOnLog() const;

    bool operator==(const MyEventLeader&) const = default;
};
