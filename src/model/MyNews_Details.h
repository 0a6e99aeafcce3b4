#pragma once

#include "platform/Json.h"

#include <string>
#include <string_view>

// The news item's own fields; the cloud and stored forms use the same keys.
class MyNews_Details {
public:
    std::string newsId;
    std::string title;
    std::string content;
    std::string publish_date;
    std::string timestamp_update;
    std::string availability_status;

    void reset();
    // Resets first.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;
    bool isStatusAvailable() const;

    bool operator==(const MyNews_Details&) const = default;
};
