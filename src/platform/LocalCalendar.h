#pragma once

#include "platform/Clock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Civil date and time fields in the local zone. month is 1-12.
struct DateComponents {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const DateComponents&) const = default;
};

// The local calendar over ICU. Fixed patterns ("yyyyMMdd", "yyyy-MM-dd HH:mm:ss") always use the
// Gregorian calendar and the POSIX locale, so stored texts and cloud queries never depend on the
// user's region; localised patterns ("dd MMMM yyyy") use the user's locale. Every operation is
// safe to call from any thread.
class LocalCalendar {
public:
    // Empty ids take the process's time zone (TZ) and the user's locale (LC_ALL, LC_TIME, LANG).
    explicit LocalCalendar(std::string timeZoneId = {}, std::string localeId = {});

    const std::string& timeZoneId() const { return zone_; }
    const std::string& localeId() const { return locale_; }

    TimePoint startOfDay(TimePoint t) const;
    DateComponents components(TimePoint t) const;
    // The instant of these local fields; in a daylight-saving gap, the instant just after it; in
    // a repeated hour, the first of the two.
    TimePoint fromComponents(const DateComponents& c) const;
    // Adds whole calendar days, keeping the local time of day.
    TimePoint addDays(TimePoint t, int days) const;

    std::string formatFixed(TimePoint t, std::string_view pattern) const;
    // Whole text, non-lenient: "20240230" or "2024011" is no date.
    std::optional<TimePoint> parseFixed(std::string_view text, std::string_view pattern) const;
    std::string formatLocalized(TimePoint t, std::string_view pattern) const;

    // "it_IT.UTF-8" → "it_IT"; empty when nothing is set.
    static std::string localeFromEnvironment();

private:
    std::string zone_;
    std::string locale_;
};

} // namespace platform
