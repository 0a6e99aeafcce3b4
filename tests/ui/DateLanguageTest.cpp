#include "platform/LocalCalendar.h"
#include "support/TestSupport.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

namespace {

using testing_support::ScopedEnv;

// Date texts speak the language of the string table in use: Italian, the base language, when the
// locale is C, POSIX or has no table; the user's own locale when it has one.
TEST(DateLanguage, FollowsTheStringTable) {
    struct Case {
        const char* lang;
        const char* language;
        const char* date;
    };
    const Case cases[] = {
        {"C", "it", "15 settembre 2026"},           {"POSIX", "it", "15 settembre 2026"},
        {"C.UTF-8", "it", "15 settembre 2026"},     {"fr_FR.UTF-8", "it", "15 settembre 2026"},
        {"it_IT.UTF-8", "it", "15 settembre 2026"}, {"en_US.UTF-8", "en", "15 September 2026"},
        {"en_GB.UTF-8", "en", "15 September 2026"},
    };
    const auto day = testing_support::romeTime("2026-09-15 10:00:00");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        ScopedEnv lcAll("LC_ALL", nullptr);
        ScopedEnv lcMessages("LC_MESSAGES", nullptr);
        ScopedEnv lcTime("LC_TIME", nullptr);
        ScopedEnv lang("LANG", c.lang);
        const std::string language = ui::Strings::preferredLanguage();
        EXPECT_EQ(language, c.language);
        platform::LocalCalendar calendar("Europe/Rome", ui::Strings::dateLocale(language));
        EXPECT_EQ(calendar.formatLocalized(day, "dd MMMM yyyy"), c.date);
    }
}

TEST(DateLanguage, KeepsTheRegionOfAMatchingLocale) {
    ScopedEnv lcAll("LC_ALL", nullptr);
    ScopedEnv lcTime("LC_TIME", nullptr);
    ScopedEnv lang("LANG", "en_GB.UTF-8");
    EXPECT_EQ(ui::Strings::dateLocale("en"), "en_GB");
    EXPECT_EQ(ui::Strings::dateLocale("it"), "it");
    // "e" is no prefix of "en_GB" in the sense of a language.
    EXPECT_EQ(ui::Strings::dateLocale("e"), "e");
}

} // namespace
