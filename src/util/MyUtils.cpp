/*
 * Holds stateless helpers that screens call directly: trace logging, choosing between a new and an
 * old value, reading text and integers from loose JSON, parsing hex colours, turning typed text
 * into an http(s) URL and opening it, formatting time stamps and intervals, scheduling local
 * notifications, deleting files, building a map search URL and scaling images. Clock, calendar,
 * settings, notification and URL-opening calls all go through platform::current(). Helpers in the
 * anonymous namespaces are private to this file: browserUrlFor builds on namesOtherScheme,
 * allowedInUrl and isHex, the interval texts on wholeSeconds and format, and mapsSearchUrlFor on
 * coordinateText.
 */
#include "util/MyUtils.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/http/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

using platform::Json;
using platform::TimePoint;

// --- Logging and errors ---

void MyUtils::logCurrentMethod(std::string_view text, const char* where) {
    // Trace lines are on every conversion path: skip the formatting when nobody reads them.
    if (!platform::isLogged(platform::LogLevel::Trace, where)) return;
    auto& p = platform::current();
    std::string time = p.calendar->formatFixed(p.clock->now(), "HH:mm:ss");
    // The leading newline sets each entry apart in the log, e.g. "\n[14:03:07]
    // thread:<description> - method:<text>".
    std::string line = "\n[" + time + "] thread:" + platform::currentThreadDescription() +
                       " - method:" + std::string(text);
    platform::trace(line, where);
}

platform::GenericError MyUtils::createGenericErrorWithCode(int code) {
    // The message is empty, so callers can tell these errors apart only by their code.
    return platform::GenericError{"", code};
}

// --- String tests and value choosers ---

bool MyUtils::isBlankId(std::string_view id) {
    return platform::text::isBlank(id);
}

bool MyUtils::isStringEmptyOrNull(const std::optional<std::string>& text) {
    // Besides nullopt and "", the only text taken as empty is the word null in any letter case;
    // the size check skips the copy for other lengths. "NULL" counts, " null" does not.
    if (!text || text->empty()) return true;
    if (text->size() != 4) return false;
    std::string lower = *text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "null";
}

std::string MyUtils::setCorrectValue_String(const std::optional<std::string>& newValue,
                                            const std::string& old) {
    // A present value wins even when it is empty; the _NotEmpty variant below keeps the old value
    // for "" and "null".
    return newValue ? *newValue : old;
}

std::int64_t MyUtils::setCorrectValue_Number(const std::optional<std::int64_t>& newValue,
                                             std::int64_t old) {
    return newValue ? *newValue : old;
}

double MyUtils::setCorrectValue_Number(const std::optional<double>& newValue, double old) {
    return newValue ? *newValue : old;
}

std::string MyUtils::setCorrectValue_String_NotEmpty(const std::optional<std::string>& newValue,
                                                     const std::string& old) {
    return isStringEmptyOrNull(newValue) ? old : *newValue;
}

std::int64_t MyUtils::setCorrectValue_Number_Not0(const std::optional<std::int64_t>& newValue,
                                                  std::int64_t old) {
    // Zero counts as no value: (0, 7) gives 7, (nullopt, 7) gives 7, (5, 7) gives 5.
    return (newValue && *newValue != 0) ? *newValue : old;
}

std::optional<std::string> MyUtils::textFromJson(const Json& value) {
    // Strings come back as they are; integers in decimal, with unsigned ones read as uint64 so
    // that values above INT64_MAX keep their digits.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                          : std::to_string(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // NaN and infinities have no text.
        if (!std::isfinite(d)) return std::nullopt;
        // Whole numbers read as integers ("1402", not "1402.0").
        if (d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return std::to_string(static_cast<std::int64_t>(d));
        // Other floats use the JSON library's own number text, e.g. 1.5 gives "1.5".
        return Json(d).dump();
    }
    // Booleans, null, arrays and objects give nullopt.
    return std::nullopt;
}

std::optional<std::int64_t> MyUtils::integerFromJson(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            // An unsigned value above INT64_MAX gives nullopt rather than wrapping to a negative
            // number.
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
        // Truncates towards zero: 3.9 gives 3, -3.9 gives -3. The 9e18 bound keeps the cast inside
        // int64's range of about 9.22e18.
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s.empty()) return std::nullopt;
        std::int64_t out = 0;
        // The whole string must be the number: "42" gives 42, while " 42" and "+42" fail in
        // from_chars, and "42abc" fails because ptr stops before the end.
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// --- Colours and web ---

util::Color MyUtils::colorFromHexString(std::string_view text) {
    // The '#' is optional. Hex digits are read up to the first other character, each shifting four
    // bits into value.
    std::size_t pos = (!text.empty() && text[0] == '#') ? 1 : 0;
    std::uint32_t value = 0;
    for (; pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
        value = (value << 4) | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    // The last six digits read make red, green and blue, each over 255: "#FF8000" gives 1, about
    // 0.502 and 0. Alpha is always 1.
    return util::Color{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                       (value & 0xFF) / 255.0, 1.0};
}

namespace {

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Characters a URL may hold as they are (RFC 3986 unreserved, gen-delims, sub-delims).
bool allowedInUrl(unsigned char c) {
    // '%' and '#' are not listed because browserUrlFor handles them itself; anything else, such as
    // a space or a byte above 127, is percent-encoded.
    if (std::isalnum(c)) return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case ':':
    case '/':
    case '?':
    case '[':
    case ']':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// True when the text opens with a scheme of its own ("file:", "javascript:", "mailto:") other
// than http and https. "example.com:8080/x" is a host and a port, not a scheme.
bool namesOtherScheme(std::string_view text) {
    const auto colon = text.find(':');
    // No colon, or a colon in first place, means there is no scheme.
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto scheme = text.substr(0, colon);
    // The scheme must start with a letter and go on with letters, digits, '+', '-' or '.'; "my
    // site:x" fails at the space and counts as no scheme.
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    const auto rest = text.substr(colon + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
        ++digits;
    // Digits after the colon that run to the end or to '/', '?' or '#' are a port:
    // "localhost:8080" and "example.com:80/x" give false, while "file:/etc" and "mailto:a@b" give
    // true.
    if (digits > 0 && (digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' ||
                       rest[digits] == '#'))
        return false;
    return true;
}

// Only s is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

} // namespace

std::optional<std::string> MyUtils::browserUrlFor(const std::string& text) {
    std::string url = text;
    if (url.find("http://") == std::string::npos && url.find("https://") == std::string::npos &&
        !startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) {
        // A local file or a script must not turn into a web address by the prefix.
        if (namesOtherScheme(url)) return std::nullopt;
        url = "http://" + url;
    }
    // Encode only what a URL cannot hold; keep valid escapes and the first "#" as the fragment.
    std::string out;
    out.reserve(url.size() + 16);
    bool fragment = false;
    static const char* hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < url.size(); ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        // A '%' followed by two hex digits is already an escape and is copied, so it is not
        // encoded twice: "%20" stays, "%zz" becomes "%25zz".
        if (c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2])) {
            out += static_cast<char>(c);
            continue;
        }
        // Only the first '#' opens the fragment; any later '#' becomes "%23".
        if (c == '#' && !fragment) {
            fragment = true;
            out += '#';
            continue;
        }
        if (allowedInUrl(c)) {
            out += static_cast<char>(c);
        } else {
            // E.g. a space becomes "%20" and the byte 0xC3 becomes "%C3".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    if (!startsWithNoCase(out, "http://") && !startsWithNoCase(out, "https://"))
        return std::nullopt;
    // A host must follow the scheme.
    std::size_t afterScheme = out.find("://") + 3;
    if (afterScheme >= out.size() || out[afterScheme] == '/' || out[afterScheme] == '?' ||
        out[afterScheme] == '#')
        return std::nullopt;
    return out;
}

bool MyUtils::openUrlOnBrowser(const std::string& text) {
    // When browserUrlFor gives nullopt, the opener is never called.
    auto url = browserUrlFor(text);
    if (!url) {
        platform::log("MyUtils:openUrlOnBrowser: refused an address that is not http or https");
        return false;
    }
    // A failure names the value as the catalogue holds it, not the URL made of it.
    return platform::current().urlOpener->openNamed(*url, text);
}

// --- Time stamps and date texts ---

std::string MyUtils::getCurrentTimestampString() {
    // The decimal text of getCurrentTimestampNumber's millisecond count.
    return std::to_string(getCurrentTimestampNumber());
}

std::int64_t MyUtils::getCurrentTimestampNumber() {
    return platform::current().clock->nowMillis();
}

TimePoint MyUtils::getTodayMidnightTime() {
    auto& p = platform::current();
    // Today's start as the platform calendar computes it.
    return p.calendar->startOfDay(p.clock->now());
}

std::string MyUtils::getCurrentTimeForEvents() {
    auto& p = platform::current();
    // Eight digits, year then month then day, the same form that the two by-year helpers below
    // build.
    return p.calendar->formatFixed(p.clock->now(), "yyyyMMdd");
}

std::string MyUtils::getStartTimeForEventsByYear(int year) {
    // The given year followed by "0101", its first day in that form.
    return std::to_string(year) + "0101";
}

std::string MyUtils::getEndTimeForEventsByYear(int year) {
    auto& p = platform::current();
    auto now = p.clock->now();
    // A year other than the current one ends on its last day; for the current year the bound is
    // tomorrow.
    if (p.calendar->components(now).year != year) return std::to_string(year) + "1231";
    // Tomorrow by the calendar: 24 hours after a moment early on a 25-hour day (daylight
    // saving ends) would still be today.
    return p.calendar->formatFixed(p.calendar->addDays(now, 1), "yyyyMMdd");
}

// --- Local notifications ---

void MyUtils::setLocalNotificationWithId(const std::string& identifier, TimePoint date,
                                         const std::string& title, const std::string& message,
                                         bool dailyRepetitions) {
    auto& p = platform::current();
    platform::NotificationRequest request;
    request.identifier = identifier;
    request.title = title;
    request.body = message;
    request.badge = 1;
    request.sound = true;
    // A date already past schedules nothing and logs nothing; the request built above is dropped.
    if (date < p.clock->now()) return;
    auto c = p.calendar->components(date);
    request.trigger.components = c;
    // A daily request keeps only hour, minute and second, with the first three fields set to 0, so
    // it repeats at that time each day; a one-off request uses all of date's components.
    if (dailyRepetitions) {
        request.trigger.repeats = true;
        request.trigger.components = {0, 0, 0, c.hour, c.minute, c.second};
    }
    // A failure is only logged; the caller gets no result.
    if (auto error = p.userNotifications->add(request))
        platform::log("Something went wrong: " + *error);
}

void MyUtils::removeLocalNotificationWithId(const std::string& identifier) {
    auto& center = *platform::current().userNotifications;
    // Delivered notifications are removed as well as pending ones, so one already shown goes too.
    center.removePendingRequests({identifier});
    center.removeDeliveredNotifications({identifier});
}

// --- Files ---

void MyUtils::removeFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload does not throw. When nothing exists at the path, remove returns
    // false and leaves ec clear.
    if (std::filesystem::remove(path, ec) && !ec) {
        platform::log("Successfully deleted file -:" + path.string() + " ");
    } else {
        // That case gets a missing-file error code, so the log line carries a message rather than
        // an empty one.
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        platform::log("Could not delete file -:" + ec.message() + " ");
    }
}

// --- Helpers kept for completeness of the set ---

namespace {

// Seconds truncated towards zero; what is not a number counts as 0.
long long wholeSeconds(double seconds) {
    // NaN and infinities count as 0; the clamp keeps the cast in range, and the cast truncates:
    // 59.9 gives 59, -0.5 gives 0.
    if (!std::isfinite(seconds)) return 0;
    seconds = std::clamp(seconds, -9.0e18, 9.0e18);
    return static_cast<long long>(seconds);
}

template <typename... Args> std::string format(const char* pattern, Args... args) {
    char buffer[96];
    int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
    // snprintf returns the full length it wanted, so a text longer than 95 characters is cut to
    // what the buffer holds; a negative return gives "".
    return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

std::string localized(TimePoint date, std::string_view pattern) {
    return platform::current().calendar->formatLocalized(date, pattern);
}

// The user's first preferred language as "it-IT" (from "it_IT.UTF-8"); "en" when none is set.
std::string preferredLanguage() {
    // The variables are tried in this order, and the first non-empty one decides.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string s(v);
        // "fr:en" gives "fr"; the next line turns "it_IT.UTF-8" into "it_IT" and "de_DE@euro" into
        // "de_DE".
        s = s.substr(0, s.find(':')); // LANGUAGE holds a list
        s = s.substr(0, s.find_first_of(".@"));
        if (s.empty()) continue;
        // The C and POSIX locales name no language and map to "en".
        if (s == "C" || s == "POSIX") return "en";
        std::replace(s.begin(), s.end(), '_', '-');
        return s;
    }
    return "en";
}

// A coordinate written with a point whatever the process locale says.
std::string coordinateText(double value) {
    char buffer[32];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

std::string MyUtils::stringFromTimeInterval(double seconds) {
    const long long ti = wholeSeconds(seconds);
    // 3725 gives "01:02:05"; hours have no cap at 24, so 90000 gives "25:00:00".
    return format("%02lld:%02lld:%02lld", ti / 3600, (ti / 60) % 60, ti % 60);
}

std::string MyUtils::stringMinutesFromTimeInterval(double seconds) {
    const long long ti = wholeSeconds(seconds);
    // Minutes have no cap at 60: 3725 gives "62:05".
    return format("%02lld:%02lld", ti / 60, ti % 60);
}

std::string MyUtils::stringDayFromTimeInterval(double seconds) {
    const long long ti = wholeSeconds(seconds);
    // Below two days (172800 s) the text counts whole hours, so 90000 gives "Tra 25 ore"; from two
    // days on it counts whole days, so 200000 gives "Tra 2 giorni".
    if (ti < 0) return "Da fare!";
    if (ti < 172800) return format("Tra %lld ore", ti / 3600);
    return format("Tra %lld giorni", ti / 86400);
}

std::string MyUtils::stringHoursFromTimeInterval(double seconds) {
    const long long ti = wholeSeconds(seconds);
    if (ti < 0) return "Da prendere!";
    // Below two hours the text counts minutes, so 5400 gives "Tra 90 minuti"; from two hours on it
    // counts whole hours.
    if (ti < 7200) return format("Tra %lld minuti", ti / 60);
    return format("Tra %lld ore", ti / 3600);
}

std::string MyUtils::minutesHours(TimePoint date) {
    // These patterns go through formatLocalized, so month names follow the platform calendar.
    return localized(date, "HH:mm");
}
std::string MyUtils::dayMinutesHours(TimePoint date) {
    return localized(date, "dd MMM, HH:mm");
}
std::string MyUtils::dayLongMinutesHours(TimePoint date) {
    return localized(date, "dd MMMM, HH:mm");
}
// The calendar year ("yy"), not the week-based one ("YY"), which differs around New Year.
std::string MyUtils::dayMonthYear(TimePoint date) {
    return localized(date, "dd/MM/yy");
}
std::string MyUtils::hourDayMonth(TimePoint date) {
    return localized(date, "HH:mm MMM d");
}
std::string MyUtils::hourDayMonthYear(TimePoint date) {
    return localized(date, "HH:mm dd/MM/yy");
}

std::string MyUtils::timeFromNowToString(TimePoint date) {
    auto& p = platform::current();
    const TimePoint now = p.clock->now();
    const auto before = std::chrono::duration<double>(now - date).count();
    // before counts the seconds from date to now. Up to 44400 s (12 h 20 min), or up to a day
    // while still after today's start, only the time shows: at 23:00, a date at 02:00 that day is
    // 75600 s back and gives "02:00". Future dates make before negative and also show only the
    // time.
    if (before <= 44400 || (before <= 86400 && date > p.calendar->startOfDay(now)))
        return minutesHours(date);
    // A date in the current calendar year shows without its year; an older one gets it.
    if (p.calendar->components(date).year == p.calendar->components(now).year)
        return hourDayMonth(date);
    return hourDayMonthYear(date);
}

std::string MyUtils::getCurrentTime() {
    auto& p = platform::current();
    return p.calendar->formatFixed(p.clock->now(), "yyyy-MM-dd HH:mm:ss");
}

TimePoint MyUtils::getDateFromTimestamp(std::int64_t milliseconds) {
    // Milliseconds are cut to whole seconds towards zero: 1500 gives 1000, -1500 gives -1000.
    return platform::fromMillis(milliseconds / 1000 * 1000);
}

std::string MyUtils::getDefaultLanguage() {
    std::string language = preferredLanguage();
    // "it-IT" gives "it"; lowering lets "IT" match too.
    language = platform::text::toLower(language.substr(0, language.find('-')));
    if (language == "it") return "ITALIAN";
    if (language == "fr") return "FRENCH";
    if (language == "de") return "GERMAN";
    if (language == "es") return "SPANISH";
    // Every other language, "en" included, maps to ENGLISH.
    return "ENGLISH";
}

std::string MyUtils::trimLowerString(const std::optional<std::string>& text) {
    if (!text) return {};
    // nullopt gives ""; otherwise the text is lowered and then trimmed.
    return platform::text::trim(platform::text::toLower(*text));
}

namespace {
Json valueAt(const Json& dictionary, const std::string& key) {
    // An argument that is not an object, or a missing key, gives a null Json; a found value comes
    // back as it is.
    if (!dictionary.is_object()) return Json();
    auto it = dictionary.find(key);
    return it == dictionary.end() ? Json() : *it;
}
} // namespace

// The four getJson helpers share valueAt and check no type, so the caller must test what it gets.
Json MyUtils::getJsonString(const Json& dictionary, const std::string& key) {
    return valueAt(dictionary, key);
}
Json MyUtils::getJsonBoolean(const Json& dictionary, const std::string& key) {
    return valueAt(dictionary, key);
}
Json MyUtils::getJsonNumber(const Json& dictionary, const std::string& key) {
    return valueAt(dictionary, key);
}
Json MyUtils::getJsonDate(const Json& dictionary, const std::string& key) {
    return valueAt(dictionary, key);
}

std::string MyUtils::mapsSearchUrlFor(const std::string& name, double latitude, double longitude) {
    // A position counts only when finite and in range; exactly (0, 0) counts as no position.
    const bool placed = std::isfinite(latitude) && std::isfinite(longitude) &&
                        std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180 &&
                        !(latitude == 0 && longitude == 0);
    const std::string lat = placed ? coordinateText(latitude) : std::string();
    const std::string lon = placed ? coordinateText(longitude) : std::string();
    std::string query = name;
    // A name that is empty or "null" gives way to "latitude,longitude", e.g. "45.500000,9.200000";
    // with no position either, the result is "".
    if (isStringEmptyOrNull(query)) query = placed ? lat + "," + lon : std::string();
    if (query.empty()) return {};
    // A page saved under kMapsSearchUrlKey takes over; a missing or empty one falls back to
    // kMapsSearchUrlDefault.
    std::string page = platform::current().settings->string(kMapsSearchUrlKey).value_or("");
    if (page.empty()) page = kMapsSearchUrlDefault;
    // The query is encoded as one URL component, so spaces and reserved characters in the name
    // stay inside the query.
    std::string url = page + platform::http::encodeComponent(query);
    // The map opens on the coordinate while the page searches for the name.
    if (placed && url.find('#') == std::string::npos) url += "#map=17/" + lat + "/" + lon;
    return url;
}

bool MyUtils::openMapAddressName(const std::string& name, double latitude, double longitude) {
    std::string url = mapsSearchUrlFor(name, latitude, longitude);
    // An empty URL means there is neither a name nor a position; the browser is not asked.
    if (url.empty()) {
        platform::log("MyUtils:openMapAddressName: no place to show");
        return false;
    }
    // Going through openUrlOnBrowser applies the same http/https check to the map URL.
    return openUrlOnBrowser(url);
}

platform::Image MyUtils::resizeImage(const platform::Image& image, int maxDim) {
    const int w = image.width();
    const int h = image.height();
    if (w <= maxDim && h <= maxDim) return image;
    // A larger image with maxDim below 1 gives an empty Image.
    if (maxDim < 1) return {};
    // The longer side becomes the maximum; a square is scaled by its height.
    if (w > h) {
        // 4000×3000 at 1000 gives 1000×750. The max keeps the short side at least 1 pixel: 5000×2
        // at 100 rounds 0.04 to 0 and becomes 100×1.
        const int nh =
            std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * maxDim / w)));
        return image.scaled(maxDim, nh);
    }
    // 3000×4000 at 1000 gives 750×1000; a square comes out maxDim on each side.
    const int nw = std::max(1, static_cast<int>(std::lround(static_cast<double>(w) * maxDim / h)));
    return image.scaled(nw, maxDim);
}

platform::Image MyUtils::resizeImage(const platform::Image& image, int width, int height) {
    // Scales to exactly the given size, whatever the aspect ratio.
    return image.scaled(width, height);
}
