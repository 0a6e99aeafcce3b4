#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// Unicode lower case of UTF-8 text, independent of the user's locale ("ÈCM" → "ècm").
std::string toLower(std::string_view utf8);
// Removes white space and line ends (every Unicode White_Space character) at both ends.
std::string trim(std::string_view utf8);
// Whether the text shows nothing: empty, or only white space (Unicode White_Space), characters
// a renderer draws as nothing (Default_Ignorable_Code_Point: zero-width spaces and joiners, the
// byte-order mark, soft hyphens, the Hangul fillers), other format and control characters (NUL
// included) and the blank Braille cell. Bytes that are not UTF-8 show something.
bool isBlank(std::string_view utf8);

// "%XX" escapes replaced by their bytes; nothing when an escape is cut short or not hex.
std::optional<std::string> percentDecoded(std::string_view text);

// A byte count as a file size is written for a person, in the language of `locale` ("it",
// "it_IT", "en_GB"): decimal multiples (1 kB is 1000 bytes), one decimal for kB and MB and two
// above, trailing zeros left out, the language's decimal separator and unit names ("146 byte",
// "1,5 kB" in Italian; "146 bytes", "1.5 kB" in English). Languages other than Italian are
// written in English.
std::string byteCountText(std::uint64_t bytes, std::string_view locale);

} // namespace platform::text
