#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace store {

using Bytes = std::vector<std::uint8_t>;

// The kinds of attribute an entity can declare. Dates are kept as milliseconds since 1970.
enum class AttributeType { String, Date, Bytes, Integer64 };

// One attribute value: absent, text, integer (dates and 64-bit integers) or bytes.
using Value = std::variant<std::monostate, std::string, std::int64_t, Bytes>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

inline Value dateValue(platform::TimePoint t) {
    return Value(platform::toMillis(t));
}

// Whether a value may be stored in an attribute of the type (absent fits every type).
bool fits(const Value& v, AttributeType type);

// The order SQLite gives values of one column: absent first, then integers, texts (byte-wise)
// and byte buffers. Negative, zero or positive like memcmp.
int compareValues(const Value& a, const Value& b);

// A short readable form for log lines.
std::string describe(const Value& v);

// An error reported by the store: SQLite's result code (0 when the error is the store's own)
// and a description.
struct StoreError {
    int code = 0;
    std::string message;
};

} // namespace store
