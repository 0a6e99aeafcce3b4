/*
 * Checks the sample catalogue in three ways. Templates @{day+N} or @{day-N} and @{stamp+N
 * HH:MM:SS} must resolve against the fake clock's Rome date into yyyyMMdd and yyyy-MM-dd HH:MM:SS
 * text. install must write the resolved tree once and leave an existing file alone. The shipped
 * template file must hold the nodes, constants and bundled files these tests require.
 */
#include "sync/SampleCatalogue.h"

#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

using platform::Json;
using testing_support::romeTime;
using testing_support::TempDir;

// The clock starts at 23:30 on 30 March 2024, the evening before the daylight-saving change, so a
// one-day offset crosses that change.
class SampleCatalogueTest : public ::testing::Test {
protected:
    TempDir dir;
    platform::ScopedPlatform scoped{
        platform::Platform::makeForTests(dir.path(), romeTime("2024-03-30 23:30:00"))};
    const platform::LocalCalendar& calendar() { return *platform::current().calendar; }
};

TEST_F(SampleCatalogueTest, ResolvesDayAndStampTemplates) {
    // Worked from 30 March: +1 gives 31 March. -366 crosses 29 February 2024 and lands on 30 March
    // 2023. +30 runs past March's 31 days to 29 April. The stamp offsets give 1 April and 29
    // March, keeping their times.
    Json tree = {
        {"a", "@{day+0}"},
        {"b", "@{day+1}"},   // crosses the daylight-saving change of 31 March
        {"c", "@{day-366}"}, // back over the leap day
        {"d", Json::array({"@{stamp+2 08:15:00}", "@{stamp-1 23:59:59}"})},
        {"e", {{"deep", "@{day+30}"}}},
        {"kept", "@{day}"},               // no offset: not a template
        {"kept2", "@{stamp+1 25:00:00}"}, // impossible time: not a template
        {"kept3", "day+1"},
        {"number", 7},
    };
    // Strings with no offset or an impossible time, plain text and non-strings such as 7 must come
    // back unchanged.
    Json out = SampleCatalogue::resolve(tree, platform::current().clock->now(), calendar());
    EXPECT_EQ(out["a"], "20240330");
    EXPECT_EQ(out["b"], "20240331");
    EXPECT_EQ(out["c"], "20230330");
    EXPECT_EQ(out["d"][0], "2024-04-01 08:15:00");
    EXPECT_EQ(out["d"][1], "2024-03-29 23:59:59");
    EXPECT_EQ(out["e"]["deep"], "20240429");
    EXPECT_EQ(out["kept"], "@{day}");
    EXPECT_EQ(out["kept2"], "@{stamp+1 25:00:00}");
    EXPECT_EQ(out["kept3"], "day+1");
    EXPECT_EQ(out["number"], 7);
}

TEST_F(SampleCatalogueTest, InstallsOnceAndKeepsTheInstalledTree) {
    auto target = dir / "catalogue.json";
    // A successful install must report no error, shown as nullopt.
    ASSERT_EQ(SampleCatalogue::install(target), std::nullopt);
    auto first = platform::readFile(target);
    ASSERT_TRUE(first);
    Json tree = platform::json::parse(*first);
    ASSERT_TRUE(tree.contains("prod"));
    const Json& prod = tree["prod"];
    for (const char* node : {"EventType", "EventLeader", "News", "Constants"}) {
        EXPECT_TRUE(prod.contains(node)) << node;
    }
    const Json& events = prod["wp"]["posts"]["post"];
    EXPECT_GE(events.size(), 24u);
    // No @{ left in the written text means every template was resolved before writing.
    EXPECT_EQ(first->find("@{"), std::string::npos) << "every template resolved";

    // A later start, days after, keeps the installed dates.
    platform::current().fakeClock()->advance(std::chrono::hours(24 * 5));
    // Five days later the file is byte-for-byte the same, so an existing catalogue is not resolved
    // again against the later date.
    ASSERT_EQ(SampleCatalogue::install(target), std::nullopt);
    EXPECT_EQ(platform::readFile(target), first);
}

TEST_F(SampleCatalogueTest, CatalogueHoldsWhatTheAppNeeds) {
    auto text = platform::readFile(SampleCatalogue::templateFile());
    ASSERT_TRUE(text);
    Json prod = platform::json::parse(*text)["prod"];

    std::map<std::string, int> kinds;
    for (const auto& [id, type] : prod["EventType"].items()) {
        // Type ids are 32 characters long, and exactly three type names must appear: FAD, FSC and
        // RES.
        EXPECT_EQ(id.size(), 32u);
        kinds[type["details"]["name"].get<std::string>()] = 0;
    }
    EXPECT_EQ(kinds.size(), 3u);
    EXPECT_TRUE(kinds.count("FAD") && kinds.count("FSC") && kinds.count("RES"));

    for (const char* name : {"EVENT_RES_LAST_MINUTE",
                             "FAD_WEBSITE",
                             "ECM_CREDITS_EMAIL",
                             "SOCIAL_FACEBOOK",
                             "SOCIAL_LINKEDIN",
                             "SOCIAL_INSTAGRAM",
                             "INFO_CONTATTI_INTRO",
                             "INFO_CONTATTI_INDIRIZZO",
                             "INFO_CONTATTI_LAT",
                             "INFO_CONTATTI_LONG",
                             "INFO_CONTATTI_PHONE",
                             "INFO_CONTATTI_EMAIL",
                             "INFO_CONTATTI_WEBSITE",
                             "INFO_PRIVACY_POLICY",
                             "INFO_COMPLIANCE",
                             "INFO_CHISIAMO_ROZI_LINKPDF",
                             "INFO_QUALITY_LINKPDF",
                             "INFO_COMPLIANCE_TESTO_LINKPDF",
                             "INFO_COMPLIANCE_DECRETO_231_LINKPDF",
                             "ALL_SPECIALIZATIONS",
                             "ALL_PROFESSIONS"}) {
        ASSERT_TRUE(prod["Constants"].contains(name)) << name;
        EXPECT_EQ(prod["Constants"][name]["details"]["constantId"], name);
    }

    // Every bundle address names a shipped file.
    std::vector<std::string> addresses;
    // Walks objects and arrays depth first and gathers every string starting with bundle:;
    // substr(7) then drops that seven-character prefix to give a path under the resources folder.
    std::function<void(const Json&)> collect = [&](const Json& n) {
        if (n.is_structured()) {
            for (const auto& c : n)
                collect(c);
        } else if (n.is_string() && n.get<std::string>().starts_with("bundle:")) {
            addresses.push_back(n.get<std::string>());
        }
    };
    collect(prod);
    EXPECT_GT(addresses.size(), 50u);
    for (const auto& a : addresses) {
        EXPECT_TRUE(std::filesystem::exists(platform::Paths::resources() / a.substr(7))) << a;
    }

    // Last-minute offers name coming residential courses.
    std::string last = prod["Constants"]["EVENT_RES_LAST_MINUTE"]["details"]["value"];
    // The value is a comma-separated id list. Each id must be a course in the catalogue with the
    // same category id and a start date written as a day template with a plus offset.
    std::stringstream ids(last);
    for (std::string id; std::getline(ids, id, ',');) {
        ASSERT_TRUE(prod["wp"]["posts"]["post"].contains(id)) << id;
        const Json& fields = prod["wp"]["posts"]["post"][id]["fields"];
        EXPECT_EQ(fields["categoria"][0], "59a2104ef3237945cd8378a51f853ca8");
        EXPECT_TRUE(fields["data_inizio"].get<std::string>().starts_with("@{day+")) << id;
    }
}

} // namespace
