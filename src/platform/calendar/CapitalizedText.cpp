/*
 * Capitalizes text word by word, where a word is a run of non-whitespace code points. Each word's
 * first code point is title-cased on its own and the rest is lower-cased, both by the locale's
 * rules. Whitespace is copied unchanged. ICU works in UTF-16, so the loop steps by each code
 * point's length, and the result is turned back into UTF-8.
 */
#include "platform/calendar/CapitalizedText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace platform::calendar {

std::string capitalizedString(std::string_view text, const std::string& localeId) {
    icu::Locale locale(localeId.empty() ? "" : localeId.c_str());
    icu::UnicodeString in = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString out;
    std::int32_t i = 0;
    const std::int32_t n = in.length();
    while (i < n) {
        UChar32 c = in.char32At(i);
        // U16_LENGTH is 2 for a supplementary character, so i and end never land inside a
        // surrogate pair.
        std::int32_t len = U16_LENGTH(c);
        if (u_isWhitespace(c)) {
            out.append(c);
            i += len;
            continue;
        }
        std::int32_t end = i;
        while (end < n && !u_isWhitespace(in.char32At(end)))
            end += U16_LENGTH(in.char32At(end));
        icu::UnicodeString first(in, i, len);
        icu::UnicodeString rest(in, i + len, end - i - len);
        // Title case of the first character alone; no word-break iterator is wanted here.
        first.toTitle(nullptr, locale, U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
        rest.toLower(locale);
        out.append(first).append(rest);
        i = end;
    }
    std::string result;
    out.toUTF8String(result);
    return result;
}

} // namespace platform::calendar
