/*
 * Converts a constant between dictionary and JSON text by nesting its details' own conversion
 * under the "details" key. The JSON reader parses and hands the result to setFromDictionary, and
 * the writer dumps what getDictionary builds, so the text paths always match the dictionary ones.
 */
#include "model/MyConstant.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "util/MyUtils.h"

void MyConstant::reset() {
    details = MyConstant_Details{};
}

void MyConstant::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyConstant:setFromDictionary:");
    // Without a "details" key the current details stay as they are; with one, the details are
    // rebuilt from it.
    if (const auto* value = record_conversion::valueAt(dictionary, "details"))
        details.setFromDictionary(*value);
}

platform::Json MyConstant::getDictionary(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyConstant:getDictionary:");
    platform::Json dictionary = platform::Json::object();
    // The mode is passed through; the details ignore it.
    dictionary["details"] = details.getDictionary(mode);
    return dictionary;
}

void MyConstant::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyConstant:setFromJson:");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyConstant::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyConstant:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

void MyConstant::printOnLog() const {
    platform::log("MyConstant: " + getJson(DATA_FOR_DATABASE));
}
