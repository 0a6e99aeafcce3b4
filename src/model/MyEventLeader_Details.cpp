/*
 * Maps an event leader's seven text members to and from JSON through the single field table
 * kFields. Reading fills a fresh object and then moves it in, so every read starts from defaults.
 * Writing emits the same keys. The text methods parse or write and then go through the dictionary
 * methods.
 */
#include "model/MyEventLeader_Details.h"

#include "model/RecordConversion.h"
#include "util/MyUtils.h"

namespace {
using record_conversion::Chooser;
using record_conversion::textField;
using Self = MyEventLeader_Details;

// Each entry pairs a JSON key with a member. Only userId names a chooser other than the default.
const std::array kFields{
    textField("userId", &Self::userId, Chooser::StringNotEmpty),
    textField("name", &Self::name),
    textField("surname", &Self::surname),
    textField("email", &Self::email),
    textField("phone", &Self::phone),
    textField("timestamp_update", &Self::timestamp_update),
    textField("availability_status", &Self::availability_status),
};
} // namespace

void MyEventLeader_Details::reset() {
    *this = MyEventLeader_Details{};
}

void MyEventLeader_Details::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyEventLeader_Details:setFromDictionary:");
    // Reading into a local first means that a key missing from the dictionary leaves its default.
    // If readFields throws, the move is never reached and *this keeps its old values.
    MyEventLeader_Details next;
    record_conversion::readFields(next, dictionary, kFields);
    *this = std::move(next);
}

platform::Json MyEventLeader_Details::getDictionary(std::string_view) const {
    MyUtils::logCurrentMethod("MyEventLeader_Details:getDictionary:");
    return record_conversion::writeFields(*this, kFields);
}

void MyEventLeader_Details::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEventLeader_Details:setFromJson:");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyEventLeader_Details::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEventLeader_Details:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

bool MyEventLeader_Details::isStatusAvailable() const {
    // Any text other than exactly "DISABLED" counts as available, including an empty status.
    return availability_status != "DISABLED";
}

std::string MyEventLeader_Details::getLongName() const {
    // The blank is added even when a part is empty, so an empty surname gives the name followed by
    // one blank.
    return name + " " + surname;
}
