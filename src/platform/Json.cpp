#include "platform/Json.h"

#include "platform/JsonText.h"
#include "platform/Log.h"

#include <optional>

namespace platform::json {

namespace {

bool tooDeep(std::string_view text) {
    // A cheap pre-scan: brackets outside strings give the nesting depth.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) return true;
        } else if (c == '}' || c == ']')
            --depth;
    }
    return false;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none
// (overlong forms, surrogates and values above U+10FFFF are invalid).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b = byte(at);
    if (b < 0x80) return 1;
    std::size_t n;
    unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte
    if (b >= 0xc2 && b <= 0xdf) {
        n = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        n = 3;
        if (b == 0xe0) low = 0xa0;
        if (b == 0xed) high = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        n = 4;
        if (b == 0xf0) low = 0x90;
        if (b == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (at + n > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
    return n;
}

// The length of the escape whose backslash is at `at` (a surrogate pair counts as one), and
// whether it is a "\\u" of a surrogate without its other half, which JSON readers refuse.
struct Escape {
    std::size_t length;
    bool lone;
};
Escape escapeAt(std::string_view t, std::size_t at) {
    if (at + 1 >= t.size()) return {1, false};
    if (t[at + 1] != 'u') return {2, false};
    const int unit = codeUnit(t, at);
    if (unit < 0) return {2, false}; // no escape at all: left for the reader to refuse
    if (unit >= 0xdc00 && unit <= 0xdfff) return {6, true};
    if (unit >= 0xd800 && unit <= 0xdbff) {
        const int next = t.substr(at + 6, 2) == "\\u" ? codeUnit(t, at + 6) : -1;
        if (next >= 0xdc00 && next <= 0xdfff) return {12, false};
        return {6, true};
    }
    return {6, false};
}

} // namespace

std::optional<std::string> repairedText(std::string_view text) {
    std::string out;
    bool repairing = false;
    std::size_t copied = 0; // text before this is in `out` already
    std::size_t at = 0;
    auto replace = [&](std::size_t length, std::string_view with) {
        if (!repairing) {
            out.reserve(text.size() + 16);
            repairing = true;
        }
        out.append(text.substr(copied, at - copied));
        out.append(with);
        at += length;
        copied = at;
    };
    while (at < text.size()) {
        const auto b = static_cast<unsigned char>(text[at]);
        if (b == '\\') {
            const Escape e = escapeAt(text, at);
            if (e.lone)
                replace(6, "\\ufffd");
            else
                at += e.length;
        } else if (b < 0x80) {
            ++at;
        } else if (const std::size_t n = sequenceLength(text, at); n == 0) {
            replace(1, "\xef\xbf\xbd");
        } else {
            at += n;
        }
    }
    if (!repairing) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

namespace {

// Parses with the nodes below the depth cap left out: a hostile or broken branch costs that
// branch, not the whole text.
Json parseCapped(std::string_view text) {
    std::size_t skipped = 0;
    Json::parser_callback_t keepShallow = [&skipped](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= kMaxDepth) {
            if (depth == kMaxDepth) ++skipped;
            return false;
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), keepShallow, false);
    if (skipped > 0 && !value.is_discarded())
        log("json: skipped " + std::to_string(skipped) + " node(s) nested deeper than " +
            std::to_string(kMaxDepth) + " levels");
    return value;
}

} // namespace

Json parseOrNull(std::string_view text) {
    auto repaired = repairedText(text);
    if (repaired) text = *repaired;
    Json value =
        tooDeep(text) ? parseCapped(text) : Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return Json();
    return value;
}

Json parse(std::string_view text) {
    Json value = parseOrNull(text);
    if (value.is_null()) return Json::object();
    return value;
}

std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> stringAt(const Json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace platform::json
