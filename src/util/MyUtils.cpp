#include "util/MyUtils.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/Log.h"
#include "platform/Platform.h"

using platform::Json;
using platform::TimePoint;

// --- Logging and errors ---

void MyUtils::logCurrentMethod(std::string_view text) {
    auto& p = platform::current();
    std::string time = p.calendar->formatFixed(p.clock->now(), "HH:mm:ss");
    std::string line = "\n[" + time + "] thread:" + platform::currentThreadDescription() +
                       " - method:" + std::string(text);
    platform::log(line);
}

platform::GenericError MyUtils::createGenericErrorWithCode(int code) {
    return platform::GenericError{"", code};
}

// --- String tests and value choosers ---

bool MyUtils::isStringEmptyOrNull(const std::optional<std::string>& text) {
    if (!text || text->empty()) return true;
    if (text->size() != 4) return false;
    std::string lower = *text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "null";
}

std::string MyUtils::setCorrectValue_String(const std::optional<std::string>& newValue,
                                            const std::string& old) {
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
    return (newValue && *newValue != 0) ? *newValue : old;
}

std::optional<std::string> MyUtils::textFromJson(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                          : std::to_string(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        // Whole numbers read as integers ("1402", not "1402.0").
        if (d == std::trunc(d) && std::fabs(d) < 9.0e15) return std::to_string(static_cast<std::int64_t>(d));
        return Json(d).dump();
    }
    return std::nullopt;
}

std::optional<std::int64_t> MyUtils::integerFromJson(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s.empty()) return std::nullopt;
        std::int64_t out = 0;
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// --- Colours and web ---

util::Color MyUtils::colorFromHexString(std::string_view text) {
    std::size_t pos = (!text.empty() && text[0] == '#') ? 1 : 0;
    std::uint32_t value = 0;
    for (; pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
        value = (value << 4) | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return util::Color{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                       (value & 0xFF) / 255.0, 1.0};
}

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Characters a URL may hold as they are (RFC 3986 unreserved, gen-delims, sub-delims).
bool allowedInUrl(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
    case '-': case '.': case '_': case '~':
    case ':': case '/': case '?': case '[': case ']': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

} // namespace

std::optional<std::string> MyUtils::browserUrlFor(const std::string& text) {
    std::string url = text;
    if (url.find("http://") == std::string::npos && url.find("https://") == std::string::npos)
        url = "http://" + url;
    // Encode only what a URL cannot hold; keep valid escapes and the first "#" as the fragment.
    std::string out;
    out.reserve(url.size() + 16);
    bool fragment = false;
    static const char* hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < url.size(); ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2])) {
            out += static_cast<char>(c);
            continue;
        }
        if (c == '#' && !fragment) {
            fragment = true;
            out += '#';
            continue;
        }
        if (allowedInUrl(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    if (!startsWithNoCase(out, "http://") && !startsWithNoCase(out, "https://")) return std::nullopt;
    // Something must follow the scheme.
    std::size_t afterScheme = out.find("://") + 3;
    if (afterScheme >= out.size()) return std::nullopt;
    return out;
}

bool MyUtils::openUrlOnBrowser(const std::string& text) {
    auto url = browserUrlFor(text);
    if (!url) {
        platform::log("MyUtils:openUrlOnBrowser: refused an address that is not http or https");
        return false;
    }
    return platform::current().urlOpener->open(*url);
}

// --- Time stamps and date texts ---

std::string MyUtils::getCurrentTimestampString() { return std::to_string(getCurrentTimestampNumber()); }

std::int64_t MyUtils::getCurrentTimestampNumber() { return platform::current().clock->nowMillis(); }

TimePoint MyUtils::getTodayMidnightTime() {
    auto& p = platform::current();
    return p.calendar->startOfDay(p.clock->now());
}

std::string MyUtils::getCurrentTimeForEvents() {
    auto& p = platform::current();
    return p.calendar->formatFixed(p.clock->now(), "yyyyMMdd");
}

std::string MyUtils::getStartTimeForEventsByYear(int year) { return std::to_string(year) + "0101"; }

std::string MyUtils::getEndTimeForEventsByYear(int year) {
    auto& p = platform::current();
    auto now = p.clock->now();
    if (p.calendar->components(now).year != year) return std::to_string(year) + "1231";
    return p.calendar->formatFixed(now + std::chrono::seconds(86400), "yyyyMMdd");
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
    if (date < p.clock->now()) return;
    auto c = p.calendar->components(date);
    request.trigger.components = c;
    if (dailyRepetitions) {
        request.trigger.repeats = true;
        request.trigger.components = {0, 0, 0, c.hour, c.minute, c.second};
    }
    if (auto error = p.userNotifications->add(request))
        platform::log("Something went wrong: " + *error);
}

void MyUtils::removeLocalNotificationWithId(const std::string& identifier) {
    auto& center = *platform::current().userNotifications;
    center.removePendingRequests({identifier});
    center.removeDeliveredNotifications({identifier});
}

// --- Files ---

void MyUtils::removeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::remove(path, ec) && !ec) {
        platform::log("Successfully deleted file -:" + path.string() + " ");
    } else {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        platform::log("Could not delete file -:" + ec.message() + " ");
    }
}
