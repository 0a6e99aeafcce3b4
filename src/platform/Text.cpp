/*
 * UTF-8 text helpers built on ICU. toLower and trim convert to an ICU UnicodeString, work there in
 * whole code points, and convert back. isBlank decodes the bytes in place with U8_NEXT.
 * byteCountText formats a size in decimal units using integer rounding. percentDecoded undoes %XX
 * escapes byte by byte. No function keeps state.
 */
#include "platform/Text.h"

#include <cmath>
#include <iterator>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace platform::text {

namespace {
constexpr UChar32 kBrailleBlank = 0x2800;

icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}
std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}
} // namespace

std::string toLower(std::string_view utf8) {
    auto s = fromUtf8(utf8);
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string trim(std::string_view utf8) {
    auto s = fromUtf8(utf8);
    int32_t begin = 0;
    int32_t end = s.length();
    // moveIndex32 steps over a surrogate pair as one code point, so char32At always reads whole
    // characters.
    while (begin < end && u_isUWhiteSpace(s.char32At(begin)))
        begin = s.moveIndex32(begin, 1);
    while (end > begin) {
        int32_t before = s.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(s.char32At(before))) break;
        end = before;
    }
    // The substring aliases s; it is turned into UTF-8 before s goes out of scope.
    return toUtf8(s.tempSubStringBetween(begin, end));
}

bool isBlank(std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        UChar32 c = 0;
        auto at = static_cast<int32_t>(i);
        U8_NEXT(reinterpret_cast<const uint8_t*>(utf8.data()), at,
                static_cast<int32_t>(utf8.size()), c);
        i = static_cast<std::size_t>(at);
        // U8_NEXT sets c negative on an ill-formed sequence, and the text then counts as showing
        // something.
        if (c < 0) return false;
        if (u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            continue;
        const auto type = static_cast<UCharCategory>(u_charType(c));
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) continue;
        // A symbol by its properties, yet drawn as an empty cell.
        if (c == kBrailleBlank) continue;
        return false;
    }
    return true;
}

std::string byteCountText(std::uint64_t bytes, std::string_view locale) {
    // Matches "it", "it_IT", "it-CH" and "it.UTF-8", but not a code like "ita".
    const bool italian = locale.substr(0, 2) == "it" && (locale.size() == 2 || locale[2] == '_' ||
                                                         locale[2] == '-' || locale[2] == '.');
    if (bytes < 1000) {
        // Italian uses "byte" for every count; English uses it only for exactly 1.
        const char* unit = italian || bytes == 1 ? " byte" : " bytes";
        return std::to_string(bytes) + unit;
    }
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {{"kB", 1}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}};
    double value = static_cast<double>(bytes);
    for (std::size_t i = 0; i < std::size(units); ++i) {
        value /= 1000.0;
        const auto scale = static_cast<std::uint64_t>(std::pow(10, units[i].decimals));
        // For example, 1 536 000 bytes: 1536 kB scales to 15360, which is at least 10000, so it
        // moves on. 1.536 MB scales to llround(15.36) = 15, giving "1" and fraction "5", so "1.5
        // MB" (or "1,5 MB" in Italian).
        const auto scaled = static_cast<std::uint64_t>(std::llround(value * scale));
        // 999 950 bytes round to 1000 kB: the next unit says it better, as 1 MB.
        if (scaled >= 1000 * scale && i + 1 < std::size(units)) continue;
        std::string text = std::to_string(scaled / scale);
        std::string fraction = std::to_string(scaled % scale);
        // Left-pads to the unit's decimals: with two decimals a remainder of 5 becomes "05",
        // giving 1.05 GB rather than 1.5. Trailing zeros then go, so 2.00 becomes "2".
        fraction.insert(0, static_cast<std::size_t>(units[i].decimals) - fraction.size(), '0');
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        if (!fraction.empty()) text += (italian ? "," : ".") + fraction;
        return text + " " + units[i].name;
    }
    // Not reached, since the last unit always returns.
    return {};
}

std::optional<std::string> percentDecoded(std::string_view text) {
    const auto hexValue = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the '%': "a%4" and "a%" both give nullopt.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The byte is not checked, so "%00" yields a NUL and the result need not be valid UTF-8.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

} // namespace platform::text
