#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::calendar {

// Every word (a run of characters between blanks or line breaks) with its first letter in upper
// case and the rest in lower case, by the rules of the locale ("it_IT"; empty: the root rules).
std::string capitalizedString(std::string_view text, const std::string& localeId = {});

// Sorts texts as the locale orders them, ignoring letter case but not accents; equal texts keep
// their order.
void sortLocalizedCaseInsensitive(std::vector<std::string>& texts, const std::string& localeId);

} // namespace platform::calendar
