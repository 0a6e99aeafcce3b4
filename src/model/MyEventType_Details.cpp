/*
 * Maps an event type's four text members to JSON and back through the table kFields. Reading
 * builds a fresh object from the dictionary and moves it in, so missing keys end at defaults.
 * isStatusAvailable tests only the status text.
 */
#include "model/MyEventType_Details.h"

#include "model/RecordConversion.h"
#include "util/MyUtils.h"

namespace {
using record_conversion::Chooser;
using record_conversion::textField;
using Self = MyEventType_Details;

// The member eventTypeId is read from and written to the key "id", not a key of its own name.
const std::array kFields{
    textField("id", &Self::eventTypeId, Chooser::StringNotEmpty),
    textField("name", &Self::name),
    textField("timestamp_update", &Self::timestamp_update),
    textField("availability_status", &Self::availability_status),
};
} // namespace

void MyEventType_Details::reset() {
    *this = MyEventType_Details{};
}

void MyEventType_Details::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyEventType_Details:setFromDictionary:");
    // The fresh local gives a reset before each read. If readFields throws, the current values
    // stay.
    MyEventType_Details next;
    record_conversion::readFields(next, dictionary, kFields);
    *this = std::move(next);
}

platform::Json MyEventType_Details::getDictionary(std::string_view) const {
    MyUtils::logCurrentMethod("MyEventType_Details:getDictionary:");
    return record_conversion::writeFields(*this, kFields);
}

void MyEventType_Details::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEventType_Details:setFromJson:");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyEventType_Details::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEventType_Details:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

bool MyEventType_Details::isStatusAvailable() const {
    // Only the exact text "DISABLED" makes the type unavailable, and an empty status counts as
    // available.
    return availability_status != "DISABLED";
}
