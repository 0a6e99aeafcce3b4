/*
 * Converts a course between its cloud and local dictionary forms and JSON text, and tells from the
 * platform clock whether it has started or ended. Each reader copies the current event, updates
 * only the parts the dictionary holds, applies the event image and then moves the copy in, so the
 * event changes whole or not at all. The writer always emits the local form's three keys,
 * whichever form was read.
 */
#include "model/MyEvent.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "util/MyUtils.h"

using platform::Json;
using record_conversion::valueAt;

void MyEvent::reset() {
    *this = MyEvent{};
}

void MyEvent::applyEventImage() {
    const std::string& picture = customFields.event_image;
    // An empty or null picture keeps whatever addresses the images already hold.
    if (MyUtils::isStringEmptyOrNull(picture)) return;
    // All three sizes take the one address.
    images.medium_large = picture;
    images.medium = picture;
    images.large = picture;
}

void MyEvent::setFromOnlineDictionary(const Json& dictionary) {
    MyUtils::logCurrentMethod("MyEvent:setFromDictionary:");
    // Starting from a copy keeps the pictures and course fields when the dictionary has no "image"
    // or "fields".
    MyEvent next = *this;
    // The cloud form holds the post's fields at its top level, so the details read the whole
    // dictionary.
    next.details.setFromOnlineDictionary(dictionary);
    if (const Json* value = valueAt(dictionary, "image")) next.images.setFromDictionary(*value);
    if (const Json* value = valueAt(dictionary, "fields"))
        next.customFields.setFromOnlineDictionary(*value);
    next.applyEventImage();
    *this = std::move(next);
}

void MyEvent::setFromLocalDictionary(const Json& dictionary) {
    MyUtils::logCurrentMethod("MyEvent:setFromDictionary:");
    MyEvent next = *this;
    // Unlike the cloud reader, details change only when a "details" key is present.
    if (const Json* value = valueAt(dictionary, "details"))
        next.details.setFromLocalDictionary(*value);
    if (const Json* value = valueAt(dictionary, "image")) next.images.setFromDictionary(*value);
    if (const Json* value = valueAt(dictionary, "fields"))
        next.customFields.setFromLocalDictionary(*value);
    // As for the cloud form: an empty event_image must not wipe the stored addresses.
    next.applyEventImage();
    *this = std::move(next);
}

Json MyEvent::getDictionary(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEvent:getDictionary:");
    Json dictionary = Json::object();
    dictionary["details"] = details.getDictionary(mode);
    dictionary["image"] = images.getDictionary(mode);
    dictionary["fields"] = customFields.getDictionary(mode);
    return dictionary;
}

void MyEvent::setFromOnlineJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEvent:setFromOnlineJson:");
    setFromOnlineDictionary(record_conversion::parseDictionary(json));
}

void MyEvent::setFromLocalJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEvent:setFromLocalJson:");
    setFromLocalDictionary(record_conversion::parseDictionary(json));
}

std::string MyEvent::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEvent:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

void MyEvent::printOnLog() const {
    platform::log("MyEvent: " + getJson(DATA_FOR_DATABASE));
}

bool MyEvent::isEventAlreadyStarted() const {
    auto start = customFields.getStartDate_asDate();
    // A missing or unreadable start date gives false; a start equal to now does not count as
    // started yet.
    return start && *start < platform::current().clock->now();
}

bool MyEvent::isEventAlreadyCompleted() const {
    auto now = platform::current().clock->now();
    auto start = customFields.getStartDate_asDate();
    bool started = start && *start < now;
    // Without an end date the event counts as completed as soon as it has started.
    if (MyUtils::isStringEmptyOrNull(customFields.end_date)) return started;
    auto end = customFields.getEndDate_asDate();
    // An end date that is set but cannot be read leaves the event not completed.
    return started && end && *end < now;
}
