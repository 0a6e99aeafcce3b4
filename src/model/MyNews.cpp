/*
 * Joins a news item's three parts and sends every conversion through them. Reading looks up the
 * keys "details", "medias" and "links" and hands each value that is present to the matching part,
 * so a dictionary that is not an object changes nothing. Writing builds an object with those three
 * keys from each part's own dictionary. JSON text is parsed into a dictionary first or written
 * from one last, so the text paths reuse the dictionary paths.
 */
#include "model/MyNews.h"

#include "model/RecordConversion.h"
#include "platform/Log.h"
#include "util/MyUtils.h"

using platform::Json;
using record_conversion::valueAt;

void MyNews::reset() {
    *this = MyNews{};
}

void MyNews::setFromDictionary(const Json& dictionary) {
    MyUtils::logCurrentMethod("MyNews:setFromDictionary:");
    // The parts are read into a copy that is assigned back at the end, so if a part's reader
    // throws, this item keeps all of its earlier values.
    MyNews next = *this;
    if (const Json* value = valueAt(dictionary, "details")) next.details.setFromDictionary(*value);
    if (const Json* value = valueAt(dictionary, "medias")) next.medias.setFromDictionary(*value);
    if (const Json* value = valueAt(dictionary, "links")) next.links.setFromDictionary(*value);
    *this = std::move(next);
}

Json MyNews::getDictionary(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyNews:getDictionary:");
    Json dictionary = Json::object();
    dictionary["details"] = details.getDictionary(mode);
    dictionary["medias"] = medias.getDictionary(mode);
    dictionary["links"] = links.getDictionary(mode);
    return dictionary;
}

void MyNews::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyNews:setFromJson:");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyNews::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyNews:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

void MyNews::printOnLog() const {
    platform::log("MyNews: " + getJson(DATA_FOR_DATABASE));
}
