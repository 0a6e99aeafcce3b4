// catalogue-sync never reports a damaged store file as whole: random bytes in the middle of the
// file, written after the run's last write or while the run goes on, are found by the run's
// final check, and the file is kept aside and rebuilt within the same run.

#include "CatalogueSyncFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace catalogue_sync_test {
namespace {

struct Damage {
    const char* name;
    const char* at; // ECM_TEST_DAMAGE_AT; null: every page after the first
};

// Where another program's bytes land in the file, as fractions of its size.
const Damage kAfterLastWrite[] = {
    {"every page after the first", nullptr},
    {"half the size", "0.5"},
    {"a quarter", "0.25"},
    {"three quarters", "0.75"},
    {"near the end", "0.93"},
    {"several places", "0.2,0.45,0.6,0.85"},
};

std::string damageEnv(const Damage& damage) {
    return damage.at ? std::string("ECM_TEST_DAMAGE_AT=") + damage.at : std::string();
}

class CatalogueSyncDamage : public CatalogueSync {
protected:
    // The store the sample catalogue fills, made once and copied for each case.
    void fillOnce(const fs::path& filled) {
        ToolRun first = run("");
        ASSERT_EQ(first.status, 0) << first.err;
        ASSERT_GT(fileCounts().at("DB_Events"), 0);
        fs::copy(home, filled, fs::copy_options::recursive);
    }

    void useCopyOf(const fs::path& filled) {
        fs::remove_all(home);
        fs::copy(filled, home, fs::copy_options::recursive);
    }

    // A run that ended well left a whole file holding `expected`, and what it found damaged
    // is kept aside as it was.
    void expectWholeAndKeptAside(const ToolRun& r,
                                 const std::map<std::string, long long>& expected) {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(integrityOf(storeFile()), "ok");
        EXPECT_EQ(r.counts(), expected) << r.out;
        EXPECT_EQ(fileCounts(), expected);
        const auto aside = keptAside();
        ASSERT_EQ(aside.size(), 1u) << r.err;
        EXPECT_NE(integrityOf(aside.front()), "ok");
    }
};

} // namespace

TEST_F(CatalogueSyncDamage, DamageAfterTheLastWriteIsFoundAndRebuiltWithinTheSameRun) {
    const fs::path filled = dir.path() / "filled";
    fillOnce(filled);
    const auto expected = fileCounts();
    for (const auto& damage : kAfterLastWrite) {
        SCOPED_TRACE(damage.name);
        useCopyOf(filled);
        // The damage lands once every write is in, before the final check: the run keeps the
        // file aside and fills a new one with every row (the update stamps of the damaged store
        // ask for nothing any more).
        ToolRun r =
            run("", "ECM_TEST_DAMAGE_BEFORE_COUNT=1 " + damageEnv(damage), CATALOGUE_SYNC_FAULTY);
        EXPECT_NE(r.err.find("malformed"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("keeping the file aside and synchronising again"), std::string::npos)
            << r.err;
        expectWholeAndKeptAside(r, expected);
    }
}

TEST_F(CatalogueSyncDamage, DamageWhileTheRunGoesOnIsNeverReportedAsWhole) {
    // Large enough that the file holds rows well before the run ends.
    constexpr int kCourses = 3000;
    const auto tree = writeTree("tree.json", coursesTree(kCourses, "I"));
    const std::map<std::string, long long> expected{
        {"DB_Events", kCourses}, {"DB_EventType", 0}, {"DB_EventLeaders", 0},
        {"DB_News", 0},          {"DB_Constants", 0}, {"DB_Media", 3 * kCourses}};
    const Damage kDuringRun[] = {{"half the size", "0.5"}, {"two places", "0.3,0.7"}};
    for (const auto& damage : kDuringRun) {
        SCOPED_TRACE(damage.name);
        fs::remove_all(home);
        // Once the file holds a megabyte, as the rows keep coming.
        ToolRun r = run(tree.string(), "ECM_TEST_DAMAGE_DURING_RUN=1048576 " + damageEnv(damage),
                        CATALOGUE_SYNC_FAULTY);
        ASSERT_NE(r.err.find("random bytes written"), std::string::npos) << r.err;
        // Later writes of the run may mend a damaged page; what is left is met before the end.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(integrityOf(storeFile()), "ok");
        EXPECT_EQ(r.counts(), expected) << r.out;
        EXPECT_EQ(fileCounts(), expected);
    }
}

} // namespace catalogue_sync_test
