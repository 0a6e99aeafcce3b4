#pragma once

#include "model/MyNews_Link.h"
#include "platform/Json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The links of a news item. Dictionary form: {link id: link dictionary, …}; when reading, each
// element takes its id from its own dictionary.
class MyNews_Links {
public:
    std::vector<MyNews_Link> elements;

    // Replaces every element.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;
    // The largest sequence, at least 0.
    std::int32_t getMaxSequence() const;

    bool operator==(const MyNews_Links&) const = default;
};
