/*
 * Maps an event's post fields to and from JSON through one table, kFields. The cloud reader and
 * the stored-form reader both call read, so the two forms are read the same way and differ only in
 * the name they log. Each read starts from a fresh object. getPublishDate_asDate parses the post
 * date through the platform calendar.
 */
#include "model/MyEvent_Details.h"

#include "model/RecordConversion.h"
#include "platform/Platform.h"
#include "util/MyUtils.h"

namespace {
using record_conversion::textField;
using Self = MyEvent_Details;

// "ID" uses the text chooser in both forms: the cloud number becomes its decimal text.
const std::array kFields{
    textField("ID", &Self::eventId),
    textField("guid", &Self::url),
    textField("post_title", &Self::title),
    textField("post_content", &Self::content),
    textField("post_date", &Self::publish_date),
    textField("post_modified", &Self::timestamp_update),
    textField("post_status", &Self::status),
};

// A fresh object per call makes each reader a full replacement: keys absent from the dictionary
// end empty.
MyEvent_Details read(const platform::Json& dictionary) {
    MyEvent_Details next;
    record_conversion::readFields(next, dictionary, kFields);
    return next;
}
} // namespace

void MyEvent_Details::reset() {
    *this = MyEvent_Details{};
}

void MyEvent_Details::setFromOnlineDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyEvent_Details:setFromDictionary:");
    *this = read(dictionary);
}

// The stored form uses the same table as the cloud form.
void MyEvent_Details::setFromLocalDictionary(const platform::Json& dictionary) {
    MyUtils::logCurrentMethod("MyEvent_Details:setFromLocalDictionary:");
    *this = read(dictionary);
}

// The mode is ignored, so the same keys are written whatever the target.
platform::Json MyEvent_Details::getDictionary(std::string_view) const {
    MyUtils::logCurrentMethod("MyEvent_Details:getDictionary:");
    return record_conversion::writeFields(*this, kFields);
}

void MyEvent_Details::setFromOnlineJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEvent_Details:setFromOnlineJson:");
    setFromOnlineDictionary(record_conversion::parseDictionary(json));
}

void MyEvent_Details::setFromLocalJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEvent_Details:setFromLocalJson:");
    setFromLocalDictionary(record_conversion::parseDictionary(json));
}

std::string MyEvent_Details::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEvent_Details:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

// publish_date goes straight to the parser with no check for empty text beforehand.
std::optional<platform::TimePoint> MyEvent_Details::getPublishDate_asDate() const {
    // Hours of the post date run 00-23.
    return platform::current().calendar->parseFixed(publish_date, "yyyy-MM-dd HH:mm:ss");
}
