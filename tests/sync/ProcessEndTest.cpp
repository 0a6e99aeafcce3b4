// The end of the process, whatever ends it, leaves the store closed whole: what was stored is in
// the file, and no log or shared memory file is left for the next start to fold in.

#include "SyncFixture.h"
#include "store/MyCoreDataManager.h"
#include "store/PersistentStoreCoordinator.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sync_test {
namespace {

class ProcessEnd : public SyncFixture {};

TEST_F(ProcessEnd, StopsTheBackgroundWorkAndClosesTheStore) {
    configure();
    const std::filesystem::path file = MyApp::coreDataManager()->storeFile();
    const std::filesystem::path wal = file.string() + "-wal", shm = file.string() + "-shm";
    ASSERT_TRUE(std::filesystem::exists(wal)) << "the store is open in WAL mode";

    MyApp::endProcess();
    EXPECT_FALSE(std::filesystem::exists(wal));
    EXPECT_FALSE(std::filesystem::exists(shm));
    EXPECT_EQ(store::PersistentStoreCoordinator::countRowsInFile(file, "DB_Events"), 5);
    // Nothing starts on the background queue any more.
    bool ran = false;
    platform::current().background->post([&ran] { ran = true; });
    settle();
    EXPECT_FALSE(ran);
    // Only the first call ends anything.
    MyApp::endProcess();
}

} // namespace
} // namespace sync_test
