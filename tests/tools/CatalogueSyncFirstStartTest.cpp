// A store that catalogue-sync filled, calm and checked whole, is what the app's first start
// waits for: the run records the first update as done in the settings the app reads, so the
// app does not show "Primo aggiornamento del catalogo…" again. A run that did not end well
// records nothing.

#include "CatalogueSyncFixture.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "services/MyApp.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace catalogue_sync_test {
namespace {

class CatalogueSyncFirstStart : public CatalogueSync {
protected:
    // The first-opening flag as the app started on this data folder reads it.
    std::optional<std::string> firstOpeningSeenByTheApp() const {
        return platform::Settings(platform::Paths(home).settingsFile())
            .string(MyApp::kKeyFirstOpeningDone);
    }
};

} // namespace

TEST_F(CatalogueSyncFirstStart, AFilledAndCheckedStoreCountsAsTheFirstUpdate) {
    ASSERT_FALSE(firstOpeningSeenByTheApp());
    ToolRun r = run("");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(firstOpeningSeenByTheApp(), "YES");
}

TEST_F(CatalogueSyncFirstStart, ARunThatFailsRecordsNoFirstUpdate) {
    // Rows reached the file before the disk filled: the store is not what the catalogue holds.
    ToolRun full = run("", "ECM_TEST_DISK_BYTES=60000", CATALOGUE_SYNC_FAULTY);
    ASSERT_NE(full.status, 0);
    EXPECT_FALSE(firstOpeningSeenByTheApp());
}

TEST_F(CatalogueSyncFirstStart, AFirstUpdateThatCannotBeRecordedFailsTheRun) {
    ToolRun r = run("", "ECM_TEST_SETTINGS_UNWRITABLE=1", CATALOGUE_SYNC_FAULTY);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("catalogue-sync: cannot record the first update in the settings: "
                         "cannot create"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(firstOpeningSeenByTheApp());
}

TEST_F(CatalogueSyncFirstStart, AStoreRebuiltAfterDamageCountsOnceCheckedWhole) {
    ToolRun r =
        run("", "ECM_TEST_DAMAGE_BEFORE_COUNT=1 ECM_TEST_DAMAGE_AT=0.5", CATALOGUE_SYNC_FAULTY);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(storeKeptAside());
    EXPECT_EQ(firstOpeningSeenByTheApp(), "YES");
}

} // namespace catalogue_sync_test
