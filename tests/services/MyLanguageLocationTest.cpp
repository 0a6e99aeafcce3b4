/*
 * Tests how MyLanguageManager chooses a menu language, reads its language table and turns POSIX
 * locale settings into language tags. Also tests how MyLocationManager handles each authorization
 * state and each position report, using a fake location service on the test platform. Each
 * language case builds a fresh manager from a fixed list, because the manager takes its preferred
 * languages from an injected function. The location tests drive the fake service and then check
 * the manager's answers and the notifications posted on the platform center.
 */
#include "platform/Platform.h"
#include "services/MyLanguageManager.h"
#include "services/MyLocationManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>

using platform::FakeLocationService;
using platform::Location;
using platform::LocationAuthorization;
using testing_support::romeTime;

namespace {

class ServicesTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    platform::ScopedPlatform scoped{platform::Platform::makeForTests(
        dir.path(), romeTime("2024-03-04 10:00:00"), "Europe/Rome")};
};

// The vector is copied into the lambda, so the function stays valid after the caller's list is
// gone.
MyLanguageManager::PreferredLanguages prefers(std::vector<std::string> tags) {
    return [tags] { return tags; };
}

} // namespace

// Only the first preferred tag counts, so "pt-BR" before "it-IT" gives ENGLISH. The language part
// must be lowercase, so "IT-it" also gives ENGLISH. An empty list falls back to ENGLISH. Reading
// the default never writes KEY_MENU_LANGUAGE.
TEST_F(ServicesTest, MenuLanguageFollowsTheFirstPreferredLanguageUntilOneIsChosen) {
    struct Case {
        std::vector<std::string> preferred;
        const char* expect;
    } cases[] = {
        {{"pt-BR", "it-IT"}, "ENGLISH"}, {{"it-IT"}, "ITALIAN"}, {{"it"}, "ITALIAN"},
        {{"fr-CA"}, "FRENCH"},           {{"de-AT"}, "GERMAN"},  {{"es-MX"}, "SPANISH"},
        {{"en-GB"}, "ENGLISH"},          {{"IT-it"}, "ENGLISH"}, {{}, "ENGLISH"},
    };
    for (const auto& k : cases) {
        MyLanguageManager m(prefers(k.preferred));
        EXPECT_EQ(m.getMenuLanguage(), k.expect) << (k.preferred.empty() ? "" : k.preferred[0]);
    }
    EXPECT_EQ(platform::current().settings->string("KEY_MENU_LANGUAGE"), std::nullopt);

    MyLanguageManager m(prefers({"it-IT"}));
    // A chosen name outside the table is kept as is, and getLanguageIndex gives 0 for it.
    m.changeMenuLanguage(std::string("KLINGON"));
    EXPECT_EQ(m.getMenuLanguage(), "KLINGON");
    EXPECT_EQ(m.getLanguageIndex("KLINGON"), 0);
    // nullopt leaves the choice unchanged; the check below shows the earlier choice was written to
    // settings.
    m.changeMenuLanguage(std::nullopt);
    EXPECT_EQ(platform::current().settings->string("KEY_MENU_LANGUAGE"), "KLINGON");
    m.changeMenuLanguage(std::string("GERMAN"));
    EXPECT_EQ(m.getMenuLanguage(), "GERMAN");
}

// Unknown ids, including lowercase "italian" and the empty string, give "" for every lookup.
// Without a localizer, getLocalizedString returns the key itself; with one, it returns the
// localizer's result. The static localizer is reset so later tests start without it.
TEST_F(ServicesTest, LanguageTable) {
    MyLanguageManager m(prefers({}));
    EXPECT_EQ(m.getAllLanguageIDs(),
              (std::vector<std::string>{"ENGLISH", "ITALIAN", "FRENCH", "GERMAN", "SPANISH"}));
    EXPECT_EQ(m.getLanguageIndex("SPANISH"), 4);
    EXPECT_EQ(m.getLanguageIndex("ITALIAN"), 1);
    EXPECT_EQ(m.getMenuIcon("FRENCH"), "language_menu_icon_french.png");
    EXPECT_EQ(m.getIcon("GERMAN"), "language_icon_german.png");
    EXPECT_EQ(m.getLocalizedString("ITALIAN"), "strlocLanguageItalian");
    for (const char* unknown : {"", "italian", "KLINGON"}) {
        EXPECT_EQ(m.getMenuIcon(unknown), "");
        EXPECT_EQ(m.getIcon(unknown), "");
        EXPECT_EQ(m.getLocalizedString(unknown), "");
    }
    MyLanguageManager::setLocalizer([](const std::string& key) { return "<" + key + ">"; });
    EXPECT_EQ(m.getLocalizedString("ENGLISH"), "<strlocLanguageEnglish>");
    MyLanguageManager::setLocalizer({});
}

// The codeset after '.' and the modifier after '@' are dropped, and '_' becomes '-'. "C",
// "C.UTF-8", "POSIX" and "" name no language and give "".
TEST(LanguageTags, FromLocaleSettings) {
    struct Case {
        const char* locale;
        const char* tag;
    } cases[] = {{"it_IT.UTF-8", "it-IT"},
                 {"it_IT@euro", "it-IT"},
                 {"pt_BR", "pt-BR"},
                 {"de", "de"},
                 {"C", ""},
                 {"C.UTF-8", ""},
                 {"POSIX", ""},
                 {"", ""}};
    for (const auto& k : cases)
        EXPECT_EQ(MyLanguageManager::languageTagFromLocale(k.locale), k.tag);
}

// LC_ALL wins when it is set and non-empty, then LC_MESSAGES, then LANG. LANGUAGE, a
// colon-separated list, goes before the locale's tag, but only when the locale names a language:
// "pt_BR:it" with LANG it_IT gives pt-BR, it, it-IT.
TEST(LanguageTags, PreferredLanguagesFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> expect;
    } cases[] = {
        {{{"LANG", "it_IT.UTF-8"}}, {"it-IT"}},
        {{{"LC_ALL", ""}, {"LANG", "it_IT.UTF-8"}}, {"it-IT"}},
        {{{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "it_IT.UTF-8"}}, {"de-DE"}},
        {{{"LC_MESSAGES", "fr_FR"}, {"LANG", "it_IT.UTF-8"}}, {"fr-FR"}},
        {{{"LANGUAGE", "pt_BR:it"}, {"LANG", "it_IT.UTF-8"}}, {"pt-BR", "it", "it-IT"}},
        // Without a locale the language list is not consulted.
        {{{"LANGUAGE", "pt_BR:it"}, {"LANG", "C.UTF-8"}}, {}},
        {{}, {}},
    };
    for (const auto& k : cases) {
        // Returns nullptr for unset names, as getenv does.
        auto env = [&](const char* name) -> const char* {
            auto it = k.env.find(name);
            return it == k.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(MyLanguageManager::preferredLanguagesFromEnvironment(env), k.expect);
    }
    MyLanguageManager fromLocale([] {
        return MyLanguageManager::preferredLanguagesFromEnvironment(
            [](const char* n) -> const char* {
                return std::string(n) == "LANG" ? "it_IT.UTF-8" : nullptr;
            });
    });
    EXPECT_EQ(fromLocale.getMenuLanguage(), "ITALIAN");
}

// When undecided, creating the manager requests permission once and starts updates at best
// accuracy with no distance filter. Denied and Restricted make no request but still start updates,
// and they cannot be asked again.
TEST_F(ServicesTest, LocationPermissionAndUpdatesAtCreation) {
    auto undecided = std::make_shared<FakeLocationService>(LocationAuthorization::NotDetermined);
    MyLocationManager asks(undecided);
    EXPECT_EQ(undecided->permissionRequests(), 1);
    EXPECT_TRUE(undecided->updating());
    EXPECT_TRUE(undecided->bestAccuracy());
    EXPECT_EQ(undecided->distanceFilter(), std::nullopt);
    EXPECT_FALSE(asks.permissionEnabled());
    EXPECT_TRUE(asks.canAskPermission());

    for (auto status : {LocationAuthorization::Denied, LocationAuthorization::Restricted}) {
        auto refused = std::make_shared<FakeLocationService>(status);
        MyLocationManager m(refused);
        EXPECT_EQ(refused->permissionRequests(), 0);
        EXPECT_TRUE(refused->updating());
        EXPECT_FALSE(m.canAskPermission());
        EXPECT_FALSE(m.permissionEnabled());
    }
    for (auto status :
         {LocationAuthorization::AuthorizedWhenInUse, LocationAuthorization::AuthorizedAlways}) {
        MyLocationManager m(std::make_shared<FakeLocationService>(status));
        EXPECT_TRUE(m.permissionEnabled());
    }
    // A machine without a position service reads as denied.
    MyLocationManager none(std::make_shared<platform::UnavailableLocationService>());
    // An unavailable service reads as denied, cannot be asked and has no position.
    EXPECT_FALSE(none.permissionEnabled());
    EXPECT_FALSE(none.canAskPermission());
    EXPECT_EQ(none.getLocation(), std::nullopt);
}

TEST_F(ServicesTest, LocationReportsAndADenialClearTheLastPosition) {
    auto service =
        std::make_shared<FakeLocationService>(LocationAuthorization::AuthorizedWhenInUse);
    MyLocationManager m(service);
    std::vector<std::string> posted;
    auto& center = *platform::current().notifications;
    // The found-location notification carries an empty info object; the position is read from the
    // manager.
    auto t1 = center.addObserver("EVENT_LOCATION_FOUND_LOCATION", [&](const platform::Json& info) {
        EXPECT_TRUE(info.empty());
        posted.push_back("found");
    });
    auto t2 = center.addObserver("EVENT_LOCATION_PERMISSION_CHANGED",
                                 [&](const platform::Json&) { posted.push_back("permission"); });

    Location rome{41.9, 12.5, 10, romeTime("2024-03-04 10:00:00")};
    Location milan{45.46, 9.19, 5, romeTime("2024-03-04 10:01:00")};
    // An empty report posts nothing.
    service->reportLocations({});
    EXPECT_TRUE(posted.empty());
    service->reportLocations({rome, milan});
    // From a batch, the last location is kept and one notification is posted.
    EXPECT_EQ(m.getLocation(), milan);
    EXPECT_EQ(posted, std::vector<std::string>{"found"});

    posted.clear();
    // A move between authorized states posts only a permission change and keeps the position.
    service->changeAuthorization(LocationAuthorization::AuthorizedAlways);
    EXPECT_EQ(posted, std::vector<std::string>{"permission"});
    EXPECT_EQ(m.getLocation(), milan);

    posted.clear();
    // A denial clears the position and posts found before permission, so a found observer already
    // sees nullopt.
    service->changeAuthorization(LocationAuthorization::Denied);
    EXPECT_EQ(posted, (std::vector<std::string>{"found", "permission"}));
    EXPECT_EQ(m.getLocation(), std::nullopt);
    // Both observers capture locals by reference, so they are removed before those locals go away.
    center.removeObserver(t1);
    center.removeObserver(t2);
}
