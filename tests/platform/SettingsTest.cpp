/*
 * Checks Settings, a JSON key store kept in one file, across reopens, damage, a killed writer,
 * threads and several stores on the same file. Each set or remove writes the file right away, so a
 * new Settings on the same path sees it. A file that cannot be read is renamed to
 * "<name>.corrupt-…" and the store starts empty. Stores sharing a file merge their writes instead
 * of overwriting each other's keys.
 */
#include "platform/Settings.h"

#include "support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::Json;
using platform::Settings;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {
// Sorted so the comparisons do not depend on the order the directory lists its entries.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

// The first store is destroyed at the end of the block, so the second one reads only what reached
// the file. A number read as a boolean gives true, while read as a string it gives nullopt. The
// last check proves no temporary is left behind.
TEST(Settings, ValuesSurviveAReopenAndMissingKeysReadNull) {
    TempDir dir;
    const auto file = dir / "settings.json";
    {
        Settings s(file);
        EXPECT_TRUE(s.value("KEY_FAVORITE_EVENTS").is_null());
        EXPECT_EQ(s.string("KEY_FAVORITE_EVENTS"), std::nullopt);
        s.setString("KEY_FAVORITE_EVENTS", "12,7");
        s.setBoolean("KEY_CALENDAR_ACCESS", true);
        s.setValue("COUNT", Json(3));
        s.setString("GONE", "x");
        s.remove("GONE");
    }
    Settings s(file);
    EXPECT_EQ(s.string("KEY_FAVORITE_EVENTS"), "12,7");
    EXPECT_EQ(s.boolean("KEY_CALENDAR_ACCESS"), true);
    EXPECT_EQ(s.boolean("COUNT"), true); // a number reads as a boolean flag
    EXPECT_EQ(s.string("COUNT"), std::nullopt);
    EXPECT_TRUE(s.value("GONE").is_null());
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"settings.json"});
}

// The four contents are a truncated object, an array, an empty file and bytes that are not valid
// text. Each must be moved aside unchanged, not lost or overwritten.
TEST(Settings, UnreadableFileIsKeptAsideAndDefaultsAreUsed) {
    for (const char* content : {"{\"KEY\": \"va", "[1,2]", "", "\xff\xfe{}"}) {
        TempDir dir;
        const auto file = dir / "settings.json";
        ASSERT_FALSE(platform::writeFileAtomically(file, content));
        LogCapture log;
        Settings s(file);
        EXPECT_TRUE(s.value("KEY").is_null());
        EXPECT_TRUE(log.contains("kept as")) << content;
        auto files = filesIn(dir.path());
        ASSERT_EQ(files.size(), 1u) << content;
        EXPECT_EQ(files[0].string().rfind("settings.json.corrupt-", 0), 0u) << files[0];
        EXPECT_EQ(platform::readFile(dir.path() / files[0]), std::string(content));

        // The new write creates a fresh settings.json beside the kept copy, so the folder holds
        // two files.
        s.setString("KEY", "new");
        EXPECT_EQ(Settings(file).string("KEY"), "new");
        EXPECT_EQ(filesIn(dir.path()).size(), 2u); // the kept file is not touched again
    }
}

// The child loops forever: two writes, then one byte down the pipe. Once the parent has read 8
// bytes, at least 8 rounds are complete, hence COUNTER >= 8. SIGKILL then lands at some point in a
// later round. The child calls _exit if the pipe fails, so it never runs the parent's test code.
TEST(Settings, KillDuringAWriteLeavesAValidFile) {
    TempDir dir;
    const auto file = dir / "settings.json";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        platform::setLogEnabled(false);
        Settings s(file);
        const std::string filler(4096, 'x');
        for (int i = 1;; ++i) {
            s.setValue("COUNTER", Json(i));
            s.setString("FILLER", filler + std::to_string(i));
            char byte = 1;
            if (::write(pipeFds[1], &byte, 1) != 1) ::_exit(1);
        }
    }
    ::close(pipeFds[1]);
    // Let a number of writes complete, then kill the writer in the middle of the next ones.
    char buffer[8];
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so the loop keeps reading until all 8 are in.
    // The ASSERT ends it on end of file or an error.
    while (got < sizeof buffer) {
        auto n = ::read(pipeFds[0], buffer, sizeof buffer - got);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    // Confirms the child died from the signal, not from an _exit.
    ASSERT_TRUE(WIFSIGNALED(status));

    LogCapture log;
    Settings s(file);
    EXPECT_FALSE(log.contains("unreadable"));
    auto counter = s.value("COUNTER");
    ASSERT_TRUE(counter.is_number_integer());
    EXPECT_GE(counter.get<int>(), 8);
    auto filler = s.string("FILLER");
    ASSERT_TRUE(filler);
    // Both keys come from the same or consecutive complete writes.
    auto fillerCount = std::stoi(filler->substr(4096));
    EXPECT_TRUE(fillerCount == counter.get<int>() || fillerCount + 1 == counter.get<int>());
    // A temporary file the killed writer left behind is gone.
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"settings.json"});
}

// Four threads each write five keys through one store. All 20 keys must be present after a reopen.
TEST(Settings, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const auto file = dir / "settings.json";
    {
        Settings s(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&s, t] {
                for (int i = 0; i < 5; ++i)
                    s.setString("K" + std::to_string(t) + "_" + std::to_string(i), "v");
            });
        for (auto& t : threads)
            t.join();
    }
    Settings s(file);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(s.string("K" + std::to_string(t) + "_" + std::to_string(i)), "v");
}

// The file is narrowed to owner read/write after the first write. The check masks with perms::all
// and expects the second write to keep that mode.
TEST(Settings, PrivateFileStaysPrivateAfterARewrite) {
    TempDir dir;
    const auto file = dir / "settings.json";
    Settings s(file);
    s.setString("KEY_USERDATA_CF", "RSSMRA80A41H501U");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    s.setString("KEY_USERDATA_NAME", "Maria");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Two stores on one file stand for two processes: the app and catalogue-sync, or two starts.
TEST(Settings, StoresOnOneFileKeepEachOthersKeys) {
    // The stores interleave, and `app` removes a key that `tool` set. Every key from both must
    // survive, so each write has to merge with what is in the file now, not with the store's own
    // earlier copy.
    TempDir dir;
    const auto file = dir / "settings.json";
    Settings app(file);
    Settings tool(file);
    app.setString("KEY_FAVORITE_EVENTS", "5,12");
    tool.setString("KEY_LAST_UPDATE_EVENTS", "2024-05-01 10:00:00");
    app.setString("MY_LC_FIRST_OPENING_DONE", "YES");
    tool.setString("GONE", "x");
    app.remove("GONE");
    tool.setString("KEY_LAST_UPDATE_NEWS", "2024-05-02 10:00:00");
    // Each sees what the other wrote.
    EXPECT_EQ(app.string("KEY_LAST_UPDATE_NEWS"), "2024-05-02 10:00:00");
    EXPECT_EQ(tool.string("KEY_FAVORITE_EVENTS"), "5,12");
    EXPECT_TRUE(tool.value("GONE").is_null());

    Settings reopened(file);
    EXPECT_EQ(reopened.string("KEY_FAVORITE_EVENTS"), "5,12");
    EXPECT_EQ(reopened.string("KEY_LAST_UPDATE_EVENTS"), "2024-05-01 10:00:00");
    EXPECT_EQ(reopened.string("MY_LC_FIRST_OPENING_DONE"), "YES");
    EXPECT_EQ(reopened.string("KEY_LAST_UPDATE_NEWS"), "2024-05-02 10:00:00");
    EXPECT_TRUE(reopened.value("GONE").is_null());
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"settings.json"});
}

// Three stores on one file each write 20 keys on their own thread. Any write built from a stale
// read of the file would drop another store's keys.
TEST(Settings, StoresOnOneFileWritingAtOnceLoseNothing) {
    TempDir dir;
    const auto file = dir / "settings.json";
    {
        std::vector<std::unique_ptr<Settings>> stores;
        for (int t = 0; t < 3; ++t)
            stores.push_back(std::make_unique<Settings>(file));
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([store = stores[std::size_t(t)].get(), t] {
                for (int i = 0; i < 20; ++i)
                    store->setString("K" + std::to_string(t) + "_" + std::to_string(i), "v");
            });
        for (auto& t : threads)
            t.join();
    }
    Settings s(file);
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(s.string("K" + std::to_string(t) + "_" + std::to_string(i)), "v")
                << t << "_" << i;
}
