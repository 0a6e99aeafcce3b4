/*
 * Records which archive years were downloaded, as per-year flags in the platform settings, and
 * reads the profession and specialization lists kept as stored constants. It also collects the
 * distinct profession, specialization, city and start-month values of a set of events. Each event
 * query has two forms. One walks a plain event list and removes repeats itself. The other reads
 * the pieces a MyEventFilterIndex has already numbered, so repeats are gone before it starts.
 * Months come from the filter manager's start-date check, so an event with an unreadable start
 * date adds no month.
 */
#include "services/MyEventConstantsManager.h"

#include "model/RecordConversion.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"
#include "services/MyEventFilterIndex.h"
#include "services/MyEventFilterManager.h"
#include "services/TextTable.h"
#include "util/MyUtils.h"

#include <algorithm>
#include <string_view>

namespace {

// The data manager must already hold its constants manager, since the returned pointer is used
// without a check; a constant that is not stored gives an empty list and nothing is split.
std::vector<std::string> constantList(const std::string& name) {
    auto constant = MyApp::dataManager()->constantsManager()->getConstant(name);
    if (!constant) return {};
    return record_conversion::splitAtCommas(constant->details.value);
}

} // namespace

std::string MyEventConstantsManager::downloadedYearKey(int year) {
    return "KEY_DOWNLOADED_EVENTS_YEAR_" + std::to_string(year);
}

void MyEventConstantsManager::setDownloadedEventByYear(int year) {
    platform::current().settings->setString(downloadedYearKey(year), "YES");
}

bool MyEventConstantsManager::isDownloadedByYear(int year) {
    // A year counts as downloaded only when the stored text is exactly YES; any other text, or
    // none, reads as not downloaded.
    return platform::current().settings->string(downloadedYearKey(year)) == "YES";
}

void MyEventConstantsManager::forgetDownloadedYears() {
    auto& settings = *platform::current().settings;
    // Visits the years 1970 through 2200 and removes a year's key only when a value is stored
    // under it.
    for (int year = 1970; year <= 2200; ++year)
        if (settings.string(downloadedYearKey(year))) settings.remove(downloadedYearKey(year));
}

std::vector<std::string> MyEventConstantsManager::getAllSpecializations() {
    return constantList("ALL_SPECIALIZATIONS");
}

std::vector<std::string> MyEventConstantsManager::getAllProfessions() {
    return constantList("ALL_PROFESSIONS");
}

namespace {

// The distinct non-empty values of a field over the events, in order of first appearance; split
// at every comma when asked. Texts repeat across thousands of events, so seen ones are looked
// up in a set instead of the list.
std::vector<std::string> distinctValues(const std::vector<MyEvent>& events,
                                        const std::string MyEvent_CustomFields::*field,
                                        bool split) {
    std::vector<std::string> out;
    services::TextTable<char> seen;
    // The second member of find is used as a first-time flag, so an empty or null piece is also
    // recorded as seen but never added; cities Paris, Lyon, Paris give Paris, Lyon.
    auto add = [&](std::string_view piece) {
        if (seen.find(piece).second && !MyUtils::isStringEmptyOrNull(std::string(piece)))
            out.emplace_back(piece);
    };
    // With split, each comma-separated piece counts as its own value: lists "Doctor,Nurse" then
    // "Nurse" give Doctor, Nurse.
    for (const auto& event : events) {
        if (split)
            services::forEachPiece(event.customFields.*field, add);
        else
            add(event.customFields.*field);
    }
    return out;
}

} // namespace

std::vector<std::string>
MyEventConstantsManager::getAllProfessionsInEvents(const std::vector<MyEvent>& events) {
    return distinctValues(events, &MyEvent_CustomFields::professions, true);
}

std::vector<std::string>
MyEventConstantsManager::getAllSpecializationsInEvents(const std::vector<MyEvent>& events) {
    return distinctValues(events, &MyEvent_CustomFields::specializations, true);
}

// Cities are not split, so a city text holding a comma stays one value.
std::vector<std::string>
MyEventConstantsManager::getAllCitiesInEvents(const std::vector<MyEvent>& events) {
    return distinctValues(events, &MyEvent_CustomFields::city, false);
}

std::vector<std::string>
MyEventConstantsManager::getAllMonthInEvents(const std::vector<MyEvent>& events) {
    // The start day's "yyyyMM" is the first six digits of a readable start date text; months
    // are told apart by their number.
    std::vector<std::string> out;
    // One slot per start-month number, so each month is kept once without a text lookup. Its text
    // comes from the first event met in that month: 20240315 gives 202403.
    std::vector<char> seen(MyEventFilterManager::kStartMonths, 0);
    for (const auto& event : events)
        if (auto month = MyEventFilterManager::startMonthNumber(event)) {
            char& met = seen[static_cast<std::size_t>(*month)];
            if (!met) {
                met = 1;
                out.push_back(event.customFields.start_date.substr(0, 6));
            }
        }
    return out;
}

namespace {

// The index's distinct pieces of the facet, in order of first appearance, less empty and "null".
std::vector<std::string> distinctValues(const MyEventFilterIndex& index,
                                        MyEventFilterManager::Facet facet) {
    // Reads the column's pieces directly; a column not read for this facet has no pieces, so the
    // result is empty.
    std::vector<std::string> out;
    for (const auto& piece : index.column(facet).pieces)
        if (!MyUtils::isStringEmptyOrNull(piece)) out.push_back(piece);
    return out;
}

} // namespace

std::vector<std::string>
MyEventConstantsManager::getAllProfessionsInEvents(const MyEventFilterIndex& events) {
    return distinctValues(events, MyEventFilterManager::Facet::Professions);
}

std::vector<std::string>
MyEventConstantsManager::getAllSpecializationsInEvents(const MyEventFilterIndex& events) {
    return distinctValues(events, MyEventFilterManager::Facet::Specializations);
}

std::vector<std::string>
MyEventConstantsManager::getAllCitiesInEvents(const MyEventFilterIndex& events) {
    return distinctValues(events, MyEventFilterManager::Facet::Cities);
}

std::vector<std::string>
MyEventConstantsManager::getAllMonthInEvents(const MyEventFilterIndex& events) {
    // The index holds the readable start months only.
    return distinctValues(events, MyEventFilterManager::Facet::Month);
}
