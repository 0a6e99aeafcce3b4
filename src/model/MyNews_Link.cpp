/*
 * Converts one link of a news item between its fields and a dictionary through a key table, and
 * keeps the list key it was filed under separate from its data. That key survives reset and
 * reading but is not written and is ignored by equality, so the list can still file a link that
 * has no id.
 */
#include "model/MyNews_Link.h"

#include "model/RecordConversion.h"
#include "util/MyUtils.h"

namespace {
using record_conversion::Chooser;
using record_conversion::numberField;
using record_conversion::textField;
using Self = MyNews_Link;

// The id and the name both use StringNotEmpty, and sequence goes through the number chooser.
const std::array kFields{
    textField("linkId", &Self::linkId, Chooser::StringNotEmpty),
    textField("name", &Self::name, Chooser::StringNotEmpty),
    numberField("sequence", &Self::sequence),
    textField("url", &Self::url),
    textField("timestamp_update", &Self::timestamp_update),
};
} // namespace

void MyNews_Link::reset() {
    // cloudKey is set aside before the default assignment and put back after it, so reset clears
    // the fields but not the list key.
    std::string key = std::move(cloudKey);
    *this = MyNews_Link{};
    cloudKey = std::move(key);
}

void MyNews_Link::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyNews_Link:setFromDictionary");
    MyNews_Link next;
    // readElements sets cloudKey before calling this, so the key must be carried into the fresh
    // object or it would be lost.
    next.cloudKey = cloudKey;
    record_conversion::readFields(next, dictionary, kFields);
    *this = std::move(next);
}

platform::Json MyNews_Link::getDictionary(std::string_view) const {
    MyUtils::logCurrentMethod("MyNews_Link:getDictionary");
    return record_conversion::writeFields(*this, kFields);
}

void MyNews_Link::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyNews_Link:setFromJson");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyNews_Link::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyNews_Link:getJson");
    return record_conversion::writeJson(getDictionary(mode));
}

bool MyNews_Link::operator==(const MyNews_Link& other) const {
    return linkId == other.linkId && name == other.name && sequence == other.sequence &&
           url == other.url && timestamp_update == other.timestamp_update;
}
