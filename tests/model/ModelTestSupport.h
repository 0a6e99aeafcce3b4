/*
 * Shared fixture for the model tests. fixturePath and readFixture load JSON files from
 * tests/fixtures/model under the source tree. ModelTest installs a test platform with a fake
 * clock, a temporary directory and a log capture for each test.
 */
#pragma once

#include "platform/Json.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace model_test {

inline std::filesystem::path fixturePath(const std::string& name) {
    return std::filesystem::path(ECM_TEST_SOURCE_DIR) / "tests" / "fixtures" / "model" / name;
}

// A missing file yields empty text, which is then handed to parseOrNull.
inline platform::Json readFixture(const std::string& name) {
    std::ifstream in(fixturePath(name));
    std::stringstream text;
    text << in.rdbuf();
    return platform::json::parseOrNull(text.str());
}

// A clock pinned on 15 May 2024 at 10:00 in Rome; trace lines go to a capture, not to stderr.
class ModelTest : public ::testing::Test {
protected:
    void setNow(const std::string& romeLocalTime) {
        scoped_.get().fakeClock()->set(testing_support::romeTime(romeLocalTime));
    }

    testing_support::TempDir dir_;
    testing_support::LogCapture log_;
    // dir_ is declared before scoped_, so the directory exists when the platform is built from its
    // path and is removed only after the platform is gone.
    platform::ScopedPlatform scoped_{platform::Platform::makeForTests(
        dir_.path(), testing_support::romeTime("2024-05-15 10:00:00"), "Europe/Rome")};
};

} // namespace model_test
