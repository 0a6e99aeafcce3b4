#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Json = nlohmann::json;

namespace json {

// Parses text without throwing: text that is not JSON reads as an empty object. Bytes that are
// not UTF-8, and escapes of lone surrogates, read as U+FFFD. Nodes nested deeper than kMaxDepth are
// left out (with a log line) so that hostile nesting cannot exhaust the stack; the rest of the text
// is kept.
Json parse(std::string_view text);
// Like parse, but tells failure apart: null when the text is not JSON.
Json parseOrNull(std::string_view text);
// Compact UTF-8 text; invalid UTF-8 in strings is replaced, so writing never fails.
std::string dump(const Json& value);
// The text as JSON readers take it: every byte that begins no valid UTF-8 sequence replaced by
// U+FFFD, and every "\\u" escape of a surrogate without its other half (as browsers write for a
// broken character) by "\\ufffd"; nothing when the text needs no repair.
std::optional<std::string> repairedText(std::string_view text);
// The text under a key of an object, when it is a string.
std::optional<std::string> stringAt(const Json& object, std::string_view key);

inline constexpr int kMaxDepth = 256;

} // namespace json
} // namespace platform
