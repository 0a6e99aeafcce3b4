#include "services/MyEventConstantsManager.h"

#include "model/RecordConversion.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"
#include "util/MyUtils.h"

#include <algorithm>

namespace {

void addDistinct(std::vector<std::string>& out, const std::string& value) {
    if (MyUtils::isStringEmptyOrNull(value)) return;
    if (std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
}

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
    return platform::current().settings->string(downloadedYearKey(year)) == "YES";
}

void MyEventConstantsManager::forgetDownloadedYears() {
    auto& settings = *platform::current().settings;
    for (int year = 1970; year <= 2200; ++year)
        if (settings.string(downloadedYearKey(year))) settings.remove(downloadedYearKey(year));
}

std::vector<std::string> MyEventConstantsManager::getAllSpecializations() {
    return constantList("ALL_SPECIALIZATIONS");
}

std::vector<std::string> MyEventConstantsManager::getAllProfessions() {
    return constantList("ALL_PROFESSIONS");
}

std::vector<std::string>
MyEventConstantsManager::getAllProfessionsInEvents(const std::vector<MyEvent>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) {
        for (const auto& piece : record_conversion::splitAtCommas(event.customFields.professions)) {
            addDistinct(out, piece);
        }
    }
    return out;
}

std::vector<std::string>
MyEventConstantsManager::getAllSpecializationsInEvents(const std::vector<MyEvent>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) {
        for (const auto& piece :
             record_conversion::splitAtCommas(event.customFields.specializations)) {
            addDistinct(out, piece);
        }
    }
    return out;
}

std::vector<std::string>
MyEventConstantsManager::getAllCitiesInEvents(const std::vector<MyEvent>& events) {
    std::vector<std::string> out;
    for (const auto& event : events)
        addDistinct(out, event.customFields.city);
    return out;
}

std::vector<std::string>
MyEventConstantsManager::getAllMonthInEvents(const std::vector<MyEvent>& events) {
    std::vector<std::string> out;
    const auto& calendar = *platform::current().calendar;
    for (const auto& event : events) {
        if (auto start = event.customFields.getStartDate_asDate()) {
            addDistinct(out, calendar.formatFixed(*start, "yyyyMM"));
        }
    }
    return out;
}
