/*
 * Reads and writes a news item's six text fields through one key table, so the key names, reading
 * and writing stay in step. Reading starts from a default-constructed value, so a key missing from
 * the dictionary leaves its field empty, and a value that is not an object clears every field.
 */
#include "model/MyNews_Details.h"

#include "model/RecordConversion.h"
#include "util/MyUtils.h"

namespace {
using record_conversion::Chooser;
using record_conversion::textField;
using Self = MyNews_Details;

// Each entry binds a dictionary key to a member, and readFields and writeFields both walk this
// table. Only newsId uses the stricter StringNotEmpty chooser.
const std::array kFields{
    textField("newsId", &Self::newsId, Chooser::StringNotEmpty),
    textField("title", &Self::title),
    textField("content", &Self::content),
    textField("publish_date", &Self::publish_date),
    textField("timestamp_update", &Self::timestamp_update),
    textField("availability_status", &Self::availability_status),
};
} // namespace

void MyNews_Details::reset() {
    *this = MyNews_Details{};
}

void MyNews_Details::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyNews_Details:setFromDictionary:");
    // The old value handed to each chooser is the default empty string, not the current field, so
    // nothing from before the call survives.
    MyNews_Details next;
    record_conversion::readFields(next, dictionary, kFields);
    *this = std::move(next);
}

platform::Json MyNews_Details::getDictionary(std::string_view) const {
    MyUtils::logCurrentMethod("MyNews_Details:getDictionary:");
    return record_conversion::writeFields(*this, kFields);
}

void MyNews_Details::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyNews_Details:setFromJson:");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyNews_Details::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyNews_Details:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

// Any status except exactly "DISABLED" counts as available, including an empty one, and the
// comparison is case-sensitive.
bool MyNews_Details::isStatusAvailable() const {
    return availability_status != "DISABLED";
}
