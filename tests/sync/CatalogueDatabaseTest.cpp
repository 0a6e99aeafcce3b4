// The size limit of a tree file comes from the settings and reaches the database it opens.
#include "sync/CatalogueDatabase.h"

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/Settings.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using platform::Json;
using platform::rtdb::ErrorCode;
using platform::rtdb::LocalBackend;
using testing_support::LogCapture;

// Writes one tree file a little over 2 MB, then opens it once for each setting of the size limit,
// in megabytes. It checks whether the local backend refused the file as too large and what was
// logged about the setting.
TEST(CatalogueDatabase, TheTreeFileLimitOfTheSettingsRefusesALargerFile) {
    testing_support::TestPlatform platform;
    const auto file = platform.root() / "tree.json";
    // A tree of a little over 2 MB.
    ASSERT_FALSE(platform::writeFileAtomically(
        file, "{\"prod\": {\"x\": \"" + std::string(std::size_t(2) << 20, 'a') + "\"}}"));
    // A limit of 1, given as a number or as the text "1", refuses the file, and "3" admits it.
    // "lots" and 0 are rejected with a log line and fall back to a larger default; a null setting
    // means none is stored.
    struct Case {
        Json setting; // null: none
        bool refused;
        const char* logged; // null: nothing about the setting
    } cases[] = {
        {Json(), false, nullptr},
        {Json(1), true, nullptr},
        {Json("1"), true, nullptr},
        {Json("3"), false, nullptr},
        {Json("lots"), false, "is not a positive number of megabytes; using 512"},
        {Json(0), false, "is not a positive number of megabytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.dump());
        platform.get().settings->setValue(CatalogueDatabase::kMaxFileKey, c.setting);
        // A fresh capture for each case, so contains() sees only the lines from this open.
        LogCapture log;
        auto opened = CatalogueDatabase::open(file.string(), "");
        // Opening succeeds even when the file is refused; the refusal shows up only as the
        // backend's readFailure().
        ASSERT_TRUE(opened.database) << opened.error;
        auto error = dynamic_cast<LocalBackend&>(opened.database->backend()).readFailure();
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        if (!c.refused) {
            EXPECT_FALSE(error) << error->description();
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ErrorCode::TooLarge);
        // The file holds 2 MiB of 'a' plus a little JSON, yet is reported as 3 MB, so the size in
        // the message is rounded up to whole megabytes.
        EXPECT_NE(
            error->message.find("is 3 MB, above the limit of 1 MB (KEY_DATABASE_FILE_MAX_MB)"),
            std::string::npos)
            << error->message;
    }
}

} // namespace
