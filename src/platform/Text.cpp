#include "platform/Text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace platform::text {

namespace {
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
    while (begin < end && u_isUWhiteSpace(s.char32At(begin)))
        begin = s.moveIndex32(begin, 1);
    while (end > begin) {
        int32_t before = s.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(s.char32At(before))) break;
        end = before;
    }
    return toUtf8(s.tempSubStringBetween(begin, end));
}

} // namespace platform::text
