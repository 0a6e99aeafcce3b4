#include "platform/Json.h"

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
} // namespace

Json parseOrNull(std::string_view text) {
    if (tooDeep(text)) return Json();
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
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
