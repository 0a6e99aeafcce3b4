// A store whose folder cannot be written (a read-only mount, a folder of another user) still
// shows its catalogue: it opens read-only, every save is refused with the reason, and nothing
// is written there, neither by the store nor by its reads.
#include "StoreFixture.h"
#include "store/MyEventsDBManager.h"
#include "store/PersistentStoreCoordinator.h"

#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using platform::Json;

namespace {

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

class ReadOnlyStore : public StoreFixture {
protected:
    void storeCourses(int count, int first = 1) {
        auto events = db()->eventsDBManager();
        MyCoreDataManager::SaveGroup group;
        for (int id = first; id < first + count; ++id)
            events->insertUpdateEvent(
                std::to_string(id),
                Json{{"ID", id},
                     {"post_title", "Corso " + std::to_string(id)},
                     {"post_status", "publish"},
                     {"fields", {{"data_inizio", "20990101"}, {"citta", "Roma"}}}});
    }

    // Runs the check as a user who may read the folder but not write it. Root may write any
    // folder, so it checks in a child that has given up root (re-run from the start of the test,
    // so no thread of this process is copied mid-work).
    void asUserWhoCannotWrite(const std::function<bool()>& check) {
        const auto folder = storeFile().parent_path();
        if (::geteuid() != 0) {
            ::chmod(folder.c_str(), 0555);
            const bool ok = check();
            ::chmod(folder.c_str(), 0755);
            EXPECT_TRUE(ok);
            return;
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                const gid_t nobody = 65534;
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 ||
                    ::setuid(nobody) != 0) {
                    std::fprintf(stderr, "cannot give up root\n");
                    std::_Exit(2);
                }
                std::_Exit(check() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
};

// Says what differs, for a check whose failures are told from a child process.
#define READ_ONLY_CHECK(condition)                                                                 \
    if (!(condition)) {                                                                            \
        std::fprintf(stderr, "failed: %s\n", #condition);                                          \
        return false;                                                                              \
    }

TEST_F(ReadOnlyStore, TheCatalogueIsReadAndNothingIsWritten) {
    struct Case {
        const char* name;
        bool logLeft; // a process that ended without closing left its log and index
    } cases[] = {{"closed cleanly", false}, {"log left behind", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MyApp::resetForTests();
        std::filesystem::remove_all(storeFile().parent_path());
        std::filesystem::create_directories(storeFile().parent_path());
        storeCourses(30);
        const auto folder = storeFile().parent_path();
        if (c.logLeft) {
            // A copy of the files as a killed process leaves them, the last rows in the log.
            storeCourses(40);
            const auto copy = dir_.path() / "copy";
            std::filesystem::create_directories(copy);
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::copy_file(storeFile().string() + suffix,
                                           copy / (storeFile().filename().string() + suffix));
            ASSERT_TRUE(std::filesystem::exists(copy / (storeFile().filename().string() + "-wal")));
            MyApp::coreDataManager()->persistentStoreCoordinator()->removeStore();
            MyApp::resetForTests();
            std::filesystem::remove_all(folder);
            std::filesystem::rename(copy, folder);
        } else {
            MyApp::coreDataManager()->persistentStoreCoordinator()->removeStore();
            MyApp::resetForTests();
            ASSERT_FALSE(std::filesystem::exists(storeFile().string() + "-wal"));
        }
        const std::size_t expected = c.logLeft ? 40 : 30;
        const auto before = namesIn(folder);
        asUserWhoCannotWrite([&] {
            auto coordinator = MyApp::coreDataManager()->persistentStoreCoordinator();
            READ_ONLY_CHECK(coordinator->hasStore());
            READ_ONLY_CHECK(coordinator->isReadOnly());
            // What a list reads, beside the writer, and through the store lock.
            READ_ONLY_CHECK(db()->eventsDBManager()->getListedEventsAvailable().size() == expected);
            READ_ONLY_CHECK(db()->eventsDBManager()->getAllEventsAvailable().size() == expected);
            // A save is refused, with the reason, and the change stays in memory.
            storeCourses(1, 999);
            auto failure = MyApp::coreDataManager()->saveFailure();
            READ_ONLY_CHECK(failure && failure->find("read-only") != std::string::npos);
            READ_ONLY_CHECK(MyApp::coreDataManager()->hasUnsavedChanges());
            coordinator->removeStore();
            return true;
        });
        EXPECT_EQ(namesIn(folder), before) << "a file was made or removed in the folder";
    }
}
