#include "platform/Settings.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/file.h>

namespace fs = std::filesystem;
using platform::Json;
using platform::Settings;
using platform::SettingsDisk;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace settings_fault_test {

std::size_t filesIn(const fs::path& dir) {
    return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A read that fails while `failing` is set, as a disk that does not answer for a moment.
SettingsDisk readFailingWhile(const bool& failing) {
    SettingsDisk disk;
    disk.read = [&failing](const fs::path& file) -> std::optional<std::string> {
        if (failing) {
            errno = EIO;
            return std::nullopt;
        }
        return platform::readFile(file);
    };
    return disk;
}

// Another program's keys are in the file; this store cannot read it for a moment, when it
// opens or when it writes. The file stays where it is with every key, and the change made
// meanwhile reaches it with the next write.
TEST(SettingsFaults, AReadErrorKeepsTheFileAndEveryOtherProgramsKeys) {
    for (bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "at open" : "at a write");
        TempDir dir;
        const auto file = dir / "settings.json";
        const std::string theirs = R"({"KEY_LAST_UPDATE_EVENTS":"2024-05-01 10:00:00"})";
        ASSERT_FALSE(platform::writeFileAtomically(file, theirs));

        bool failing = atOpen;
        LogCapture log;
        Settings store(file, readFailingWhile(failing));
        failing = true;
        store.setString("KEY_FAVORITE_EVENTS", "5,12");
        EXPECT_TRUE(log.contains("cannot save")) << testing::PrintToString(log.lines());
        EXPECT_FALSE(log.contains("kept as"));
        EXPECT_EQ(platform::readFile(file), theirs);
        EXPECT_EQ(filesIn(dir.path()), 1u);
        // This program sees its change at once.
        EXPECT_EQ(store.string("KEY_FAVORITE_EVENTS"), "5,12");

        failing = false;
        EXPECT_EQ(store.string("KEY_LAST_UPDATE_EVENTS"), "2024-05-01 10:00:00");
        store.setString("KEY_CALENDAR_ACCESS", "YES");
        Settings reopened(file);
        EXPECT_EQ(reopened.string("KEY_LAST_UPDATE_EVENTS"), "2024-05-01 10:00:00");
        EXPECT_EQ(reopened.string("KEY_FAVORITE_EVENTS"), "5,12");
        EXPECT_EQ(reopened.string("KEY_CALENDAR_ACCESS"), "YES");
        EXPECT_EQ(filesIn(dir.path()), 1u);
    }
}

// A folder that cannot be locked (a file system without locks) leaves the writes to go ahead
// unlocked; the log says so, once for the store.
TEST(SettingsFaults, AFolderThatCannotBeLockedIsReportedOnce) {
    TempDir dir;
    const auto file = dir / "settings.json";
    SettingsDisk disk;
    disk.lockFolder = [](int) {
        errno = ENOLCK;
        return -1;
    };
    LogCapture log;
    {
        Settings store(file, disk);
        store.setString("A", "1");
        store.setValue("B", Json(2));
        store.remove("A");
    }
    std::size_t reports = 0;
    for (const auto& line : log.lines())
        reports += line.find("cannot lock") != std::string::npos;
    EXPECT_EQ(reports, 1u) << testing::PrintToString(log.lines());
    Settings reopened(file);
    EXPECT_TRUE(reopened.value("A").is_null());
    EXPECT_EQ(reopened.value("B"), Json(2));
}

// Writes that fail while `failing` is set, as in a folder that has turned read-only.
SettingsDisk writeFailingWhile(const bool& failing) {
    SettingsDisk disk;
    disk.write = [&failing](const fs::path& file,
                            std::string_view bytes) -> std::optional<std::string> {
        if (failing) return "cannot create " + file.string() + ".tmp: Read-only file system";
        return platform::writeFileAtomically(file, bytes);
    };
    return disk;
}

// A write the user counts on is kept only when it reaches the disk: a failed one changes nothing
// here or later, and says why. A plain write keeps its change for the next write, as before.
TEST(SettingsFaults, AFailedSaveChangesNothingAndSaysWhy) {
    TempDir dir;
    const auto file = dir / "settings.json";
    const std::string before = R"({"KEY_FAVORITE_EVENTS":"5","THEIRS":"x"})";
    ASSERT_FALSE(platform::writeFileAtomically(file, before));
    bool failing = true;
    LogCapture log;
    Settings store(file, writeFailingWhile(failing));

    struct Case {
        const char* key;
        Json wanted;
        Json stays;
    } cases[] = {
        {"KEY_FAVORITE_EVENTS", Json("5,12"), Json("5")}, // a value held
        {"KEY_NEW", Json("1"), Json()},                   // none held
        {"KEY_FAVORITE_EVENTS", Json(), Json("5")},       // a removal
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        auto error = store.saveValue(k.key, k.wanted);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("Read-only file system"), std::string::npos) << *error;
        EXPECT_EQ(store.value(k.key), k.stays);
    }
    EXPECT_TRUE(log.contains("cannot save")) << testing::PrintToString(log.lines());
    EXPECT_EQ(platform::readFile(file), before);

    // Writable again: the next write leaves the refused changes out.
    failing = false;
    EXPECT_EQ(store.saveString("KEY_OTHER", "y"), std::nullopt);
    Settings reopened(file);
    EXPECT_EQ(reopened.string("KEY_FAVORITE_EVENTS"), "5");
    EXPECT_TRUE(reopened.value("KEY_NEW").is_null());
    EXPECT_EQ(reopened.string("KEY_OTHER"), "y");
    EXPECT_EQ(reopened.string("THEIRS"), "x");

    // A plain write that fails is kept in memory and reaches the file with the next write.
    failing = true;
    store.setString("KEY_STAMP", "2024-05-01");
    EXPECT_EQ(store.string("KEY_STAMP"), "2024-05-01");
    failing = false;
    EXPECT_EQ(store.saveString("KEY_OTHER", "z"), std::nullopt);
    EXPECT_EQ(Settings(file).string("KEY_STAMP"), "2024-05-01");
}

} // namespace settings_fault_test
