#pragma once

#include "platform/Clock.h"
#include "platform/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The course fields of an event. In the cloud form "categoria", "professione" and
// "specializzazioni" are arrays of texts; every stored key holds a text, the lists joined with ","
// and no blanks.
class MyEvent_CustomFields {
public:
    std::string city;
    std::string location;
    std::string education_objective;
    std::string event_type;
    std::string ecm_credits;
    std::string end_date;   // "yyyyMMdd"
    std::string start_date; // "yyyyMMdd"
    std::string ecm_id;
    std::string professions;
    std::string specializations;
    std::string province;
    std::string external_url;
    std::string event_leader_id;
    std::string event_image;

    void reset();
    // Both readers reset first.
    void setFromOnlineDictionary(const platform::Json& dictionary);
    void setFromLocalDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromOnlineJson(std::string_view json);
    void setFromLocalJson(std::string_view json);
    std::string getJson(std::string_view mode) const;

    // Local midnight at the start of the day; nullopt when the text is empty or not "yyyyMMdd".
    std::optional<platform::TimePoint> getStartDate_asDate() const;
    std::optional<platform::TimePoint> getEndDate_asDate() const;
    // "dd MMMM yyyy" in the user's language: one date alone, or "start - end".
    std::string getStartEndDate() const;

    // The list field split at every ","; an empty field gives one empty text.
    std::vector<std::string> getAllProfessions() const;
    std::vector<std::string> getAllSpecializations() const;
    std::vector<std::string> getAllEventType() const;

    bool operator==(const MyEvent_CustomFields&) const = default;
};
