#pragma once

#include "model/MyNews_Details.h"
#include "model/MyNews_Links.h"
#include "model/MyNews_Medias.h"
#include "platform/Json.h"

#include <string>
#include <string_view>

// One news item: {"details", "medias", "links"}, the same keys in the cloud and stored forms.
class MyNews {
public:
    MyNews_Details details;
    MyNews_Medias medias;
    MyNews_Links links;

    void reset();
    // Does not reset: a part whose key is missing keeps its values. Applied whole or not at all.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;
    void printOnLog() const;

    bool operator==(const MyNews&) const = default;
};
