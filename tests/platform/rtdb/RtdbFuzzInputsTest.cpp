// The seeds and the kept findings of the database client's fuzz targets, through the same checks.
#include "../../../fuzz/RtdbFuzzHarness.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using FuzzEntry = std::string (*)(const std::uint8_t*, std::size_t);

// Each target runs on every file in its corpus and regressions folders. It returns an empty string
// when its checks pass, and any other text is printed as the failure.
TEST(RtdbFuzzInputs, EverySeedAndFindingPassesItsTargetsChecks) {
    const std::pair<const char*, FuzzEntry> targets[] = {
        {"nodeParse", rtdb_fuzz::nodeParse},
        {"eventStreamFeed", rtdb_fuzz::eventStreamFeed},
    };
    // Folders are named fuzz/<kind>/fuzz_<target>, for example fuzz/corpus/fuzz_nodeParse.
    const auto root = std::filesystem::path(ECM_TEST_SOURCE_DIR) / "fuzz";
    for (const auto& [name, entry] : targets) {
        std::size_t inputs = 0;
        for (const char* kind : {"corpus", "regressions"}) {
            const auto dir = root / kind / (std::string("fuzz_") + name);
            // A missing folder is skipped, not failed. Only the count check below catches a target
            // with no inputs.
            if (!std::filesystem::is_directory(dir)) continue;
            for (const auto& file : std::filesystem::directory_iterator(dir)) {
                SCOPED_TRACE(file.path().string());
                std::ifstream in(file.path(), std::ios::binary);
                // Reads the whole file in binary, so NUL or CR bytes reach the target unchanged.
                std::string bytes((std::istreambuf_iterator<char>(in)), {});
                EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                          "");
                ++inputs;
            }
        }
        // Both kinds count together, so regressions alone satisfy this.
        EXPECT_GT(inputs, 0u) << name << " has no seeds";
    }
}

} // namespace
