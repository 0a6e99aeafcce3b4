#pragma once

#include "model/MyEvent_CustomFields.h"
#include "model/MyEvent_Details.h"
#include "model/MyEvent_Images.h"
#include "platform/Json.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One course of the catalogue. Cloud form: the post's fields at the top level, "image" holding the
// picture sizes and "fields" the course fields. Local form: {"details", "image", "fields"}, each
// the part's stored dictionary. The store keeps the three parts as JSON texts of their own.
class MyEvent {
public:
    MyEvent_Details details;
    MyEvent_Images images;
    MyEvent_CustomFields customFields;

    void reset();
    // The details are read afresh; the pictures and the course fields only when the dictionary
    // holds "image" and "fields", so a stored event keeps them otherwise. A non-empty
    // "img_evento" then replaces the three picture addresses. Applied whole or not at all.
    void setFromOnlineDictionary(const platform::Json& dictionary);
    void setFromLocalDictionary(const platform::Json& dictionary);
    platform::Json getDictionary(std::string_view mode) const;
    void setFromOnlineJson(std::string_view json);
    void setFromLocalJson(std::string_view json);
    std::string getJson(std::string_view mode) const;
    void printOnLog() const;

    // From local midnight of the first day on; false when the start date is missing.
    bool isEventAlreadyStarted() const;
    // From local midnight of the last day on (the first day when there is no end date).
    bool isEventAlreadyCompleted() const;

    bool operator==(const MyEvent&) const = default;

private:
    void applyEventImage();
};

// Events shared by the screens that list them, never copied (a list, its filter screen, the
// shown rows).
using MyEventList = std::vector<std::shared_ptr<const MyEvent>>;
