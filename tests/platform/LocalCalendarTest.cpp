/*
 * Checks LocalCalendar, built from a zone name and a locale. It covers daylight-saving days,
 * skipped and repeated wall times, strict fixed patterns, localised patterns, the locale taken
 * from the environment, and use from several threads. romeTime builds instants from wall-clock
 * text in Rome. Fixed patterns stay Gregorian with Latin digits in every locale, while localised
 * patterns follow the locale.
 */
#include "platform/LocalCalendar.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::DateComponents;
using platform::LocalCalendar;
using testing_support::romeTime;

// startOfDay of a late instant returns that day's local midnight, and applying it to a midnight
// returns the same instant. One day from midnight lasts 23 h when the clock skips 02:00–03:00 and
// 25 h when it repeats that hour.
TEST(LocalCalendar, StartOfDayOnDaylightSavingDays) {
    LocalCalendar rome("Europe/Rome", "it_IT");
    // 31 March 2024: 23 hours; 27 October 2024: 25 hours.
    const auto spring = rome.startOfDay(romeTime("2024-03-31 23:59:59"));
    EXPECT_EQ(spring, romeTime("2024-03-31 00:00:00"));
    EXPECT_EQ(rome.addDays(spring, 1) - spring, 23h);
    const auto autumn = rome.startOfDay(romeTime("2024-10-27 23:30:00"));
    EXPECT_EQ(autumn, romeTime("2024-10-27 00:00:00"));
    EXPECT_EQ(rome.addDays(autumn, 1) - autumn, 25h);
    EXPECT_EQ(rome.startOfDay(autumn), autumn);

    // A zone whose daylight saving began at midnight: that day started at 01:00.
    LocalCalendar saoPaulo("America/Sao_Paulo", "pt_BR");
    auto start = saoPaulo.startOfDay(platform::fromMillis(1541350800000)); // 2018-11-04 12:00 -02
    EXPECT_EQ(saoPaulo.components(start), (DateComponents{2018, 11, 4, 1, 0, 0}));
}

// A wall time in the gap moves forward to the first valid instant. A repeated wall time resolves
// to its earlier occurrence: one hour later reads 02:30 again, and one hour earlier reads 01:xx.
// parseFixed resolves it the same way.
TEST(LocalCalendar, SkippedAndRepeatedWallTimes) {
    LocalCalendar rome("Europe/Rome", "it_IT");
    // 02:30 does not exist on 31 March 2024: the first instant after the gap is 03:00.
    EXPECT_EQ(rome.fromComponents({2024, 3, 31, 2, 30, 0}), romeTime("2024-03-31 03:00:00"));
    // 02:30 happens twice on 27 October 2024: the first one counts.
    auto first = rome.fromComponents({2024, 10, 27, 2, 30, 0});
    EXPECT_EQ(rome.components(first + 1h), (DateComponents{2024, 10, 27, 2, 30, 0}));
    EXPECT_EQ(rome.components(first - 1h).hour, 1);
    EXPECT_EQ(rome.parseFixed("2024-10-27 02:30:00", "yyyy-MM-dd HH:mm:ss"), first);
    // Adding days keeps the wall time across a change.
    EXPECT_EQ(rome.addDays(romeTime("2024-03-30 10:00:00"), 1), romeTime("2024-03-31 10:00:00"));
}

// The whole text must match the pattern's length and form, so 7 or 9 digits, separators, leading
// or trailing blanks and full-width digits are all refused. Impossible dates such as 30 February,
// or 29 February 2023, are refused rather than rolled over.
TEST(LocalCalendar, FixedPatternsParseOnlyWholeValidDates) {
    LocalCalendar rome("Europe/Rome", "it_IT");
    EXPECT_EQ(rome.parseFixed("20240229", "yyyyMMdd"), romeTime("2024-02-29 00:00:00"));
    for (const char* bad :
         {"20240230", "20230229", "2024011", "202401011", "20241301", "2024-01-01", " 20240101",
          "20240101 ", "", "abcdefgh", "２０２４０１０１"})
        EXPECT_EQ(rome.parseFixed(bad, "yyyyMMdd"), std::nullopt) << bad;
    // Unlike fromComponents, which moves a skipped time forward, parseFixed refuses a wall time
    // that does not exist.
    EXPECT_EQ(rome.parseFixed("2024-03-31 02:30:00", "yyyy-MM-dd HH:mm:ss"), std::nullopt);
    EXPECT_EQ(rome.parseFixed("2024-10-27 03:00:00", "yyyy-MM-dd HH:mm:ss"),
              platform::fromMillis(1729994400000));
}

TEST(LocalCalendar, FixedPatternsIgnoreTheUsersCalendarAndDigits) {
    // Thai locale: Buddhist calendar; Arabic: Arabic-Indic digits. Fixed texts stay Gregorian
    // with Latin digits, localised ones follow the locale.
    const auto t = romeTime("2024-06-15 09:05:00");
    // Among these locales, th_TH and ar_EG are the ones the comment above names for their calendar
    // or digits, yet fixed format and parse give the same text and instant in every locale.
    for (const char* locale : {"th_TH", "ar_EG", "fa_IR", "it_IT", "en_US"}) {
        LocalCalendar cal("Europe/Rome", locale);
        EXPECT_EQ(cal.formatFixed(t, "yyyyMMdd"), "20240615") << locale;
        EXPECT_EQ(cal.formatFixed(t, "yyyy-MM-dd HH:mm:ss"), "2024-06-15 09:05:00") << locale;
        EXPECT_EQ(cal.parseFixed("20240615", "yyyyMMdd"), romeTime("2024-06-15 00:00:00"))
            << locale;
    }
    EXPECT_EQ(LocalCalendar("Europe/Rome", "th_TH").formatLocalized(t, "yyyy"), "2567");
}

TEST(LocalCalendar, LocalisedPatternsSpeakTheUsersLanguage) {
    LocalCalendar rome("Europe/Rome", "it_IT");
    EXPECT_EQ(rome.formatLocalized(romeTime("2024-03-05 18:00:00"), "dd MMMM yyyy"),
              "05 marzo 2024");
    EXPECT_EQ(rome.formatLocalized(romeTime("2024-08-31 00:00:00"), "EEEE d MMMM"),
              "sabato 31 agosto");
    LocalCalendar london("Europe/London", "en_GB");
    EXPECT_EQ(london.formatLocalized(romeTime("2024-03-05 18:00:00"), "dd MMMM yyyy HH:mm"),
              "05 March 2024 17:00");
}

// Each ScopedEnv sets or unsets a variable for its scope. LC_ALL wins over LC_TIME, which wins
// over LANG. The codeset and modifier are stripped, so "it_IT.UTF-8" gives "it_IT" and
// "de_DE@euro" gives "de_DE". LC_ALL set to "C" gives an empty locale.
TEST(LocalCalendar, LocaleComesFromTheEnvironmentInPosixOrder) {
    using testing_support::ScopedEnv;
    ScopedEnv all("LC_ALL", nullptr), time("LC_TIME", nullptr), lang("LANG", "it_IT.UTF-8");
    EXPECT_EQ(LocalCalendar::localeFromEnvironment(), "it_IT");
    {
        ScopedEnv t("LC_TIME", "de_DE@euro");
        EXPECT_EQ(LocalCalendar::localeFromEnvironment(), "de_DE");
        ScopedEnv a("LC_ALL", "C");
        EXPECT_EQ(LocalCalendar::localeFromEnvironment(), "");
    }
}

// Four threads share one calendar, each making 200 format-then-parse round trips over overlapping
// days (offset k+i). Mismatches are counted atomically and must stay at zero.
TEST(LocalCalendar, EveryThreadGetsTheSameAnswers) {
    LocalCalendar rome("Europe/Rome", "it_IT");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k) {
                auto t = rome.addDays(romeTime("2024-01-01 00:00:00"), k + i);
                if (rome.parseFixed(rome.formatFixed(t, "yyyyMMdd"), "yyyyMMdd") != t) ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}
