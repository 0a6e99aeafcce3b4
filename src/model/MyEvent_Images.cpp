/*
 * Maps an event's three picture addresses to and from JSON through the table kFields. Reading
 * fills a fresh object and moves it in, so a missing size ends empty. The text methods wrap the
 * dictionary methods.
 */
#include "model/MyEvent_Images.h"

#include "model/RecordConversion.h"
#include "util/MyUtils.h"

namespace {
using record_conversion::textField;
using Self = MyEvent_Images;

// Only these three keys are read, so any other key in the picture object is passed over.
const std::array kFields{
    textField("medium", &Self::medium),
    textField("medium_large", &Self::medium_large),
    textField("large", &Self::large),
};
} // namespace

void MyEvent_Images::reset() {
    *this = MyEvent_Images{};
}

void MyEvent_Images::setFromDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyEvent_Images:setFromDictionary:");
    // If readFields throws, the move below is skipped and the current addresses stay.
    MyEvent_Images next;
    record_conversion::readFields(next, dictionary, kFields);
    *this = std::move(next);
}

// The mode parameter is unnamed and unused.
platform::Json MyEvent_Images::getDictionary(std::string_view) const {
    MyUtils::logCurrentMethod("MyEvent_Images:getDictionary:");
    return record_conversion::writeFields(*this, kFields);
}

void MyEvent_Images::setFromJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEvent_Images:setFromJson:");
    setFromDictionary(record_conversion::parseDictionary(json));
}

std::string MyEvent_Images::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEvent_Images:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}
