/*
 * Implements the shared value types of the database layer: error descriptions, snapshots, query
 * identifiers and the path helpers. A snapshot holds either a ready Json or a tree node. With a
 * node, the whole Json is built only when value() is first called, under a once-flag, and copies
 * of the snapshot share that result. children() and childValue() read the node directly instead of
 * building the whole value. The path helpers treat "/" as the separator and drop empty segments,
 * so every path has one plain form.
 */
#include "platform/rtdb/Types.h"

#include <algorithm>

namespace platform::rtdb {

namespace {
// A single static null, returned by reference when a snapshot holds no value, so value() never
// hands back a reference to a temporary.
const Json& nullJson() {
    static const Json n;
    return n;
}
const char* codeText(ErrorCode code) {
    switch (code) {
    case ErrorCode::PermissionDenied:
        return "permission denied";
    case ErrorCode::NotFound:
        return "not found";
    case ErrorCode::BadRequest:
        return "bad request";
    case ErrorCode::Cancelled:
        return "cancelled by the server";
    case ErrorCode::AuthRevoked:
        return "credentials revoked";
    case ErrorCode::NetworkError:
        return "network error";
    case ErrorCode::InvalidData:
        return "invalid data";
    case ErrorCode::TooLarge:
        return "too large";
    case ErrorCode::Unavailable:
        return "unavailable";
    }
    // Reached only for a value that is none of the listed enumerators.
    return "error";
}
} // namespace

// For example, NotFound with message "x" gives "not found: x"; with an empty message it gives just
// "not found".
std::string DatabaseError::description() const {
    std::string text = codeText(code);
    if (!message.empty()) text += ": " + message;
    return text;
}

// A null node leaves lazy_ empty, so value() then falls through to value_, which is also empty
// here, and returns the shared null.
DataSnapshot::DataSnapshot(std::string key, NodePtr node)
    : key_(std::move(key)), lazy_(node ? std::make_shared<Lazy>(std::move(node)) : nullptr) {}

const Json& DataSnapshot::value() const {
    if (lazy_) {
        // call_once converts the node once, even when several threads ask at the same moment;
        // later calls return the stored Json.
        std::call_once(lazy_->once, [this] { lazy_->value = Node::toJson(lazy_->node); });
        return lazy_->value;
    }
    return value_ ? *value_ : nullJson();
}

std::shared_ptr<const void> DataSnapshot::source() const {
    return lazy_ ? lazy_->node : nullptr;
}

bool DataSnapshot::exists() const {
    // For a node, this builds the whole Json through value() just to test it for null.
    if (lazy_) return !value().is_null();
    return value_ && !value_->is_null();
}

std::optional<std::vector<DataSnapshot>> DataSnapshot::children() const {
    std::vector<DataSnapshot> out;
    if (lazy_) {
        // When Node::asObject gives null, the result is nullopt; it is never the empty list that
        // the Json branch returns for null.
        auto object = Node::asObject(lazy_->node);
        if (!object) return std::nullopt;
        out.reserve(object->members().size());
        for (const auto& member : object->members())
            out.emplace_back(member.key, member.node);
        return out;
    }
    if (!value_ || value_->is_null()) return out;
    if (!value_->is_object()) return std::nullopt;
    out.reserve(value_->size());
    for (auto it = value_->begin(); it != value_->end(); ++it)
        out.emplace_back(it.key(), std::shared_ptr<const Json>(value_, &it.value()));
    return out;
}

Json DataSnapshot::childValue(std::string_view childPath) const {
    if (lazy_) return Node::valueAt(lazy_->node, childPath);
    const Json* at = value_.get();
    // split drops empty segments, so "a//b" reads the same as "a/b", and an empty path returns the
    // whole value.
    for (const auto& segment : path::split(childPath)) {
        if (!at || !at->is_object()) return Json();
        auto it = at->find(segment);
        at = it == at->end() ? nullptr : &*it;
    }
    return at ? *at : Json();
}

std::string QuerySpec::identifier() const {
    // An unset bound is dumped as JSON null and an empty bound as "", so the two give different
    // identifiers; the order of the array keeps equal texts in different fields apart.
    Json parts = Json::array(
        {path, orderByChild, startAt ? Json(*startAt) : Json(), endAt ? Json(*endAt) : Json()});
    return json::dump(parts);
}

namespace path {

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    // The test uses "<=" so that the last segment, after the final slash, is still read. For
    // "a//b/": i=0 takes "a", i=2 skips an empty segment, i=3 takes "b", i=5 skips, and i=6 ends
    // the loop.
    while (i <= text.size()) {
        std::size_t j = text.find('/', i);
        if (j == std::string_view::npos) j = text.size();
        if (j > i) out.emplace_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::string join(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

std::string normalize(std::string_view text) {
    // Most paths are already clean; skip the allocation of a split then.
    bool clean = !text.empty() && text.front() != '/' && text.back() != '/' &&
                 text.find("//") == std::string_view::npos;
    // "" stays the root. Any other unclean text is rebuilt, so "/a//b/" becomes "a/b".
    if (clean || text.empty()) return std::string(text);
    return join(split(text));
}

bool isMalformed(std::string_view text) {
    // After one leading and one trailing slash are removed, any empty segment left over makes the
    // path malformed: "a//b" and "//a" both are, while "/a/" is not.
    if (!text.empty() && text.front() == '/') text.remove_prefix(1);
    if (text.empty()) return false;
    if (text.back() == '/') text.remove_suffix(1);
    for (std::size_t at = 0;;) {
        // find gives npos for the last segment; min clamps it to the end of the text.
        const std::size_t end = std::min(text.find('/', at), text.size());
        const std::string_view segment = text.substr(at, end - at);
        if (segment.empty() || segment == "." || segment == "..") return true;
        if (end == text.size()) return false;
        at = end + 1;
    }
}

std::string concat(std::string_view base, std::string_view rest) {
    std::string b = normalize(base);
    std::string r = normalize(rest);
    // An empty side is the root, so it adds no slash.
    if (b.empty()) return r;
    if (r.empty()) return b;
    return b + "/" + r;
}

std::string firstSegment(std::string_view normalized) {
    // With no slash, find gives npos and the whole text is returned; "" gives "".
    return std::string(normalized.substr(0, normalized.find('/')));
}

std::string lastSegment(std::string_view normalized) {
    auto slash = normalized.rfind('/');
    if (slash == std::string_view::npos) return std::string(normalized);
    return std::string(normalized.substr(slash + 1));
}

// The arguments are compared as given, without normalizing. An empty outer is the root, which
// contains everything. The check for "/" stops "ab" from counting as lying below "a".
std::optional<std::string> relative(std::string_view outer, std::string_view inner) {
    if (outer.empty()) return std::string(inner);
    if (inner == outer) return std::string();
    if (inner.size() > outer.size() && inner.substr(0, outer.size()) == outer &&
        inner[outer.size()] == '/')
        return std::string(inner.substr(outer.size() + 1));
    return std::nullopt;
}

} // namespace path
} // namespace platform::rtdb
