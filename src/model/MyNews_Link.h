#pragma once

#include "platform/Json.h"

#include <cstdint>
#include <string>
#include <string_view>

// One link of a news item. Its name is read like an id: "" and "null" leave it empty.
class MyNews_Link {
public:
    std::string linkId;
    std::string name;
    std::int64_t sequence = 0;
    std::string url;
    std::string timestamp_update;

    // The key the element stood under in its list's dictionary. It names the element in the
    // list's dictionary when the element has no id of its own; it is not one of its keys.
    std::string cloudKey;

    void reset();
    // Resets first.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;

    // The fields of the element; the key it came with does not count.
    bool operator==(const MyNews_Link& other) const;
};
