#pragma once

#include "platform/Clock.h"
#include "platform/GenericError.h"
#include "platform/Image.h"
#include "platform/Json.h"
#include "util/Color.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Class-level helpers used everywhere: trace log, generic error, string tests and the value
// choosers of record conversion, colours, web addresses, time stamps and date texts, local
// notifications. Stateless; safe on any thread. Platform services come from platform::current().
class MyUtils {
public:
    MyUtils() = delete;

    // Logging and errors
    // A trace line under the category of the caller's source file.
    static void logCurrentMethod(std::string_view text, const char* where = __builtin_FILE());
    static platform::GenericError createGenericErrorWithCode(int code);

    // String tests and value choosers
    static bool isStringEmptyOrNull(const std::optional<std::string>& text);
    // A record id that names nothing: empty, or made only of characters that show nothing
    // (blanks, no-break and zero-width spaces, control characters such as NUL). Such a record
    // is refused as one without an id is.
    static bool isBlankId(std::string_view id);
    static std::string setCorrectValue_String(const std::optional<std::string>& newValue,
                                              const std::string& old);
    static std::int64_t setCorrectValue_Number(const std::optional<std::int64_t>& newValue,
                                               std::int64_t old);
    static double setCorrectValue_Number(const std::optional<double>& newValue, double old);
    static std::string setCorrectValue_String_NotEmpty(const std::optional<std::string>& newValue,
                                                       const std::string& old);
    static std::int64_t setCorrectValue_Number_Not0(const std::optional<std::int64_t>& newValue,
                                                    std::int64_t old);
    // What a cloud value under a text key gives: a text as it is, a number as its decimal text;
    // null, booleans, arrays and objects are unusable (nullopt).
    static std::optional<std::string> textFromJson(const platform::Json& value);
    // A cloud value under a number key: integers as they are, other numbers truncated, numeric
    // text parsed; anything else is unusable.
    static std::optional<std::int64_t> integerFromJson(const platform::Json& value);

    // Colours and web
    static util::Color colorFromHexString(std::string_view text);
    // Opens an http or https address in the browser; see the implementation for the encoding.
    // Returns whether an address was handed to the browser.
    static bool openUrlOnBrowser(const std::string& text);
    // The encoding step of openUrlOnBrowser: prefix and percent-encoding; nullopt when the
    // result is not an http or https address.
    static std::optional<std::string> browserUrlFor(const std::string& text);

    // Time stamps and date texts
    static std::string getCurrentTimestampString();
    static std::int64_t getCurrentTimestampNumber();
    static platform::TimePoint getTodayMidnightTime();
    static std::string getCurrentTimeForEvents();
    static std::string getStartTimeForEventsByYear(int year);
    static std::string getEndTimeForEventsByYear(int year);

    // Local notifications
    static void setLocalNotificationWithId(const std::string& identifier, platform::TimePoint date,
                                           const std::string& title, const std::string& message,
                                           bool dailyRepetitions);
    static void removeLocalNotificationWithId(const std::string& identifier);

    // Files
    static void removeFile(const std::filesystem::path& path);

    // Texts, times and JSON readers kept for completeness of the set; no caller in the app.
    static std::string stringFromTimeInterval(double seconds);
    static std::string stringMinutesFromTimeInterval(double seconds);
    static std::string stringDayFromTimeInterval(double seconds);
    static std::string stringHoursFromTimeInterval(double seconds);
    static std::string minutesHours(platform::TimePoint date);
    static std::string dayMinutesHours(platform::TimePoint date);
    static std::string dayLongMinutesHours(platform::TimePoint date);
    static std::string dayMonthYear(platform::TimePoint date);
    static std::string hourDayMonth(platform::TimePoint date);
    static std::string hourDayMonthYear(platform::TimePoint date);
    static std::string timeFromNowToString(platform::TimePoint date);
    static std::string getCurrentTime();
    static platform::TimePoint getDateFromTimestamp(std::int64_t milliseconds);
    static std::string getDefaultLanguage();
    static std::string trimLowerString(const std::optional<std::string>& text);
    static platform::Json getJsonString(const platform::Json& dictionary, const std::string& key);
    static platform::Json getJsonBoolean(const platform::Json& dictionary, const std::string& key);
    static platform::Json getJsonNumber(const platform::Json& dictionary, const std::string& key);
    static platform::Json getJsonDate(const platform::Json& dictionary, const std::string& key);

    // Maps: the contacts page and a course's place open the search page.
    // Opens the maps search page on a place name and coordinate. The page's address is the
    // setting kMapsSearchUrlKey (the search text is appended, percent-encoded), else the default.
    static bool openMapAddressName(const std::string& name, double latitude, double longitude);
    // The address openMapAddressName opens; empty when there is neither a name nor a coordinate.
    static std::string mapsSearchUrlFor(const std::string& name, double latitude, double longitude);
    static constexpr const char* kMapsSearchUrlKey = "KEY_MAPS_SEARCH_URL";
    static constexpr const char* kMapsSearchUrlDefault =
        "https://www.openstreetmap.org/search?query=";

    // Pictures (no caller in the app).
    // The image itself when neither side exceeds maxDim; otherwise scaled so that its longer
    // side is maxDim, keeping the aspect ratio. The null image when maxDim is below 1.
    static platform::Image resizeImage(const platform::Image& image, int maxDim);
    // The image drawn into exactly width × height pixels.
    static platform::Image resizeImage(const platform::Image& image, int width, int height);
};
