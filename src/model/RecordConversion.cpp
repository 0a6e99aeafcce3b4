/*
 * Holds the non-template steps that the conversion tables use. These are key lookup that accepts
 * any value, choosing a field's new value from a JSON value and its old one, the id test that
 * picks the key an element is filed under, and parsing and writing JSON text.
 */
#include "model/RecordConversion.h"

#include "util/MyUtils.h"

namespace record_conversion {

using platform::Json;

const Json* valueAt(const Json& dictionary, std::string_view key) {
    // A value that is not an object gives null instead of a lookup, so callers may pass any value.
    if (!dictionary.is_object()) return nullptr;
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &*it;
}

std::string chooseText(const Json& value, Chooser chooser, const std::string& old) {
    auto text = MyUtils::textFromJson(value);
    // Only StringNotEmpty gets the stricter check. readFields never sends a number field here, so
    // Number does not reach this function.
    if (chooser == Chooser::StringNotEmpty)
        return MyUtils::setCorrectValue_String_NotEmpty(text, old);
    return MyUtils::setCorrectValue_String(text, old);
}

std::int64_t chooseNumber(const Json& value, std::int64_t old) {
    return MyUtils::setCorrectValue_Number(MyUtils::integerFromJson(value), old);
}

bool hasId(const std::string& id) {
    return !MyUtils::isStringEmptyOrNull(id) && !MyUtils::isBlankId(id);
}

Json parseDictionary(std::string_view json) {
    return platform::json::parse(json);
}

std::string writeJson(const Json& dictionary) {
    return platform::json::dump(dictionary);
}

// Each comma ends a part. So "a,,b" gives "a", "", "b", and a trailing comma adds a final empty
// part; the loop stops once no comma is left after start.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

} // namespace record_conversion
