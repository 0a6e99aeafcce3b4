/*
 * Checks how Paths::fromEnvironment picks its folders and the file helpers beside it.
 * ECM_CATALOGUE_HOME puts every folder under one root. Without it, absolute XDG variables are used
 * and other values fall back to HOME. writeFileAtomically returns nullopt on success and an error
 * text on failure. removeStaleTemporaries clears a file's leftover temporaries whose writer
 * process is gone.
 */
#include "platform/Paths.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Resolving the folders also creates the documents folder, as the last check shows.
TEST(Paths, HomeVariableMovesEveryFolder) {
    TempDir dir;
    ScopedEnv home("ECM_CATALOGUE_HOME", dir.path().c_str());
    auto paths = platform::Paths::fromEnvironment();
    EXPECT_EQ(paths.documents(), dir / "documents");
    EXPECT_EQ(paths.settingsFile(), dir / "config" / "settings.json");
    EXPECT_TRUE(fs::is_directory(dir / "documents"));
}

// ECM_CATALOGUE_HOME is unset (nullptr), so the XDG rules apply. The relative XDG_DATA_HOME and
// the empty XDG_CONFIG_HOME both fall back to their defaults under HOME. The absolute cache folder
// is used, with the application's folder added below it.
TEST(Paths, RelativeXdgFoldersAreIgnored) {
    TempDir dir;
    ScopedEnv root("ECM_CATALOGUE_HOME", nullptr);
    ScopedEnv home("HOME", dir.path().c_str());
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").c_str());
    ScopedEnv config("XDG_CONFIG_HOME", "");
    auto paths = platform::Paths::fromEnvironment();
    EXPECT_EQ(paths.documents(), dir / ".local/share/ecm-catalogue/documents");
    EXPECT_EQ(paths.caches(), dir / "cache/ecm-catalogue");
    EXPECT_EQ(paths.config(), dir / ".config/ecm-catalogue");
}

// The first write creates the missing "sub" folder. The second write is 100000 bytes and replaces
// the first whole. A missing file reads as nullopt.
TEST(Paths, AtomicWriteReplacesWholeAndCleansUp) {
    TempDir dir;
    auto file = dir / "sub" / "data.json";
    EXPECT_EQ(platform::writeFileAtomically(file, "first"), std::nullopt);
    EXPECT_EQ(platform::writeFileAtomically(file, std::string(100000, 'x')), std::nullopt);
    EXPECT_EQ(platform::readFile(file), std::string(100000, 'x'));
    EXPECT_EQ(platform::readFile(dir / "missing"), std::nullopt);
    // A target that cannot be replaced reports an error and leaves no temporary behind.
    fs::create_directories(dir / "sub" / "folder");
    // The target is a directory, so the write returns an error text, which is truthy.
    EXPECT_TRUE(platform::writeFileAtomically(dir / "sub" / "folder", "x"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "sub"))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data.json", "folder"}));
}

TEST(Paths, StaleTemporariesOfGoneWritersAreRemoved) {
    TempDir dir;
    auto file = dir / "settings.json";
    ASSERT_FALSE(platform::writeFileAtomically(file, "{}"));
    // pid 0 and a pid beyond the kernel's limit are never running; our own pid is.
    const std::string mine = "settings.json.tmp-" + std::to_string(::getpid()) + "-1";
    for (const std::string& name : std::vector<std::string>{
             "settings.json.tmp-0-1", "settings.json.tmp-99999999-2", mine, "other.json.tmp-0-1"})
        ASSERT_FALSE(platform::writeFileAtomically(dir / name, "partial"));
    platform::removeStaleTemporaries(file);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"other.json.tmp-0-1", "settings.json", mine}));
}
