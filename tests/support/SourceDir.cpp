/*
 * Returns the source tree path fixed at compile time by ECM_TEST_SOURCE_DIR.
 */
#include "support/SourceDir.h"

namespace testing_support {

std::filesystem::path sourceDir() {
    return std::filesystem::path(ECM_TEST_SOURCE_DIR);
}

} // namespace testing_support
