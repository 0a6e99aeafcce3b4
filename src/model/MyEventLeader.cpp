/*
 * Reads and writes one details part kept under the key "details", in the form of a JSON dictionary
 * or of JSON text. Both text methods parse or write the text and then pass through the dictionary
 * methods. printOnLog writes the database form to the log.
 */
#include "model/MyEventLeader.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "util/MyUtils.h"

void MyEventLeader::reset() {
    details = MyEventLeader_Details{};
}

void MyEventLeader::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyEventLeader:setFromDictionary:");
    // When "details" is absent the part keeps its values. When it is present, the part itself
    // starts from defaults before reading.
    if (const auto* value = record_conversion::valueAt(dictionary, "details"))
        details.setFromDictionary(*value);
}

platform::Json MyEventLeader::getDictionary(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEventLeader:getDictionary:");
    platform::Json dictionary = platform::Json::object();
    dictionary["details"] = details.getDictionary(mode);
    return dictionary;
}

void MyEventLeader::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEventLeader:setFromJson:");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyEventLeader::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEventLeader:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

void MyEventLeader::printOnLog() const {
    // The mode is passed on to the details part, whose getDictionary does not use it.
    platform::log("MyEventLeader: " + getJson(DATA_FOR_DATABASE));
}
