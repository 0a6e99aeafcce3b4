/*
 * Checks that MyLanguageManager names languages from the shared string tables. With Italian loaded
 * it gives Italian names and an empty string for an unknown key. With English loaded it gives
 * English names, and the language found at the start is loaded again at the end.
 */
#include "ScreensTestSupport.h"
#include "services/MyLanguageManager.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

namespace {

class LanguageNamesTest : public screens_test::ScreensTest {};

// The app's set-up gives the language service the string tables.
TEST_F(LanguageNamesTest, NamesComeFromTheAppsStringTables) {
    MyLanguageManager languages([] { return std::vector<std::string>{"it-IT"}; });
    const std::string before = ui::Strings::shared().language();
    ui::Strings::shared().load("it");
    EXPECT_EQ(languages.getLocalizedString("ITALIAN"), "Italiano");
    EXPECT_EQ(languages.getLocalizedString("GERMAN"), "Tedesco");
    EXPECT_EQ(languages.getLocalizedString("KLINGON"), "");
    ui::Strings::shared().load("en");
    EXPECT_EQ(languages.getLocalizedString("SPANISH"), "Spanish");
    ui::Strings::shared().load(before);
}

} // namespace
