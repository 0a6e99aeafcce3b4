/*
 * Reads and writes a constant's four text fields through the one table kFields, so the reader and
 * the writer use the same keys. The reader fills a fresh object and moves it in, so a key the
 * dictionary lacks leaves its field at the default rather than at its old value; the JSON paths go
 * through the dictionary ones.
 */
#include "model/MyConstant_Details.h"

#include "model/RecordConversion.h"
#include "util/MyUtils.h"

namespace {
using record_conversion::Chooser;
using record_conversion::textField;
using Self = MyConstant_Details;

const std::array kFields{
    textField("constantId", &Self::constantId, Chooser::StringNotEmpty),
    textField("value", &Self::value),
    textField("timestamp_update", &Self::timestamp_update),
    textField("availability_status", &Self::availability_status),
};
} // namespace

void MyConstant_Details::reset() {
    *this = MyConstant_Details{};
}

void MyConstant_Details::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyConstant_Details:setFromDictionary:");
    MyConstant_Details next;
    // Reading into a fresh object means a key the dictionary lacks leaves its field empty.
    record_conversion::readFields(next, dictionary, kFields);
    *this = std::move(next);
}

// The mode is ignored: the cloud and stored forms share the same keys.
platform::Json MyConstant_Details::getDictionary(std::string_view) const {
    MyUtils::logCurrentMethod("MyConstant_Details:getDictionary:");
    return record_conversion::writeFields(*this, kFields);
}

void MyConstant_Details::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyConstant_Details:setFromJson:");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyConstant_Details::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyConstant_Details:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

bool MyConstant_Details::isStatusAvailable() const {
    // Only the exact text "DISABLED" makes a constant unavailable; an empty or any other status
    // counts as available.
    return availability_status != "DISABLED";
}
