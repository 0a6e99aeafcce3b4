/*
 * Holds one event-type details part under the key "details" and converts it to and from a JSON
 * dictionary or JSON text. The text methods parse or write and then go through the dictionary
 * methods. printOnLog logs the database form.
 */
#include "model/MyEventType.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "util/MyUtils.h"

void MyEventType::reset() {
    details = MyEventType_Details{};
}

void MyEventType::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyEventType:setFromDictionary:");
    // An absent "details" key leaves the part untouched. A present one replaces the whole part.
    if (const auto* value = record_conversion::valueAt(dictionary, "details"))
        details.setFromDictionary(*value);
}

platform::Json MyEventType::getDictionary(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEventType:getDictionary:");
    platform::Json dictionary = platform::Json::object();
    dictionary["details"] = details.getDictionary(mode);
    return dictionary;
}

void MyEventType::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEventType:setFromJson:");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyEventType::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEventType:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

void MyEventType::printOnLog() const {
    // The mode reaches the details part, which ignores it.
    platform::log("MyEventType: " + getJson(DATA_FOR_DATABASE));
}
