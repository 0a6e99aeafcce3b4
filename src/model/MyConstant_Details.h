#pragma once

#include "platform/Json.h"

#include <string>
#include <string_view>

// A named text or setting of the catalogue ("FAD_WEBSITE", "EVENT_RES_LAST_MINUTE", …). The cloud
// and stored forms use the same keys.
class MyConstant_Details {
public:
    std::string constantId;
    std::string value;
    std::string timestamp_update;
    std::string availability_status;

    void reset();
    // Resets first: a key missing from the dictionary leaves its field at the default.
    void setFromDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromJson(std::string_view json);
    std::string getJson(std::string_view mode) const;
    bool isStatusAvailable() const;

    bool operator==(const MyConstant_Details&) const = default;
};
