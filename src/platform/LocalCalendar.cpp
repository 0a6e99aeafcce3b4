#include "platform/LocalCalendar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform {

namespace {

using icu::UnicodeString;

UDate toUDate(TimePoint t) {
    return static_cast<UDate>(toMillis(t));
}
TimePoint fromUDate(UDate d) {
    return fromMillis(static_cast<std::int64_t>(d));
}

icu::TimeZone* makeZone(const std::string& id) {
    if (id.empty()) return icu::TimeZone::createDefault();
    return icu::TimeZone::createTimeZone(UnicodeString::fromUTF8(id));
}

// ICU formatters and calendars are not thread-safe and costly to build: each thread keeps its own.
struct ThreadCache {
    std::map<std::string, std::unique_ptr<icu::Calendar>> calendars;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats;
};
ThreadCache& cache() {
    thread_local ThreadCache c;
    return c;
}

icu::Calendar& calendarFor(const std::string& zone) {
    auto& slot = cache().calendars[zone];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot = std::make_unique<icu::GregorianCalendar>(makeZone(zone), icu::Locale("en_US_POSIX"),
                                                        status);
        slot->setLenient(true);
        // A wall time that a daylight-saving change skips means the first instant after the gap.
        slot->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        // One that it repeats means the first of the two, so a day starts at its first midnight.
        slot->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    }
    return *slot;
}

icu::SimpleDateFormat* formatFor(const std::string& zone, const std::string& locale,
                                 std::string_view pattern, bool fixed) {
    std::string key =
        zone + '\x1f' + (fixed ? std::string("#posix") : locale) + '\x1f' + std::string(pattern);
    auto& slot = cache().formats[key];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale loc =
            fixed ? icu::Locale("en_US_POSIX")
                  : (locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str()));
        auto fmt = std::make_unique<icu::SimpleDateFormat>(
            UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())), loc, status);
        if (U_FAILURE(status)) return nullptr;
        if (fixed) {
            // Gregorian calendar whatever the user's region says.
            UErrorCode s2 = U_ZERO_ERROR;
            auto* gregorian = new icu::GregorianCalendar(makeZone(zone), loc, s2);
            gregorian->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
            fmt->adoptCalendar(gregorian);
            fmt->setLenient(false);
        } else {
            fmt->adoptTimeZone(makeZone(zone));
        }
        slot = std::move(fmt);
    }
    return slot.get();
}

std::string toUtf8(const UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace

LocalCalendar::LocalCalendar(std::string timeZoneId, std::string localeId)
    : zone_(std::move(timeZoneId)),
      locale_(localeId.empty() ? localeFromEnvironment() : std::move(localeId)) {}

std::string LocalCalendar::localeFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string s(v);
        auto cut = s.find_first_of(".@");
        if (cut != std::string::npos) s.resize(cut);
        if (s == "C" || s == "POSIX") return {};
        return s;
    }
    return {};
}

DateComponents LocalCalendar::components(TimePoint t) const {
    auto& cal = calendarFor(zone_);
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(toUDate(t), status);
    DateComponents c;
    c.year = cal.get(UCAL_EXTENDED_YEAR, status);
    c.month = cal.get(UCAL_MONTH, status) + 1;
    c.day = cal.get(UCAL_DATE, status);
    c.hour = cal.get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal.get(UCAL_MINUTE, status);
    c.second = cal.get(UCAL_SECOND, status);
    return c;
}

TimePoint LocalCalendar::fromComponents(const DateComponents& c) const {
    auto& cal = calendarFor(zone_);
    UErrorCode status = U_ZERO_ERROR;
    cal.clear();
    cal.set(UCAL_EXTENDED_YEAR, c.year);
    cal.set(UCAL_MONTH, c.month - 1);
    cal.set(UCAL_DATE, c.day);
    cal.set(UCAL_HOUR_OF_DAY, c.hour);
    cal.set(UCAL_MINUTE, c.minute);
    cal.set(UCAL_SECOND, c.second);
    UDate d = cal.getTime(status);
    return fromUDate(d);
}

TimePoint LocalCalendar::startOfDay(TimePoint t) const {
    auto c = components(t);
    return fromComponents({c.year, c.month, c.day, 0, 0, 0});
}

TimePoint LocalCalendar::addDays(TimePoint t, int days) const {
    auto& cal = calendarFor(zone_);
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(toUDate(t), status);
    cal.add(UCAL_DATE, days, status);
    return fromUDate(cal.getTime(status));
}

namespace {

// "yyyyMMdd" is read and written for every event on every list: it skips ICU's formatter.
constexpr std::string_view kDayPattern = "yyyyMMdd";

} // namespace

std::string LocalCalendar::formatFixed(TimePoint t, std::string_view pattern) const {
    if (pattern == kDayPattern) {
        auto c = components(t);
        if (c.year >= 0 && c.year <= 9999) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
            return buf;
        }
    }
    auto* fmt = formatFor(zone_, locale_, pattern, true);
    if (!fmt) return {};
    UnicodeString out;
    fmt->format(toUDate(t), out);
    return toUtf8(out);
}

std::optional<TimePoint> LocalCalendar::parseFixed(std::string_view text,
                                                   std::string_view pattern) const {
    // ICU clones a number format for every numeric field it parses, so a day text costs tens of
    // microseconds there, and lists read thousands of them. A day of digits is read here with the
    // same answers.
    if (pattern == "yyyyMMdd" && text.size() == 8 &&
        std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        auto number = [&](std::size_t from, std::size_t length) {
            int n = 0;
            for (std::size_t i = from; i < from + length; ++i)
                n = n * 10 + (text[i] - '0');
            return n;
        };
        int year = number(0, 4), month = number(4, 2), day = number(6, 2);
        // Other years meet the Julian calendar or leave the range of TimePoint; ICU takes them.
        if (year >= 1900 && year < 2200) {
            static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            if (month < 1 || month > 12) return std::nullopt;
            int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
            if (day < 1 || day > last) return std::nullopt;
            TimePoint t = fromComponents({year, month, day, 0, 0, 0});
            DateComponents back = components(t);
            // As ICU's strict parse: a day whose midnight a clock change skips does not read.
            if (back != DateComponents{year, month, day, 0, 0, 0}) return std::nullopt;
            return t;
        }
    }
    auto* fmt = formatFor(zone_, locale_, pattern, true);
    if (!fmt || text.empty()) return std::nullopt;
    UnicodeString input = UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    icu::ParsePosition pos(0);
    UDate d = fmt->parse(input, pos);
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
    // Non-lenient parsing still accepts a short field ("2024011"); writing back must match.
    UnicodeString again;
    fmt->format(d, again);
    if (again != input) return std::nullopt;
    // A TimePoint holds about the years 1678 to 2262; a date beyond them ("99991231") is none.
    constexpr double kLimitMs = 9.2e12;
    if (!(d > -kLimitMs && d < kLimitMs)) return std::nullopt;
    return fromUDate(d);
}

std::string LocalCalendar::formatLocalized(TimePoint t, std::string_view pattern) const {
    auto* fmt = formatFor(zone_, locale_, pattern, false);
    if (!fmt) return {};
    UnicodeString out;
    fmt->format(toUDate(t), out);
    return toUtf8(out);
}

} // namespace platform
