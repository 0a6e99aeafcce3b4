#pragma once

#include "platform/Json.h"
#include "platform/Platform.h"
#include "services/MyApp.h"
#include "store/MyCoreDataManager.h"
#include "store/MyDBManager.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

// A store in a fresh documents folder, a fake clock at 15 May 2024 10:00 in Rome, captured log
// lines, and a fresh MyApp whose facade is initialised (the six store managers exist).
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture()
        : platform_(platform::Platform::makeForTests(
              dir_.path(), testing_support::romeTime("2024-05-15 10:00:00"), "Europe/Rome")) {
        MyApp::resetForTests();
    }
    ~StoreFixture() override { MyApp::resetForTests(); }

    platform::FakeClock& clock() { return *platform_.get().fakeClock(); }
    void setNow(const std::string& romeTime) { clock().set(testing_support::romeTime(romeTime)); }
    std::filesystem::path storeFile() const {
        return platform::current().paths->documents() / "MyDataBase.sqlite";
    }
    std::shared_ptr<MyCoreDataManager> core() { return MyApp::coreDataManager(); }
    std::shared_ptr<MyDBManager> db() {
        auto m = MyApp::dbManager();
        if (!m->eventsDBManager()) m->initialize();
        return m;
    }
    // Every page after the schema overwritten while the store is open, as another program
    // might: the next read of a table finds the damage.
    void damageStoreFile() {
        auto coordinator = core()->persistentStoreCoordinator();
        coordinator->removeStore();
        const auto size = std::filesystem::file_size(storeFile());
        ASSERT_GT(size, 4096u);
        {
            std::fstream file(storeFile(), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(4096);
            std::string junk(size - 4096, '\x5a');
            file.write(junk.data(), std::streamsize(junk.size()));
        }
        ASSERT_FALSE(coordinator->addSQLiteStore(storeFile()));
    }

    testing_support::TempDir dir_;
    platform::ScopedPlatform platform_;
    testing_support::LogCapture log_;
};
