/*
 * Tests the MyUtils helpers against a test platform whose clock, settings, URL opener and
 * notification centre can be set and inspected. The helpers covered are the string and JSON value
 * choosers, hex colours, web-address checks, date and interval texts, language detection, local
 * notifications, logging, file removal and image resizing. Date cases are given in Rome local time
 * through romeTime, so calendar boundaries and daylight-saving days follow that zone. URL tests
 * read back what was opened through the recording opener.
 */
#include "util/MyUtils.h"

#include "platform/UrlOpener.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::Json;
using testing_support::LogCapture;
using testing_support::romeTime;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestPlatform;

namespace {
// Returns an empty list when the current platform's opener is not a RecordingUrlOpener, so tests
// without one see nothing opened.
std::vector<std::string> opened() {
    auto recorder =
        std::dynamic_pointer_cast<platform::RecordingUrlOpener>(platform::current().urlOpener);
    return recorder ? recorder->opened() : std::vector<std::string>{};
}
} // namespace

// --- String tests and value choosers ---

TEST(MyUtilsStrings, EmptyOrNullCountsNullWordsButNoBlanks) {
    // The null word matches in any letter case but only as the whole text; padding or a changed
    // spelling makes the text count as present.
    for (const char* yes : {"", "null", "NULL", "Null", "nULl"})
        EXPECT_TRUE(MyUtils::isStringEmptyOrNull(std::string(yes))) << '"' << yes << '"';
    EXPECT_TRUE(MyUtils::isStringEmptyOrNull(std::nullopt));
    for (const char* no : {" ", "null ", " null", "nul", "nulll", "0"})
        EXPECT_FALSE(MyUtils::isStringEmptyOrNull(std::string(no))) << '"' << no << '"';
}

// Blank means every code point is white space, invisible or a control character, including the
// Hangul fillers and the empty Braille cell. A single visible character anywhere, or a byte
// sequence that is not valid UTF-8, makes the id non-blank.
TEST(MyUtilsStrings, BlankIdsAreThoseThatShowNothing) {
    using namespace std::string_literals;
    struct Case {
        std::string id;
        bool blank;
    };
    const Case cases[] = {
        {"", true},
        {" ", true},
        {"\t\r\n", true},
        {"\u00a0", true},             // no-break space
        {"\u200b", true},             // zero-width space
        {"\u200d\u2060\ufeff", true}, // joiner, word joiner, byte-order mark
        {"\u3000 \u2007", true},      // ideographic and figure spaces
        {"\0"s, true},
        {"\0\0 \x7f\x1b"s, true},
        {"\u0085\u00ad", true}, // next line, soft hyphen
        // Hangul fillers (choseong, jungseong, compatibility, halfwidth), blank Braille cell
        {"\u115f", true},
        {"\u1160\u3164", true},
        {"\uffa0", true},
        {"\u2800", true},
        {"\u2800 \u3164\u200b", true},
        {"\u3164\uac00", false}, // a filler before a syllable
        {"\u2801", false},       // a Braille cell with a dot
        {"0", false},
        {"a", false},
        {" 47 ", false},
        {"\u200bx", false},
        {"\0x"s, false},
        {"\u00e8", false},
        {"null", false},
        {"\xff", false},     // not UTF-8
        {"\xe2\x80", false}, // a zero-width space cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyUtils::isBlankId(c.id), c.blank) << ::testing::PrintToString(c.id);
}

// Plain choosers fall back only when the value is absent. The NotEmpty variant also falls back on
// the empty text and on any-case "null", but a single space still counts as a value.
TEST(MyUtilsStrings, ChoosersKeepTheOldValueOnlyForWhatIsUnusable) {
    // Any present text replaces, even the empty one.
    EXPECT_EQ(MyUtils::setCorrectValue_String(std::string(""), "old"), "");
    EXPECT_EQ(MyUtils::setCorrectValue_String(std::string("null"), "old"), "null");
    EXPECT_EQ(MyUtils::setCorrectValue_String(std::nullopt, "old"), "old");

    for (auto keep : {std::optional<std::string>(), std::optional<std::string>(""),
                      std::optional<std::string>("null"), std::optional<std::string>("NULL")})
        EXPECT_EQ(MyUtils::setCorrectValue_String_NotEmpty(keep, "old"), "old");
    EXPECT_EQ(MyUtils::setCorrectValue_String_NotEmpty(std::string(" "), "old"), " ");
    EXPECT_EQ(MyUtils::setCorrectValue_String_NotEmpty(std::string("new"), "old"), "new");

    // An explicit 0 replaces the old value here. The Not0 variant below treats 0 like absence,
    // while a negative number still replaces.
    EXPECT_EQ(MyUtils::setCorrectValue_Number(std::optional<std::int64_t>(0), 7), 0);
    EXPECT_EQ(MyUtils::setCorrectValue_Number(std::optional<std::int64_t>(), 7), 7);
    EXPECT_EQ(MyUtils::setCorrectValue_Number(std::optional<double>(2.5), 7.0), 2.5);
    EXPECT_EQ(MyUtils::setCorrectValue_Number_Not0(std::optional<std::int64_t>(0), 7), 7);
    EXPECT_EQ(MyUtils::setCorrectValue_Number_Not0(std::optional<std::int64_t>(-3), 7), -3);
    EXPECT_EQ(MyUtils::setCorrectValue_Number_Not0(std::nullopt, 7), 7);
}

// A double with no fractional part prints as an integer, so 1402.0 gives "1402". Booleans, null,
// arrays and objects give no text.
TEST(MyUtilsStrings, CloudValuesReadAsTextOrNumber) {
    EXPECT_EQ(MyUtils::textFromJson(Json("a")), "a");
    EXPECT_EQ(MyUtils::textFromJson(Json(1402)), "1402");
    EXPECT_EQ(MyUtils::textFromJson(Json(1402.0)), "1402");
    EXPECT_EQ(MyUtils::textFromJson(Json(2.5)), "2.5");
    for (const Json& unusable : {Json(), Json(true), Json::array(), Json::object()})
        EXPECT_EQ(MyUtils::textFromJson(unusable), std::nullopt) << unusable.dump();

    // Doubles are truncated toward zero (42.9 gives 42). Values outside the 64-bit signed range,
    // such as the largest unsigned 64-bit number or 1e300, give nothing. Strings must be a whole
    // integer numeral with no padding or trailing letters.
    EXPECT_EQ(MyUtils::integerFromJson(Json(42)), 42);
    EXPECT_EQ(MyUtils::integerFromJson(Json(42.9)), 42);
    EXPECT_EQ(MyUtils::integerFromJson(Json("-17")), -17);
    EXPECT_EQ(MyUtils::integerFromJson(Json(18446744073709551615ull)), std::nullopt);
    for (const Json& unusable :
         {Json(""), Json("12a"), Json(" 1"), Json(1e300), Json(), Json(false)})
        EXPECT_EQ(MyUtils::integerFromJson(unusable), std::nullopt) << unusable.dump();
}

// Trimming also strips the no-break space, and lowering is Unicode-aware, so the accented capital
// becomes its lower-case form.
TEST(MyUtilsStrings, TrimLowerUsesUnicodeCaseAndWhiteSpace) {
    EXPECT_EQ(MyUtils::trimLowerString(std::string(" \t ÈCM Corso\n\u00a0")), "ècm corso");
    EXPECT_EQ(MyUtils::trimLowerString(std::string("  ")), "");
    EXPECT_EQ(MyUtils::trimLowerString(std::nullopt), "");
}

// The getters return whatever sits under the key, whatever its type. A missing key, or a document
// that is not an object, yields JSON null.
TEST(MyUtilsStrings, JsonGettersReturnTheValueWithoutTypeCheck) {
    Json d = {{"s", "x"}, {"b", true}, {"n", 3}, {"d", "2024-01-01"}};
    EXPECT_EQ(MyUtils::getJsonString(d, "n"), Json(3));
    EXPECT_EQ(MyUtils::getJsonBoolean(d, "b"), Json(true));
    EXPECT_EQ(MyUtils::getJsonNumber(d, "s"), Json("x"));
    EXPECT_EQ(MyUtils::getJsonDate(d, "d"), Json("2024-01-01"));
    EXPECT_TRUE(MyUtils::getJsonString(d, "missing").is_null());
    EXPECT_TRUE(MyUtils::getJsonString(Json::array({1}), "s").is_null());
}

// --- Colours ---

TEST(MyUtilsColors, HexTextReadsUpToTheFirstNonHexCharacter) {
    // Channels are stored as byte/255 fractions with full alpha.
    const util::Color red{0xe3 / 255.0, 0x0a / 255.0, 0x0a / 255.0, 1};
    EXPECT_EQ(MyUtils::colorFromHexString("#e30a0a"), red);
    EXPECT_EQ(MyUtils::colorFromHexString("e30a0a"), red);
    EXPECT_EQ(MyUtils::colorFromHexString("E30A0A"), red);
    // One digit, then a "#" that is not skipped: only the digit is read.
    EXPECT_EQ(MyUtils::colorFromHexString("a#e30a0a"), (util::Color{0, 0, 10 / 255.0, 1}));
    const util::Color black{0, 0, 0, 1};
    // Anything that yields no hex digit, including leading space, a "0x" prefix or a second "#",
    // gives opaque black.
    for (const char* text : {"", "#", "##e30a0a", "zz", " e30a0a", "0xe30a0a"})
        EXPECT_EQ(MyUtils::colorFromHexString(text), black) << text;
}

// --- Web addresses ---

TEST(MyUtilsUrls, EncodesOnlyWhatAUrlCannotHold) {
    TestPlatform env;
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "http://a%20b"},
        {"www.example.it", "http://www.example.it"},
        {"https://example.it/a%20b", "https://example.it/a%20b"}, // a valid escape stays
        {"https://example.it/p?q=1&r=2#sez", "https://example.it/p?q=1&r=2#sez"}, // fragment
        {"https://example.it/a#b#c", "https://example.it/a#b%23c"},
        {"https://example.it/100%", "https://example.it/100%25"}, // not an escape
        {"https://example.it/%zz", "https://example.it/%25zz"},
        {"example.it/città", "http://example.it/citt%C3%A0"},
        {"example.it:8080/x", "http://example.it:8080/x"},
        {"HTTPS://EXAMPLE.IT", "HTTPS://EXAMPLE.IT"},
        {"https://example.it/\"<x>\"", "https://example.it/%22%3Cx%3E%22"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(MyUtils::browserUrlFor(text), std::optional<std::string>(expected)) << text;
        EXPECT_TRUE(MyUtils::openUrlOnBrowser(text)) << text;
    }
    std::vector<std::string> all;
    for (const auto& c : cases)
        all.emplace_back(c.second);
    EXPECT_EQ(opened(), all);
}

TEST(MyUtilsUrls, OpensNothingButWebAddressesAndLogsTheRefusal) {
    TestPlatform env;
    for (const char* text : {
             "file:///etc/passwd",
             "javascript:alert(1)",
             "mailto:info@example.it",
             "data:text/html,<b>x</b>",
             // "https://" inside the text: no prefix, and what is left is no web address
             "vedi https://example.it",
             "javascript:alert('https://example.it')",
             "",
             "http://",
             "https:///etc/passwd",
         }) {
        LogCapture log;
        EXPECT_EQ(MyUtils::browserUrlFor(text), std::nullopt) << text;
        EXPECT_FALSE(MyUtils::openUrlOnBrowser(text)) << text;
        EXPECT_TRUE(log.contains("MyUtils:openUrlOnBrowser")) << text;
    }
    EXPECT_TRUE(opened().empty());
}

// The coordinate is usable only when finite, not exactly (0, 0) and inside latitude range;
// latitude 91 falls back to the name. With no name and no usable coordinate the URL is empty and
// opening fails.
TEST(MyUtilsUrls, MapsPageSearchesTheNameAtTheCoordinate) {
    TestPlatform env;
    EXPECT_EQ(MyUtils::mapsSearchUrlFor("Via Roma 1, Milano", 45.4642, 9.19),
              "https://www.openstreetmap.org/search?query=Via%20Roma%201%2C%20Milano"
              "#map=17/45.464200/9.190000");
    // No name: the coordinate is the search; no usable coordinate: the name alone.
    EXPECT_EQ(MyUtils::mapsSearchUrlFor("", 45.5, -9.25),
              "https://www.openstreetmap.org/search?query=45.500000%2C-9.250000"
              "#map=17/45.500000/-9.250000");
    EXPECT_EQ(MyUtils::mapsSearchUrlFor("Bari", std::nan(""), 0),
              "https://www.openstreetmap.org/search?query=Bari");
    EXPECT_EQ(MyUtils::mapsSearchUrlFor("Bari", 0, 0),
              "https://www.openstreetmap.org/search?query=Bari");
    EXPECT_EQ(MyUtils::mapsSearchUrlFor("Bari", 91, 0),
              "https://www.openstreetmap.org/search?query=Bari");
    EXPECT_EQ(MyUtils::mapsSearchUrlFor("", 0, 0), "");
    EXPECT_FALSE(MyUtils::openMapAddressName("", 0, 0));

    // A base saved under kMapsSearchUrlKey replaces the default. The full result must still pass
    // the web-address check, so a file base is refused and only the first opening is recorded.
    env.get().settings->setString(MyUtils::kMapsSearchUrlKey, "https://maps.example.it/?q=");
    EXPECT_TRUE(MyUtils::openMapAddressName("Bari", 41.12, 16.87));
    // The page's address is still held to the web-address policy.
    env.get().settings->setString(MyUtils::kMapsSearchUrlKey, "file:///tmp/x?q=");
    EXPECT_FALSE(MyUtils::openMapAddressName("Bari", 41.12, 16.87));
    EXPECT_EQ(opened(), std::vector<std::string>{
                            "https://maps.example.it/?q=Bari#map=17/41.120000/16.870000"});
}

// --- Time stamps and date texts ---

TEST(MyUtilsDates, TimestampsAreWholeMilliseconds) {
    // The test clock starts at 1500 ms.
    TestPlatform env(platform::fromMillis(1500));
    EXPECT_EQ(MyUtils::getCurrentTimestampString(), "1500");
    EXPECT_EQ(MyUtils::getCurrentTimestampNumber(), 1500);
    // 1,999,999 microseconds truncates to 1999 ms rather than rounding to 2000. Converting a
    // timestamp back to a time drops the sub-second part, so 1999 ms gives 1000 ms.
    env.clock().set(platform::TimePoint(std::chrono::microseconds(1'999'999)));
    EXPECT_EQ(MyUtils::getCurrentTimestampString(), "1999");
    EXPECT_EQ(MyUtils::getDateFromTimestamp(1999), platform::fromMillis(1000));
    EXPECT_EQ(MyUtils::getDateFromTimestamp(1'700'000'000'123),
              platform::fromMillis(1'700'000'000'000));
}

// Start bounds are always 1 January of the year asked. The end bound is 31 December, except in the
// current local year, where it is tomorrow's date, here the 16th.
TEST(MyUtilsDates, YearBoundsUseTomorrowOnlyForTheCurrentYear) {
    TestPlatform env(romeTime("2024-06-15 12:00:00"));
    EXPECT_EQ(MyUtils::getStartTimeForEventsByYear(2024), "20240101");
    EXPECT_EQ(MyUtils::getStartTimeForEventsByYear(1999), "19990101");
    EXPECT_EQ(MyUtils::getEndTimeForEventsByYear(2023), "20231231");
    EXPECT_EQ(MyUtils::getEndTimeForEventsByYear(2025), "20251231");
    EXPECT_EQ(MyUtils::getEndTimeForEventsByYear(2024), "20240616");
    EXPECT_EQ(MyUtils::getCurrentTimeForEvents(), "20240615");

    // The local year decides: 31 December 23:30 in Rome is already 1 January in Tokyo, not here.
    env.clock().set(romeTime("2024-12-31 23:30:00"));
    // Late on the last evening of the year, tomorrow already lies in the next year, so the current
    // year's end bound becomes 1 January of that next year.
    EXPECT_EQ(MyUtils::getEndTimeForEventsByYear(2024), "20250101");
    EXPECT_EQ(MyUtils::getEndTimeForEventsByYear(2025), "20251231");
    env.clock().set(romeTime("2025-01-01 00:10:00"));
    // Ten minutes into the new year, the year just ended is a past year again and gets its plain
    // 31 December bound.
    EXPECT_EQ(MyUtils::getEndTimeForEventsByYear(2024), "20241231");
    EXPECT_EQ(MyUtils::getCurrentTimeForEvents(), "20250101");
}

// On the day the clocks go back, tomorrow is computed by calendar day, not by adding 24 hours.
// Midnight for any time of that day is the same local 00:00.
TEST(MyUtilsDates, DaylightSavingDaysKeepTheirCalendarDates) {
    // 27 October 2024 lasts 25 hours in Rome: 24 hours after 00:30 is still the 27th.
    TestPlatform env(romeTime("2024-10-27 00:30:00"));
    EXPECT_EQ(MyUtils::getEndTimeForEventsByYear(2024), "20241028");
    EXPECT_EQ(MyUtils::getTodayMidnightTime(), romeTime("2024-10-27 00:00:00"));
    env.clock().set(romeTime("2024-10-27 23:59:59"));
    EXPECT_EQ(MyUtils::getTodayMidnightTime(), romeTime("2024-10-27 00:00:00"));
    EXPECT_EQ(MyUtils::getCurrentTimeForEvents(), "20241027");

    // 31 March 2024 lasts 23 hours.
    env.clock().set(romeTime("2024-03-31 23:30:00"));
    // On the 23-hour day, midnight is still that day's start and the next midnight comes 23 hours
    // later, so the end bound is the next calendar date.
    EXPECT_EQ(MyUtils::getTodayMidnightTime(), romeTime("2024-03-31 00:00:00"));
    EXPECT_EQ(romeTime("2024-04-01 00:00:00") - MyUtils::getTodayMidnightTime(), 23h);
    EXPECT_EQ(MyUtils::getEndTimeForEventsByYear(2024), "20240401");
}

// Texts use Italian month names. Hours are zero-padded on a 24-hour clock.
TEST(MyUtilsDates, DisplayTextsAreLocalisedWithTheCalendarYear) {
    TestPlatform env(romeTime("2024-12-30 14:05:09"));
    const auto t = romeTime("2024-12-30 14:05:09");
    EXPECT_EQ(MyUtils::minutesHours(t), "14:05");
    EXPECT_EQ(MyUtils::dayMinutesHours(t), "30 dic, 14:05");
    EXPECT_EQ(MyUtils::dayLongMinutesHours(t), "30 dicembre, 14:05");
    // 30 December 2024 lies in week 1 of 2025: "yy" must still say 24.
    EXPECT_EQ(MyUtils::dayMonthYear(t), "30/12/24");
    EXPECT_EQ(MyUtils::hourDayMonth(t), "14:05 dic 30");
    EXPECT_EQ(MyUtils::hourDayMonthYear(t), "14:05 30/12/24");
    EXPECT_EQ(MyUtils::getCurrentTime(), "2024-12-30 14:05:09");
    // Afternoon in 24-hour form, never "02:05".
    EXPECT_EQ(MyUtils::minutesHours(romeTime("2024-12-30 02:05:00")), "02:05");
}

// With now at 20:00, same-day times show only the clock time, whether 44,400 s ago or more.
// Yesterday and earlier dates in the same year add the month and day, and earlier years add a full
// two-digit-year date.
TEST(MyUtilsDates, TimeFromNowShowsOnlyWhatTheReaderNeeds) {
    TestPlatform env(romeTime("2024-06-15 20:00:00"));
    const std::pair<const char*, const char*> cases[] = {
        {"2024-06-15 19:59:00", "19:59"},
        {"2024-06-15 07:40:00", "07:40"},        // 44,400 s before now, exactly
        {"2024-06-15 00:00:30", "00:00"},        // today, more than 44,400 s ago
        {"2024-06-14 21:00:00", "21:00 giu 14"}, // yesterday
        {"2024-01-02 08:00:00", "08:00 gen 2"},
        {"2023-12-31 23:00:00", "23:00 31/12/23"},
    };
    for (const auto& [when, expected] : cases)
        EXPECT_EQ(MyUtils::timeFromNowToString(romeTime(when)), expected) << when;
}

// Fractions are truncated, so 3725.9 s reads 01:02:05. Hours do not wrap at 24, and NaN reads as
// zero. The minutes form carries all hours into minutes, so 3725 s is 62:05.
TEST(MyUtilsDates, IntervalTextsTruncateSeconds) {
    EXPECT_EQ(MyUtils::stringFromTimeInterval(3725.9), "01:02:05");
    EXPECT_EQ(MyUtils::stringFromTimeInterval(0), "00:00:00");
    EXPECT_EQ(MyUtils::stringFromTimeInterval(360000), "100:00:00");
    EXPECT_EQ(MyUtils::stringFromTimeInterval(std::nan("")), "00:00:00");
    EXPECT_EQ(MyUtils::stringMinutesFromTimeInterval(125.7), "02:05");
    EXPECT_EQ(MyUtils::stringMinutesFromTimeInterval(3725), "62:05");

    // Hours and days are truncated: 7199 s is 1 hour. The day text switches to days at exactly
    // 172,800 s, two days; below that it counts hours, and -1 s reads as overdue.
    const std::pair<double, const char*> days[] = {
        {-1, "Da fare!"},       {-0.5, "Tra 0 ore"},      {7199, "Tra 1 ore"},
        {172799, "Tra 47 ore"}, {172800, "Tra 2 giorni"}, {950000, "Tra 10 giorni"}};
    for (const auto& [seconds, expected] : days)
        EXPECT_EQ(MyUtils::stringDayFromTimeInterval(seconds), expected) << seconds;
    // Minutes are shown below 7200 s, so 7199 s is 119 minutes. From two hours on it counts whole
    // hours, so 200,000 s is 55.
    const std::pair<double, const char*> hours[] = {{-1, "Da prendere!"},
                                                    {59, "Tra 0 minuti"},
                                                    {7199, "Tra 119 minuti"},
                                                    {7200, "Tra 2 ore"},
                                                    {200000, "Tra 55 ore"}};
    for (const auto& [seconds, expected] : hours)
        EXPECT_EQ(MyUtils::stringHoursFromTimeInterval(seconds), expected) << seconds;
}

// All four variables are first set to nullptr, which yields ENGLISH. Languages with no menu entry,
// and the C and POSIX locales, also map to ENGLISH.
TEST(MyUtilsLanguage, FirstPreferredLanguageNamesTheMenuLanguage) {
    ScopedEnv language("LANGUAGE", nullptr);
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", nullptr);
    EXPECT_EQ(MyUtils::getDefaultLanguage(), "ENGLISH");
    const std::pair<const char*, const char*> cases[] = {
        {"it_IT.UTF-8", "ITALIAN"}, {"fr_FR", "FRENCH"},  {"de_DE.UTF-8@euro", "GERMAN"},
        {"es", "SPANISH"},          {"en_GB", "ENGLISH"}, {"pt_BR.UTF-8", "ENGLISH"},
        {"C.UTF-8", "ENGLISH"},     {"POSIX", "ENGLISH"},
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnv set("LANG", value);
        EXPECT_EQ(MyUtils::getDefaultLanguage(), expected) << value;
    }
    // The more specific settings come first; LANGUAGE holds a list.
    ScopedEnv base("LANG", "it_IT.UTF-8");
    {
        // Each scope adds a more specific variable, and it overrides the ones already set. For
        // LANGUAGE, only the first entry of the colon list decides.
        ScopedEnv m("LC_MESSAGES", "de_DE.UTF-8");
        EXPECT_EQ(MyUtils::getDefaultLanguage(), "GERMAN");
        ScopedEnv a("LC_ALL", "fr_FR.UTF-8");
        EXPECT_EQ(MyUtils::getDefaultLanguage(), "FRENCH");
        ScopedEnv l("LANGUAGE", "es:it");
        EXPECT_EQ(MyUtils::getDefaultLanguage(), "SPANISH");
    }
}

// --- Local notifications ---

class MyUtilsLocalNotifications : public ::testing::Test {
protected:
    // The fixture fixes now at noon; the centre is the platform's recording one.
    TestPlatform env{romeTime("2024-06-15 12:00:00")};
    std::shared_ptr<platform::RecordingUserNotificationCenter> center =
        std::dynamic_pointer_cast<platform::RecordingUserNotificationCenter>(
            env.get().userNotifications);
};

// A strictly past date is skipped silently, whether it is once or daily.
TEST_F(MyUtilsLocalNotifications, PastDateSchedulesNothing) {
    LogCapture log;
    MyUtils::setLocalNotificationWithId("QvlEduLocal_1", env.clock().now() - 1s, "T", "M", false);
    MyUtils::setLocalNotificationWithId("QvlEduLocal_2", env.clock().now() - 1s, "T", "M", true);
    EXPECT_TRUE(center->pendingRequests().empty());
    EXPECT_TRUE(log.lines().empty());
}

// A one-off trigger holds the full date down to the second and does not repeat; a daily one
// repeats on hour, minute and second. A date exactly at now is still scheduled. Each request
// carries badge 1 and sound.
TEST_F(MyUtilsLocalNotifications, OnceMatchesTheWholeDateDailyOnlyTheTime) {
    const auto at = romeTime("2024-06-17 08:30:15");
    MyUtils::setLocalNotificationWithId("once", at, "Titolo", "Messaggio", false);
    MyUtils::setLocalNotificationWithId("daily", at, "Titolo", "Messaggio", true);
    MyUtils::setLocalNotificationWithId("now", env.clock().now(), "T", "M", false);
    auto pending = center->pendingRequests();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].title, "Titolo");
    EXPECT_EQ(pending[0].body, "Messaggio");
    EXPECT_EQ(pending[0].badge, 1);
    EXPECT_TRUE(pending[0].sound);
    EXPECT_EQ(pending[0].trigger, (platform::NotificationTrigger{false, {2024, 6, 17, 8, 30, 15}}));
    EXPECT_TRUE(pending[1].trigger.repeats);
    EXPECT_EQ(pending[1].trigger.components.hour, 8);
    EXPECT_EQ(pending[1].trigger.components.minute, 30);
    EXPECT_EQ(pending[1].trigger.components.second, 15);
    EXPECT_EQ(pending[2].identifier, "now");
}

// A centre failure does not propagate; it only appears in the log with its message.
TEST_F(MyUtilsLocalNotifications, CentreErrorIsOnlyLogged) {
    LogCapture log;
    center->setFailure("no permission");
    MyUtils::setLocalNotificationWithId("x", env.clock().now() + 1h, "T", "M", false);
    EXPECT_TRUE(log.contains("Something went wrong: no permission"));
}

// Removal clears both the pending and the delivered entries for an id, leaving other ids
// untouched.
TEST_F(MyUtilsLocalNotifications, RemovalTakesPendingAndDelivered) {
    MyUtils::setLocalNotificationWithId("a", env.clock().now() + 1h, "T", "M", false);
    MyUtils::setLocalNotificationWithId("b", env.clock().now() + 1h, "T", "M", true);
    MyUtils::setLocalNotificationWithId("c", env.clock().now() + 1h, "T", "M", false);
    center->markDelivered("a", env.clock().now());
    center->markDelivered("b", env.clock().now());
    MyUtils::removeLocalNotificationWithId("a");
    MyUtils::removeLocalNotificationWithId("b");
    ASSERT_EQ(center->pendingRequests().size(), 1u);
    EXPECT_EQ(center->pendingRequests()[0].identifier, "c");
    EXPECT_TRUE(center->deliveredNotifications().empty());
}

// The whole road with the persistent centre: fires once at that second, or every day.
TEST_F(MyUtilsLocalNotifications, PersistentCentreFiresAtThatSecond) {
    auto persistent = std::make_shared<platform::PersistentUserNotificationCenter>(
        env.root() / "notifications.json", env.get().clock, env.get().calendar);
    env.get().userNotifications = persistent;
    const auto at = env.clock().now() + 10s;
    MyUtils::setLocalNotificationWithId("once", at, "T", "M", false);
    MyUtils::setLocalNotificationWithId("daily", at, "T", "M", true);
    // 9.999 s is one millisecond short, so nothing is due. At exactly 10 s both fire; the one-off
    // leaves the pending list and the daily one is rescheduled 24 hours later.
    env.clock().advance(9999ms);
    EXPECT_TRUE(persistent->deliverDue().empty());
    env.clock().advance(1ms);
    EXPECT_EQ(persistent->deliverDue().size(), 2u);
    ASSERT_EQ(persistent->pendingRequests().size(), 1u);
    EXPECT_EQ(persistent->pendingRequests()[0].identifier, "daily");
    EXPECT_EQ(persistent->nextFireDate(), at + 24h);

    env.clock().advance(24h - 1s);
    EXPECT_TRUE(persistent->deliverDue().empty());
    env.clock().advance(1s);
    auto again = persistent->deliverDue();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].request.identifier, "daily");

    // Removing both ids empties the pending and delivered lists.
    MyUtils::removeLocalNotificationWithId("daily");
    MyUtils::removeLocalNotificationWithId("once");
    EXPECT_TRUE(persistent->pendingRequests().empty());
    EXPECT_TRUE(persistent->deliveredNotifications().empty());
}

// --- Logging, errors, files ---

TEST(MyUtilsLog, TraceLineCarriesTimeThreadAndMethod) {
    // The trace line must start with a newline, then the local time in brackets and "thread:". The
    // method name follows later in the line.
    TestPlatform env(romeTime("2024-06-15 09:08:07"));
    LogCapture log;
    MyUtils::logCurrentMethod("MyEventsDBManager:save");
    ASSERT_EQ(log.lines().size(), 1u);
    const auto line = log.lines()[0];
    EXPECT_EQ(line.rfind("\n[09:08:07] thread:", 0), 0u) << line;
    EXPECT_NE(line.find(" - method:MyEventsDBManager:save"), std::string::npos) << line;
    EXPECT_EQ(MyUtils::createGenericErrorWithCode(0), (platform::GenericError{"", 0}));
}

TEST(MyUtilsFiles, RemoveFileOnlyLogsItsOutcome) {
    // A false result from writeFileAtomically is required before the file is used.
    TempDir dir;
    auto file = dir / "temp_1.pdf";
    ASSERT_FALSE(platform::writeFileAtomically(file, "x"));
    LogCapture log;
    MyUtils::removeFile(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(log.contains("Successfully deleted file -:" + file.string() + " "));
    // Removing a missing file again only logs the failure and does not throw.
    MyUtils::removeFile(file);
    EXPECT_TRUE(log.contains("Could not delete file -:"));
}

// --- Images ---

TEST(MyUtilsImages, ResizeKeepsTheAspectRatioWithinTheMaximum) {
    // Both sides are scaled by max / larger side, so 400x100 at 200 gives 200x50 and 90x300 at 100
    // gives 30x100. At max 1 the narrow side stays at 1 pixel. When nothing exceeds max, the image
    // comes back unchanged.
    platform::Image wide(400, 100), tall(90, 300), square(500, 500);
    EXPECT_EQ(MyUtils::resizeImage(wide, 400), wide); // nothing exceeds: the image itself
    const std::tuple<const platform::Image*, int, int, int> cases[] = {
        {&wide, 200, 200, 50}, {&tall, 100, 30, 100}, {&square, 64, 64, 64}, {&tall, 1, 1, 1}};
    for (const auto& [image, max, w, h] : cases) {
        auto r = MyUtils::resizeImage(*image, max);
        EXPECT_EQ(r.width(), w) << max;
        EXPECT_EQ(r.height(), h) << max;
    }
    // A zero maximum, or a zero explicit size, gives a null image; the two-size form ignores the
    // aspect ratio.
    EXPECT_TRUE(MyUtils::resizeImage(wide, 0).isNull());
    auto exact = MyUtils::resizeImage(wide, 33, 77);
    EXPECT_EQ(exact.width(), 33);
    EXPECT_EQ(exact.height(), 77);
    EXPECT_TRUE(MyUtils::resizeImage(wide, 0, 10).isNull());
}
