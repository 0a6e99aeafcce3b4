/*
 * Locale-aware text helpers built on ICU: capitalizing each word of a text and sorting texts
 * without regard to letter case. capitalizedString walks the UTF-16 form of the text one code
 * point at a time, copying whitespace unchanged and, for each run of non-whitespace, title-casing
 * its first code point and lower-casing the rest. Sorting takes a private clone of a collator from
 * a per-locale cache guarded by a mutex, builds one binary sort key per text, and stable-sorts the
 * texts by those keys; when no collator can be made it falls back to plain byte order.
 */
#include "platform/calendar/LocalizedText.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace platform::calendar {

std::string capitalizedString(std::string_view text, const std::string& localeId) {
    // An empty id gives ICU's root locale, so the root case mappings apply.
    icu::Locale locale(localeId.empty() ? "" : localeId.c_str());
    icu::UnicodeString in = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString out;
    std::int32_t i = 0;
    const std::int32_t n = in.length();
    while (i < n) {
        UChar32 c = in.char32At(i);
        // Positions and lengths are in UTF-16 code units: a character outside the Basic
        // Multilingual Plane takes 2 units, so i advances by 1 or 2.
        std::int32_t len = U16_LENGTH(c);
        if (u_isWhitespace(c)) {
            out.append(c);
            i += len;
            continue;
        }
        // Finds where the word ends. For "hello world": i = 0 gives end = 5, first = "h" and rest
        // = "ello"; the loop then copies the blank and goes on at i = 6.
        std::int32_t end = i;
        while (end < n && !u_isWhitespace(in.char32At(end)))
            end += U16_LENGTH(in.char32At(end));
        icu::UnicodeString first(in, i, len);
        // For a one-character word this length is 0 and rest is empty.
        icu::UnicodeString rest(in, i + len, end - i - len);
        // Title case of the first character alone; no word-break iterator is wanted here.
        first.toTitle(nullptr, locale, U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
        // Lower-casing uses the locale, so locale-specific mappings such as the Turkish dotted and
        // dotless i apply to the rest of the word.
        rest.toLower(locale);
        out.append(first).append(rest);
        i = end;
    }
    std::string result;
    out.toUTF8String(result);
    return result;
}

namespace {

// Building a collator reads the locale's rules; one is kept per locale and each sort works on
// its own clone, since a collator is not shared between threads.
std::unique_ptr<icu::Collator> collatorFor(const std::string& localeId) {
    // Both statics are shared by every caller; the mutex covers lookup and insertion in the map.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::Collator>> prototypes;
    std::lock_guard lock(mutex);
    auto it = prototypes.find(localeId);
    // A locale whose collator cannot be created is stored as null too, so later calls for it
    // return null without trying again.
    if (it == prototypes.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(
            icu::Collator::createInstance(icu::Locale(localeId.c_str()), status));
        if (U_FAILURE(status)) c.reset();
        // Secondary strength tells base letters and accents apart but treats case differences as
        // equal.
        if (c) c->setStrength(icu::Collator::SECONDARY);
        it = prototypes.emplace(localeId, std::move(c)).first;
    }
    // The caller owns the clone, so the cached prototype is never used by two sorts at once.
    return it->second ? std::unique_ptr<icu::Collator>(it->second->clone()) : nullptr;
}

} // namespace

void sortLocalizedCaseInsensitive(std::vector<std::string>& texts, const std::string& localeId) {
    auto collator = collatorFor(localeId);
    // Without a collator the order is by bytes, which is case-sensitive.
    if (!collator) {
        std::stable_sort(texts.begin(), texts.end());
        return;
    }
    // One sort key per text: cheaper than comparing the texts again and again.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(texts[i]);
        // Called with no buffer, getSortKey returns the key length it needs.
        std::int32_t n = collator->getSortKey(u, nullptr, 0);
        // A negative length is clamped to 0, which gives an empty key.
        std::string key(static_cast<std::size_t>(std::max(n, 0)), '\0');
        if (n > 0) collator->getSortKey(u, reinterpret_cast<std::uint8_t*>(key.data()), n);
        keys.emplace_back(std::move(key), i);
    }
    // Comparing the keys byte by byte gives the collator's order. Texts with equal keys keep their
    // input order because the sort is stable.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(texts.size());
    // Each text is moved to its sorted position; the moved-from originals are then replaced whole.
    for (auto& k : keys)
        sorted.push_back(std::move(texts[k.second]));
    texts = std::move(sorted);
}

} // namespace platform::calendar
