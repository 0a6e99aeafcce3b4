#pragma once

#include <optional>
#include <string>

// The constants the information pages and forms read, with their built-in defaults. A default
// serves only while the constant is not stored; a stored empty value is used as it is.
namespace screen_constants {

// The constant's value, when the constant is stored.
std::optional<std::string> value(const std::string& constantId);
// The stored value, else the built-in default.
std::string valueOrDefault(const std::string& constantId);
// The built-in default: the setting "DEFAULT_<constantId>" when present, else the fixed one
// (the empty text for a constant without one).
std::string builtInDefault(const std::string& constantId);

// The leading decimal number of a text (blanks skipped, "." as the separator whatever the
// locale); 0 when the text does not begin with a number.
double decimalValue(const std::string& text);

} // namespace screen_constants
