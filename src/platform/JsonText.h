#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Steps over JSON texts without building values, for readers that scan stored or received JSON.
namespace platform::json {

// The value of a hexadecimal digit, or -1.
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the "\uXXXX" whose backslash is at `at`, or -1.
inline int codeUnit(std::string_view t, std::size_t at) {
    if (at + 6 > t.size()) return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int d = hexDigit(t[i]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

// Steps over the string whose opening quote is at p, checked as a JSON reader checks it: no raw
// control character, only JSON's escapes, \u surrogates in pairs. True with p after the closing
// quote, and `escaped` set when the string holds an escape; false when it is no JSON string.
inline bool skipString(std::string_view t, std::size_t& p, bool& escaped) {
    const std::size_t n = t.size();
    ++p;
    for (;;) {
        // Eight bytes at a time while none of them ends the run of plain characters.
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        while (p + 8 <= n) {
            std::uint64_t v;
            std::memcpy(&v, t.data() + p, 8);
            const std::uint64_t quote = v ^ (ones * '"');
            const std::uint64_t slash = v ^ (ones * '\\');
            const std::uint64_t special =
                ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((v - ones * 0x20) & ~v);
            if (special & highs) break;
            p += 8;
        }
        while (p < n) {
            const auto ch = static_cast<unsigned char>(t[p]);
            if (ch == '"' || ch == '\\' || ch < 0x20) break;
            ++p;
        }
        if (p >= n) return false;
        if (t[p] == '"') {
            ++p;
            return true;
        }
        if (t[p] != '\\' || p + 1 >= n) return false; // a control character
        escaped = true;
        switch (t[p + 1]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            p += 2;
            break;
        case 'u': {
            const int unit = codeUnit(t, p);
            if (unit < 0) return false;
            p += 6;
            if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (p + 1 >= n || t[p] != '\\' || t[p + 1] != 'u') return false;
                const int low = codeUnit(t, p);
                if (low < 0xDC00 || low > 0xDFFF) return false;
                p += 6;
            }
            break;
        }
        default:
            return false;
        }
    }
}

} // namespace platform::json
