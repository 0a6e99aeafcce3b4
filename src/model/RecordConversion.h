#pragma once

#include "platform/Json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The mode every caller passes to getDictionary / getJson. No part reads it; it is passed on.
inline constexpr std::string_view DATA_FOR_DATABASE = "DATA_FOR_DATABASE";

// Shared steps of record conversion: a part declares a table of its keys and fields, and these
// helpers read and write it. Reading never throws on odd input: a value of the wrong kind is
// unusable and leaves the field as it was.
namespace record_conversion {

enum class Chooser {
    String,         // any usable value replaces the field, even "" and "null"
    StringNotEmpty, // ids: "" and "null" in any letter case are rejected
    Number,         // integers; a real number keeps its whole part
};

template <class Part> struct Field {
    std::string_view key;
    Chooser chooser;
    std::string Part::*text = nullptr;
    std::int64_t Part::*number = nullptr;
};

template <class Part>
constexpr Field<Part> textField(std::string_view key, std::string Part::*field,
                                Chooser chooser = Chooser::String) {
    return Field<Part>{key, chooser, field, nullptr};
}

template <class Part>
constexpr Field<Part> numberField(std::string_view key, std::int64_t Part::*field) {
    return Field<Part>{key, Chooser::Number, nullptr, field};
}

// The value under a key when the dictionary is an object holding it; null otherwise.
const platform::Json* valueAt(const platform::Json& dictionary, std::string_view key);

std::string chooseText(const platform::Json& value, Chooser chooser, const std::string& old);
std::int64_t chooseNumber(const platform::Json& value, std::int64_t old);

// An id is missing when it is empty, "null" in any letter case, or shows nothing.
bool hasId(const std::string& id);

template <class Part, std::size_t N>
void readFields(Part& part, const platform::Json& dictionary,
                const std::array<Field<Part>, N>& fields) {
    if (!dictionary.is_object()) return;
    for (const auto& field : fields) {
        const platform::Json* value = valueAt(dictionary, field.key);
        if (!value) continue;
        if (field.text)
            part.*field.text = chooseText(*value, field.chooser, part.*field.text);
        else
            part.*field.number = chooseNumber(*value, part.*field.number);
    }
}

template <class Part, std::size_t N>
platform::Json writeFields(const Part& part, const std::array<Field<Part>, N>& fields) {
    platform::Json dictionary = platform::Json::object();
    for (const auto& field : fields) {
        if (field.text)
            dictionary[std::string(field.key)] = part.*field.text;
        else
            dictionary[std::string(field.key)] = part.*field.number;
    }
    return dictionary;
}

// The elements of a news list's dictionary, in the dictionary's order. Each takes its id from its
// own dictionary and remembers the key it stood under.
template <class Element> std::vector<Element> readElements(const platform::Json& dictionary) {
    std::vector<Element> elements;
    if (!dictionary.is_object()) return elements;
    elements.reserve(dictionary.size());
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        Element element;
        element.cloudKey = it.key();
        element.setFromDictionary(it.value());
        elements.push_back(std::move(element));
    }
    return elements;
}

// Each element under its id, or under the key it came with when it has none, so elements
// without ids do not collapse into one; an element whose key equals an earlier one replaces it.
template <class Element>
platform::Json writeElements(const std::vector<Element>& elements, std::string Element::*id,
                             std::string_view mode) {
    platform::Json dictionary = platform::Json::object();
    for (const auto& element : elements) {
        const std::string& key = hasId(element.*id) ? element.*id : element.cloudKey;
        dictionary[key] = element.getDictionary(mode);
    }
    return dictionary;
}

// Text that does not parse reads as an empty dictionary.
platform::Json parseDictionary(std::string_view json);
// Compact UTF-8; invalid UTF-8 is replaced, so writing cannot fail.
std::string writeJson(const platform::Json& dictionary);

// A comma list split at every ","; an empty text gives one empty element.
std::vector<std::string> splitAtCommas(const std::string& text);

} // namespace record_conversion
