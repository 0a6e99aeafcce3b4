// Inputs the fuzz targets once failed on, replayed through the same checks.
#include "../../fuzz/FuzzHarness.h"
#include "ModelTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using FuzzRegressions = model_test::ModelTest;
using Entry = std::string (*)(const std::uint8_t*, std::size_t);

// Each harness entry takes raw bytes and returns a text, which must be empty for every kept input.
TEST_F(FuzzRegressions, EveryKeptInputPassesItsTargetsChecks) {
    const std::pair<const char*, Entry> targets[] = {
        {"setFromDictionary", fuzz_harness::setFromDictionary},
        {"setFromJson", fuzz_harness::setFromJson},
        {"setFromOnlineDictionary", fuzz_harness::setFromOnlineDictionary},
        {"setFromLocalDictionary", fuzz_harness::setFromLocalDictionary},
        {"setFromOnlineJson", fuzz_harness::setFromOnlineJson},
        {"setFromLocalJson", fuzz_harness::setFromLocalJson},
        {"setNewThumbnail", fuzz_harness::setNewThumbnail},
    };
    // Requiring the corpus directory makes a wrong ECM_TEST_SOURCE_DIR fail instead of passing
    // with no files read.
    auto root = std::filesystem::path(ECM_TEST_SOURCE_DIR) / "fuzz";
    ASSERT_TRUE(std::filesystem::is_directory(root / "corpus"));
    for (const auto& [name, entry] : targets) {
        auto dir = root / "regressions" / (std::string("fuzz_") + name);
        // A target without a regressions directory has no kept inputs and is skipped.
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& file : std::filesystem::directory_iterator(dir)) {
            SCOPED_TRACE(file.path().string());
            std::ifstream in(file.path(), std::ios::binary);
            // Reads the whole file in binary mode, so the bytes reach the target unchanged.
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "");
        }
    }
}

} // namespace
