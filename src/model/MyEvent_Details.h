#pragma once

#include "platform/Clock.h"
#include "platform/Json.h"

#include <optional>
#include <string>
#include <string_view>

// The post fields of an event. The cloud "ID" is a number, the stored "ID" its decimal text.
class MyEvent_Details {
public:
    std::string eventId;
    std::string title;
    std::string content;
    std::string url;
    std::string publish_date;
    std::string timestamp_update;
    std::string status;

    void reset();
    // Both readers reset first.
    void setFromOnlineDictionary(const platform::Json& dictionary);
    void setFromLocalDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromOnlineJson(std::string_view json);
    void setFromLocalJson(std::string_view json);
    std::string getJson(std::string_view mode) const;

    // publish_date as "yyyy-MM-dd HH:mm:ss" in the local zone; nullopt when it does not match.
    std::optional<platform::TimePoint> getPublishDate_asDate() const;

    bool operator==(const MyEvent_Details&) const = default;
};
