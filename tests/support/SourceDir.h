#pragma once

#include <filesystem>

namespace testing_support {

// The source tree, for fixtures kept beside the tests. (__FILE__ is no help: the compiler cache
// rewrites paths relative to the build folder.)
std::filesystem::path sourceDir();

} // namespace testing_support
