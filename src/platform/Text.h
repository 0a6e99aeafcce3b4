#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Unicode lower case of UTF-8 text, independent of the user's locale ("ÈCM" → "ècm").
std::string toLower(std::string_view utf8);
// Removes white space and line ends (every Unicode White_Space character) at both ends.
std::string trim(std::string_view utf8);

} // namespace platform::text
