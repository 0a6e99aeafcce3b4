/*
 * Converts an event's course fields between two JSON layouts and derives display values from them.
 * The table kFields reads and writes every member as text, which is the whole stored form. The
 * cloud reader first applies the table. It then rereads "categoria", "professione" and
 * "specializzazioni" through joinedList, which turns an array, or an object keyed by index, into
 * one comma-joined text. The date helpers parse the "yyyyMMdd" fields into time points and
 * localized display texts through the platform calendar. The list getters split the joined texts
 * again.
 */
#include "model/MyEvent_CustomFields.h"

#include "model/RecordConversion.h"
#include "platform/Platform.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <vector>

namespace {
using platform::Json;
using record_conversion::textField;
using Self = MyEvent_CustomFields;

// The JSON keys are those of the cloud and the stored form. The members carry English names, for
// example "citta" into city and "utente" into event_leader_id.
const std::array kFields{
    textField("citta", &Self::city),
    textField("location", &Self::location),
    textField("obiettivo_formativo", &Self::education_objective),
    textField("categoria", &Self::event_type),
    textField("crediti_ecm", &Self::ecm_credits),
    textField("data_fine", &Self::end_date),
    textField("data_inizio", &Self::start_date),
    textField("id_ecm", &Self::ecm_id),
    textField("professione", &Self::professions),
    textField("specializzazioni", &Self::specializations),
    textField("provincia", &Self::province),
    textField("url-esterno", &Self::external_url),
    textField("utente", &Self::event_leader_id),
    textField("img_evento", &Self::event_image),
};

// The cloud's list fields: the texts of the array joined with "," and no blanks, as they are.
// A number element gives its decimal text; other elements are skipped. A plain text is taken as
// already joined. The realtime database hands arrays over as objects keyed by index ("0", "1",
// ...): those are read in index order.
std::optional<std::string> joinedList(const Json& value) {
    std::vector<const Json*> elements;
    if (value.is_array()) {
        for (const auto& element : value)
            elements.push_back(&element);
    } else if (value.is_object() && !value.empty()) {
        std::vector<std::pair<unsigned long, const Json*>> indexed;
        for (const auto& [key, element] : value.items()) {
            // A key is accepted only if it is all digits, has no leading zero except "0" itself,
            // and has at most nine digits, so that stoul never overflows. A single key such as "a"
            // or "01" makes the whole value nullopt.
            if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0') ||
                key.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            indexed.emplace_back(std::stoul(key), &element);
        }
        // The sort is by numeric value, not by text, so keys "0", "10" and "9" come out as 0, 9,
        // 10. For example, {"1":"b","0":"a","10":"c"} joins to "a,b,c".
        std::sort(indexed.begin(), indexed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [index, element] : indexed)
            elements.push_back(element);
    } else {
        return MyUtils::textFromJson(value);
    }
    std::string joined;
    bool first = true;
    // The variable first tracks whether any text has been written yet. Because of this, a skipped
    // element leaves no empty slot or stray comma.
    for (const Json* elementPtr : elements) {
        const Json& element = *elementPtr;
        auto text = MyUtils::textFromJson(element);
        if (!text) continue;
        if (!first) joined += ',';
        joined += *text;
        first = false;
    }
    return joined;
}

// A missing key leaves the field as the caller set it, which the cloud reader clears beforehand.
void readOnlineList(const Json& dictionary, std::string_view key, std::string& field) {
    if (const Json* value = record_conversion::valueAt(dictionary, key))
        field = MyUtils::setCorrectValue_String(joinedList(*value), field);
}

// Starting from a fresh Self gives each reader its reset: keys not found keep their defaults.
Self readLocal(const Json& dictionary) {
    Self next;
    record_conversion::readFields(next, dictionary, kFields);
    return next;
}

// Empty text is screened here before it reaches the calendar parser.
std::optional<platform::TimePoint> dayStart(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return platform::current().calendar->parseFixed(text, "yyyyMMdd");
}

// A date for display: nullopt when empty, "null" or not a date.
std::optional<std::string> displayDate(const std::string& text) {
    // "null" is screened here as well as empty text, so such a date is dropped rather than parsed.
    if (MyUtils::isStringEmptyOrNull(text)) return std::nullopt;
    auto date = dayStart(text);
    if (!date) return std::nullopt;
    return platform::current().calendar->formatLocalized(*date, "dd MMMM yyyy");
}
} // namespace

void MyEvent_CustomFields::reset() {
    *this = MyEvent_CustomFields{};
}

void MyEvent_CustomFields::setFromOnlineDictionary(const Json& dictionary) {
    MyUtils::logCurrentMethod("MyEvent_CustomFields:setFromOnlineDictionary:");
    // Every other key is read exactly as in the stored form.
    Self next = readLocal(dictionary);
    // The list fields read again with their cloud layout.
    next.event_type.clear();
    next.professions.clear();
    next.specializations.clear();
    // After the clears above, the value of each of these three fields comes only from joinedList,
    // never from the plain text reading.
    readOnlineList(dictionary, "categoria", next.event_type);
    readOnlineList(dictionary, "professione", next.professions);
    readOnlineList(dictionary, "specializzazioni", next.specializations);
    *this = std::move(next);
}

void MyEvent_CustomFields::setFromLocalDictionary(const Json& dictionary) {
    MyUtils::logCurrentMethod("MyEvent_CustomFields:setFromLocalDictionary:");
    *this = readLocal(dictionary);
}

Json MyEvent_CustomFields::getDictionary(std::string_view) const {
    MyUtils::logCurrentMethod("MyEvent_CustomFields:getDictionary:");
    return record_conversion::writeFields(*this, kFields);
}

void MyEvent_CustomFields::setFromOnlineJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEvent_CustomFields:setFromOnlineJson:");
    setFromOnlineDictionary(record_conversion::parseDictionary(json));
}

void MyEvent_CustomFields::setFromLocalJson(std::string_view json) {
    MyUtils::logCurrentMethod("MyEvent_CustomFields:setFromLocalJson:");
    setFromLocalDictionary(record_conversion::parseDictionary(json));
}

std::string MyEvent_CustomFields::getJson(std::string_view mode) const {
    MyUtils::logCurrentMethod("MyEvent_CustomFields:getJson:");
    return record_conversion::writeJson(getDictionary(mode));
}

std::optional<platform::TimePoint> MyEvent_CustomFields::getStartDate_asDate() const {
    return dayStart(start_date);
}

std::optional<platform::TimePoint> MyEvent_CustomFields::getEndDate_asDate() const {
    return dayStart(end_date);
}

// A date that fails to parse is dropped. When only the end parses, just the end is shown, with no
// separator.
std::string MyEvent_CustomFields::getStartEndDate() const {
    auto start = displayDate(start_date);
    auto end = displayDate(end_date);
    if (start && end) return *start + " - " + *end;
    if (start) return *start;
    if (end) return *end;
    return {};
}

// Splitting reverses the joining done by the cloud reader. "a,b" gives two texts.
std::vector<std::string> MyEvent_CustomFields::getAllProfessions() const {
    return record_conversion::splitAtCommas(professions);
}

std::vector<std::string> MyEvent_CustomFields::getAllSpecializations() const {
    return record_conversion::splitAtCommas(specializations);
}

std::vector<std::string> MyEvent_CustomFields::getAllEventType() const {
    return record_conversion::splitAtCommas(event_type);
}
