/*
 * Type-checks, orders and prints attribute values. compareValues first ranks the alternatives
 * (absent, integer, text, bytes) and compares contents only within one rank. Text and bytes both
 * go through the same byte-wise comparison.
 */
#include "store/StoreValue.h"

#include <algorithm>
#include <cstring>

namespace store {

// Date and Integer64 share the int64 alternative, so any integer fits either type. The return
// after the switch covers a type value outside the four enumerators.
bool fits(const Value& v, AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return isNull(v) || std::holds_alternative<std::string>(v);
    case AttributeType::Date:
    case AttributeType::Integer64:
        return isNull(v) || std::holds_alternative<std::int64_t>(v);
    case AttributeType::Bytes:
        return isNull(v) || std::holds_alternative<Bytes>(v);
    }
    return false;
}

namespace {

int rank(const Value& v) {
    if (isNull(v)) return 0;
    if (std::holds_alternative<std::int64_t>(v)) return 1;
    if (std::holds_alternative<std::string>(v)) return 2;
    return 3;
}

int compareBytes(const void* a, std::size_t na, const void* b, std::size_t nb) {
    std::size_t n = std::min(na, nb);
    // memcmp is skipped when either side is empty, so an empty buffer's data pointer is never
    // passed. A shared prefix then falls to the length test: "ab" against "abc" gives -1.
    int c = n == 0 ? 0 : std::memcmp(a, b, n);
    if (c != 0) return c;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

} // namespace

int compareValues(const Value& a, const Value& b) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
    case 1: {
        auto x = std::get<std::int64_t>(a), y = std::get<std::int64_t>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2: {
        const auto& x = std::get<std::string>(a);
        const auto& y = std::get<std::string>(b);
        return compareBytes(x.data(), x.size(), y.data(), y.size());
    }
    case 3: {
        const auto& x = std::get<Bytes>(a);
        const auto& y = std::get<Bytes>(b);
        return compareBytes(x.data(), x.size(), y.data(), y.size());
    }
    default:
        return 0;
    }
}

std::string describe(const Value& v) {
    if (isNull(v)) return "nil";
    if (auto* s = std::get_if<std::string>(&v)) {
        std::string out;
        out.reserve(s->size() + 2);
        out += '"';
        out += *s;
        out += '"';
        return out;
    }
    // Strings are quoted without escaping; a 3-byte buffer prints as "<3 bytes>".
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    std::string out = "<";
    out += std::to_string(std::get<Bytes>(v).size());
    out += " bytes>";
    return out;
}

} // namespace store
