#pragma once

#include <string>
#include <string_view>

namespace platform::calendar {

// Every word (a run of characters between blanks or line breaks) with its first letter in upper
// case and the rest in lower case, by the rules of the locale ("it_IT"; empty: the root rules).
std::string capitalizedString(std::string_view text, const std::string& localeId = {});

} // namespace platform::calendar
