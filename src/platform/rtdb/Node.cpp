/*
 * Turns JSON text into trees of shared, immutable Nodes, and reads, edits and writes such trees.
 * Reader checks text against the JSON grammar and makes each object or array of at least
 * kByNameBytes a node holding its members sorted by key; smaller values stay as spans of one
 * shared text buffer. Materializer later turns such a span into normalised Json without checking
 * it again. Lookups walk by-name members by binary search and read text spans only as far as the
 * path needs, and setAt builds a new tree that shares the nodes off the path. Nulls and containers
 * left with nothing normalise to nothing, arrays become objects keyed by position, the last of
 * equal keys wins, and text nested beyond json::kMaxDepth goes through the JSON library instead.
 */
#include "platform/rtdb/Node.h"

#include "platform/JsonText.h"
#include "platform/rtdb/Types.h"
#include "platform/rtdb/ViewEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace platform::rtdb {

namespace {

// Objects whose text is at least this long keep their children by name: the locations that
// listeners watch. Smaller values stay text; a child of a watched location is read whole when
// a listener asks for it, so that is about the size of a record.
constexpr std::size_t kByNameBytes = 8 * 1024;

// Invalid is text outside the grammar, TooDeep is nesting that reaches json::kMaxDepth (callers
// then fall back to the library), and Stopped comes only when the stop token is requested midway.
enum class Status { Ok, Invalid, TooDeep, Stopped };

// Only the four JSON whitespace characters; any other control byte ends the whitespace and then
// fails where a value or separator is expected.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

using platform::json::hexDigit;

// A member of an object or an element of an array, as read.
struct Raw {
    std::size_t keyBegin = 0, keyEnd = 0; // between the quotes
    // Set when the key holds a backslash escape; key() then decodes it through the library instead
    // of copying the bytes.
    bool keyEscaped = false;
    // Arrays are keyed by this as "0", "1", ...; a null element still takes its position, so
    // [null, 5] keeps 5 under "1".
    std::size_t index = 0; // position among the elements of an array
    std::size_t valueBegin = 0, valueEnd = 0;
    // True for null and for containers all of whose members are empty, such as [] or {"a":null}.
    bool empty = false; // normalises to nothing
    NodePtr built;      // a large object read by name
};

// Reads (and checks) JSON text with the grammar of the JSON library: what it accepts here, the
// library parses later without fail. Text is valid UTF-8 already.
class Reader {
public:
    // Both the text and the owning pointer are held by reference, so the Reader must not outlive
    // the shared_ptr passed in; text() copies that pointer into each node it makes.
    Reader(const std::shared_ptr<const std::string>& owner, std::stop_token stop = {})
        : t_(*owner), owner_(owner), stop_(std::move(stop)) {}

    std::size_t space(std::size_t p) const {
        while (p < t_.size() && isSpace(t_[p]))
            ++p;
        return p;
    }

    // Reads the value at p; p ends after it. With `build`, an object or array at least
    // kByNameBytes long (any size with `force`) is built by name into *build.
    Status value(std::size_t& p, int depth, bool& empty, NodePtr* build, bool force = false) {
        if (p >= t_.size()) return Status::Invalid;
        const char c = t_[p];
        if (c == '{' || c == '[') return container(p, depth, empty, build, force);
        empty = false;
        switch (c) {
        case '"': {
            bool escaped = false;
            return string(p, escaped);
        }
        case 't':
            return literal(p, "true");
        case 'f':
            return literal(p, "false");
        case 'n':
            empty = true;
            return literal(p, "null");
        default:
            return number(p);
        }
    }

    // The node shares ownership of the buffer, so its span stays valid as long as the node lives.
    NodePtr text(std::size_t begin, std::size_t end) const {
        return std::make_shared<const Node>(Node::Private{}, owner_,
                                            std::string_view(t_).substr(begin, end - begin));
    }

    std::string key(const Raw& raw) const {
        std::string_view k = std::string_view(t_).substr(raw.keyBegin, raw.keyEnd - raw.keyBegin);
        if (!raw.keyEscaped) return std::string(k);
        // The span is widened by one byte on each side to take the quotes, so the library reads it
        // as a JSON string and undoes its escapes; should that fail, the raw bytes are kept.
        std::string_view quoted = std::string_view(t_).substr(raw.keyBegin - 1, k.size() + 2);
        Json decoded = Json::parse(quoted.begin(), quoted.end(), nullptr, false);
        return decoded.is_string() ? decoded.get<std::string>() : std::string(k);
    }

    // The members in key order, the last of equal keys kept, empty values included.
    std::vector<std::pair<std::string, const Raw*>> ordered(const std::vector<Raw>& raws,
                                                            bool array) const {
        std::vector<std::pair<std::string, const Raw*>> out;
        out.reserve(raws.size());
        // Array keys are decimal text, which does not sort as numbers do: with eleven elements
        // "10" follows "9", so the sort below runs.
        for (const auto& raw : raws)
            out.emplace_back(array ? std::to_string(raw.index) : key(raw), &raw);
        auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        // Texts written from a sorted map need no sort.
        if (!std::is_sorted(out.begin(), out.end(), [](const auto& a, const auto& b) {
                return !(b.first < a.first); // strictly increasing: no equal keys either
            })) {
            // stable_sort keeps equal keys in text order, and the loop below replaces the previous
            // entry on a repeat, so the last one stays: {"b":1,"a":2,"a":3} becomes a:3, b:1.
            std::stable_sort(out.begin(), out.end(), byKey);
            std::vector<std::pair<std::string, const Raw*>> last;
            last.reserve(out.size());
            for (auto& entry : out) {
                if (!last.empty() && last.back().first == entry.first)
                    last.back() = std::move(entry);
                else
                    last.push_back(std::move(entry));
            }
            out = std::move(last);
        }
        return out;
    }

    // An empty member gives a null pointer, a built one its by-name node, and any other a text
    // node over exactly its value's bytes.
    NodePtr node(const Raw& raw) const {
        if (raw.empty) return nullptr;
        return raw.built ? raw.built : text(raw.valueBegin, raw.valueEnd);
    }

    // The top container's members are copied here instead of built.
    std::vector<Raw>* rawOut = nullptr;
    bool rawBuild = false; // whether its large members are built by name
    bool rawArray = false;

private:
    // Members gather on scratch_, a stack shared with nested containers: each call remembers where
    // its own start (from) and truncates back to it at the end, so an inner container's members
    // never mix with its parent's. Nothing is gathered when build is null, which makes reading a
    // subtree only a check.
    Status container(std::size_t& p, int depth, bool& empty, NodePtr* build, bool force) {
        if (depth >= json::kMaxDepth) return Status::TooDeep;
        const bool array = t_[p] == '[';
        const char close = array ? ']' : '}';
        const std::size_t begin = p;
        const std::size_t from = scratch_.size();
        const bool record = build != nullptr;
        // Stays empty until a member that keeps something is read, so [], {} and {"a":null} all
        // count as empty.
        empty = true;
        p = space(p + 1);
        // An empty container closes at once; a trailing comma such as [1,] fails later, when the
        // member read after the comma starts with the close.
        if (p < t_.size() && t_[p] == close) {
            ++p;
        } else {
            for (std::size_t index = 0;; ++index) {
                // A stop is looked for now and then: a large text is read in a few members' time.
                if ((++steps_ & 0xFF) == 0 && stop_.stop_requested()) return Status::Stopped;
                Raw raw;
                if (!array) {
                    if (p >= t_.size() || t_[p] != '"') return Status::Invalid;
                    raw.keyBegin = p + 1;
                    if (auto s = string(p, raw.keyEscaped); s != Status::Ok) return s;
                    // skipString leaves p after the closing quote, so the key span excludes both
                    // quotes.
                    raw.keyEnd = p - 1;
                    p = space(p);
                    if (p >= t_.size() || t_[p] != ':') return Status::Invalid;
                    p = space(p + 1);
                }
                raw.index = index;
                raw.valueBegin = p;
                bool childEmpty = false;
                // Children are built unless this is the top container copied into rawOut without
                // rawBuild; then only their spans are recorded, and a large child is checked but
                // not built.
                const bool buildChild = record && (!rawOut || depth != baseDepth_ || rawBuild);
                if (auto s = value(p, depth + 1, childEmpty, buildChild ? &raw.built : nullptr);
                    s != Status::Ok)
                    return s;
                raw.valueEnd = p;
                raw.empty = childEmpty;
                if (!childEmpty) empty = false;
                if (record) scratch_.push_back(std::move(raw));
                p = space(p);
                if (p >= t_.size()) return Status::Invalid;
                if (t_[p] == ',') {
                    p = space(p + 1);
                    continue;
                }
                if (t_[p] == close) {
                    ++p;
                    break;
                }
                return Status::Invalid;
            }
        }
        // At the top of a rawOut read the members go to the caller as they are, unordered and with
        // empty ones. Otherwise a non-empty container spanning at least kByNameBytes from bracket
        // to bracket, or any with force, is assembled by name: a 10 KB object is, a 2 KB one stays
        // text.
        if (record && rawOut && depth == baseDepth_) {
            rawOut->assign(std::make_move_iterator(scratch_.begin() + std::ptrdiff_t(from)),
                           std::make_move_iterator(scratch_.end()));
            rawArray = array;
        } else if (record && !empty && (force || p - begin >= kByNameBytes)) {
            *build = assemble(from, array);
            if (!*build) empty = true; // only equal keys whose last value is empty
        }
        // Truncating leaves the parent's members, below from, in place.
        if (record) scratch_.resize(from);
        return Status::Ok;
    }

    // Takes this container's members off the stack, orders them and drops empty values, so the
    // node's keys are sorted and unique, as child() and setAt need for their binary search.
    NodePtr assemble(std::size_t from, bool array) {
        std::vector<Raw> raws(std::make_move_iterator(scratch_.begin() + std::ptrdiff_t(from)),
                              std::make_move_iterator(scratch_.end()));
        std::vector<Node::Member> members;
        members.reserve(raws.size());
        for (auto& [key, raw] : ordered(raws, array))
            if (!raw->empty) members.push_back(Node::Member{std::move(key), node(*raw)});
        if (members.empty()) return nullptr;
        return std::make_shared<const Node>(Node::Private{}, std::move(members));
    }

    Status string(std::size_t& p, bool& escaped) {
        return platform::json::skipString(t_, p, escaped) ? Status::Ok : Status::Invalid;
    }

    Status literal(std::size_t& p, std::string_view word) {
        // substr clips at the end of the text, so a truncated literal such as "tru" fails the
        // comparison instead of reading past the end.
        if (std::string_view(t_).substr(p, word.size()) != word) return Status::Invalid;
        p += word.size();
        return Status::Ok;
    }

    // Follows the JSON number grammar: optional minus, a single 0 or digits without a leading
    // zero, then an optional fraction and exponent, each needing a digit. For "01" this stops
    // after the 0 and the caller fails at the 1.
    Status number(std::size_t& p) {
        const std::size_t n = t_.size();
        const std::size_t begin = p;
        auto digit = [&](std::size_t i) { return i < n && t_[i] >= '0' && t_[i] <= '9'; };
        if (p < n && t_[p] == '-') ++p;
        if (p < n && t_[p] == '0') {
            ++p;
        } else if (digit(p)) {
            while (digit(p))
                ++p;
        } else {
            return Status::Invalid;
        }
        bool fraction = false;
        if (p < n && t_[p] == '.') {
            ++p;
            if (!digit(p)) return Status::Invalid;
            while (digit(p))
                ++p;
            fraction = true;
        }
        if (p < n && (t_[p] == 'e' || t_[p] == 'E')) {
            ++p;
            if (p < n && (t_[p] == '+' || t_[p] == '-')) ++p;
            if (!digit(p)) return Status::Invalid;
            while (digit(p))
                ++p;
            fraction = true;
        }
        // The library refuses numbers that overflow a double.
        if (fraction || p - begin > 18) {
            // Integers of at most 18 characters fit 64 bits and skip this; longer ones, or any
            // with a fraction or exponent, are read as a double to find those beyond its range.
            const char* first = t_.data() + begin;
            double value = 0;
            auto [end, ec] = std::from_chars(first, t_.data() + p, value);
            if (ec == std::errc::result_out_of_range) {
                // Too large or too small: the library tells which it refuses.
                std::string_view token(first, p - begin);
                if (Json::parse(token.begin(), token.end(), nullptr, false).is_discarded())
                    return Status::Invalid;
            } else if (ec != std::errc() || !std::isfinite(value)) {
                return Status::Invalid;
            }
        }
        return Status::Ok;
    }

public:
    // The depth whose container rawOut takes; each call shown passes depth 0 and leaves this at 0.
    int baseDepth_ = 0;

private:
    const std::string& t_;
    const std::shared_ptr<const std::string>& owner_;
    std::stop_token stop_;
    std::size_t steps_ = 0;
    // The member stack shared by nested container() calls; see container().
    std::vector<Raw> scratch_;
};

// Builds the normalised Json of text that a Reader accepted, without the library's lexer:
// values that normalise to nothing are left out as they are read, arrays become objects keyed
// by position, and numbers take the types the library gives them.
class Materializer {
public:
    // The text must be one a Reader accepted: neither grammar nor bounds are checked here.
    explicit Materializer(std::string_view text) : t_(text) {}

    // The value at p (p ends after it); null when nothing is left of it.
    Json value(std::size_t& p) {
        p = space(p);
        switch (t_[p]) {
        case '{':
            return container(p, false);
        case '[':
            return container(p, true);
        case '"':
            return Json(string(p));
        case 't':
            // The Reader has checked the literals, so their length alone moves p.
            p += 4;
            return Json(true);
        case 'f':
            p += 5;
            return Json(false);
        case 'n':
            p += 4;
            return Json();
        default:
            return number(p);
        }
    }

private:
    std::size_t space(std::size_t p) const {
        while (p < t_.size() && isSpace(t_[p]))
            ++p;
        return p;
    }

    Json container(std::size_t& p, bool array) {
        // Arrays fill an object too, keyed "0", "1", ... by position, null elements left out but
        // still counted.
        Json out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        const char close = array ? ']' : '}';
        p = space(p + 1);
        if (t_[p] == close) {
            ++p;
            // An empty container normalises to null, as does one whose members all came out null.
            return Json();
        }
        for (std::size_t index = 0;; ++index) {
            std::string key;
            if (array) {
                key = std::to_string(index);
            } else {
                key = string(p);
                p = space(p) + 1; // the colon
            }
            Json v = value(p);
            // A null value erases an earlier member of the same key, so {"a":1,"a":null} leaves
            // nothing; insert_or_assign lets a later non-null value replace an earlier one.
            if (v.is_null())
                members.erase(key); // the last of equal keys counts
            else
                members.insert_or_assign(members.end(), std::move(key), std::move(v));
            p = space(p);
            // The separator is the close or a comma, and p steps past either.
            if (t_[p++] == close) break;
            p = space(p);
        }
        if (members.empty()) return Json();
        return out;
    }

    std::string string(std::size_t& p) {
        // The run up to the first quote or backslash is copied at once; the loop below decodes the
        // rest one character or escape at a time.
        const std::size_t begin = ++p;
        while (t_[p] != '"' && t_[p] != '\\')
            ++p;
        std::string out(t_.substr(begin, p - begin));
        while (t_[p] != '"') {
            if (t_[p] != '\\') {
                out += t_[p++];
                continue;
            }
            const char escape = t_[p + 1];
            p += 2;
            switch (escape) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = hex4(p);
                p += 4;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (hex4(p + 2) - 0xDC00);
                    p += 6;
                }
                appendUtf8(out, code);
                break;
            }
            default: // '"', '\\', '/'
                out += escape;
            }
        }
        ++p;
        return out;
    }

    // Four hex digits, already checked by the Reader.
    unsigned hex4(std::size_t p) const {
        unsigned v = 0;
        for (std::size_t i = p; i < p + 4; ++i)
            v = v * 16 + unsigned(hexDigit(t_[i]));
        return v;
    }

    // UTF-8 by range: one byte below 0x80, two below 0x800, three below 0x10000, four above; 0xE9
    // gives 0xC3 0xA9.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    Json number(std::size_t& p) {
        const std::size_t begin = p;
        bool fraction = false;
        // The grammar was checked, so this scan only finds the end and whether a fraction or
        // exponent appears.
        while (p < t_.size()) {
            const char c = t_[p];
            if (c == '.' || c == 'e' || c == 'E')
                fraction = true;
            else if (!(c >= '0' && c <= '9') && c != '-' && c != '+')
                break;
            ++p;
        }
        const char* first = t_.data() + begin;
        const char* last = t_.data() + p;
        if (!fraction) {
            // As the library: negative integers are signed, others unsigned, and either
            // becomes a double when it does not fit.
            if (*first == '-') {
                std::int64_t v = 0;
                if (auto [end, ec] = std::from_chars(first, last, v); ec == std::errc())
                    return Json(v);
            } else {
                std::uint64_t v = 0;
                if (auto [end, ec] = std::from_chars(first, last, v); ec == std::errc())
                    return Json(v);
            }
        }
        // A fraction or exponent, or an integer beyond 64 bits such as 18446744073709551616, is
        // read as a double.
        double v = 0;
        if (auto [end, ec] = std::from_chars(first, last, v); ec == std::errc()) return Json(v);
        // Below the smallest double: the library's own reading.
        return Json::parse(first, last, nullptr, false);
    }

    std::string_view t_;
};

// span must lie inside buffer; the result is its offset from the buffer's first byte.
std::size_t offsetIn(const std::string& buffer, std::string_view span) {
    return std::size_t(span.data() - buffer.data());
}

// Only canonical decimal indexes, as array keys are std::to_string of a position: "", "01" and
// "-1" are refused, as is anything over 18 digits.
bool isIndex(std::string_view segment) {
    if (segment.empty() || segment.size() > 18) return false;
    if (segment.size() > 1 && segment[0] == '0') return false;
    return std::all_of(segment.begin(), segment.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads text dumped from normalised Json; with no stop token the Reader never stops, so a failure
// here is nesting depth.
NodePtr fromJsonText(std::string text) {
    auto buffer = std::make_shared<const std::string>(std::move(text));
    Reader reader(buffer);
    std::size_t p = 0;
    bool empty = false;
    NodePtr built;
    Status s = reader.value(p, 0, empty, &built);
    if (s != Status::Ok) // nested beyond the reader's depth: kept as one text
        return std::make_shared<const Node>(Node::Private{}, buffer, std::string_view(*buffer));
    // Text that normalises to nothing gives a null node.
    if (empty) return nullptr;
    return built ? built : reader.text(0, p);
}

} // namespace

// Answers nullopt when the text is refused or the stop token fires, and a present but null NodePtr
// when valid text normalises to nothing, such as null or {}.
std::optional<NodePtr> Node::parse(std::string text, std::stop_token stop) {
    if (stop.stop_requested()) return std::nullopt;
    // When json::repairedText offers a replacement, that text is read instead.
    if (auto repaired = json::repairedText(text)) text = std::move(*repaired);
    auto buffer = std::make_shared<const std::string>(std::move(text));
    Reader reader(buffer, stop);
    std::size_t p = 0;
    // A leading UTF-8 byte order mark is skipped.
    if (buffer->compare(0, 3, "\xEF\xBB\xBF") == 0) p = 3;
    p = reader.space(p);
    // begin lies past the mark and leading whitespace, so a text node spans the value alone.
    const std::size_t begin = p;
    bool empty = false;
    NodePtr built;
    Status s = reader.value(p, 0, empty, &built);
    // The library reads a NUL byte as the end of the text, as C strings end: what follows it
    // does not count.
    if (const std::size_t after = reader.space(p);
        s == Status::Ok && after != buffer->size() && (*buffer)[after] != '\0')
        s = Status::Invalid;
    if (s == Status::TooDeep) {
        // Rare: the library leaves the deepest nodes out.
        Json value = json::parseOrNull(*buffer);
        if (value.is_null()) return std::nullopt;
        // The library's Json is normalised and read again, giving the same node shapes as the path
        // above.
        return fromJson(value);
    }
    if (s != Status::Ok) return std::nullopt;
    if (empty) return NodePtr();
    // A top container of at least kByNameBytes comes back by name, anything else as a text node
    // without its trailing whitespace.
    return built ? built : reader.text(begin, p);
}

NodePtr Node::fromJson(const Json& value) {
    Json normalized = value;
    // Works on a copy; when ViewEngine::normalize answers true the result is null, otherwise the
    // dump is read back so the node has the same shapes as parsed ones.
    if (ViewEngine::normalize(normalized)) return nullptr;
    return fromJsonText(json::dump(normalized));
}

// Reads the object in span, which must lie in text, one level deep: each member's key, value bytes
// and node, sorted by key with the last of equal keys kept and empty values kept with a null node.
// Anything but an object, or more text after it within the span, gives nullopt.
std::optional<std::vector<Node::Field>> Node::readObject(std::shared_ptr<const std::string> text,
                                                         std::string_view span) {
    Reader reader(text);
    std::size_t p = reader.space(offsetIn(*text, span));
    const std::size_t end = offsetIn(*text, span) + span.size();
    if (p >= end || (*text)[p] != '{') return std::nullopt;
    std::vector<Raw> raws;
    reader.rawOut = &raws;
    // Members of at least kByNameBytes come by name, smaller ones as text.
    reader.rawBuild = true;
    bool empty = false;
    NodePtr built;
    if (reader.value(p, 0, empty, &built) != Status::Ok || reader.space(p) < end)
        return std::nullopt;
    std::vector<Field> out;
    for (auto& [key, raw] : reader.ordered(raws, false))
        out.push_back(
            Field{std::move(key),
                  std::string_view(*text).substr(raw->valueBegin, raw->valueEnd - raw->valueBegin),
                  reader.node(*raw)});
    return out;
}

// Gives an object or array as a by-name node whatever its size, and null for null, scalars and
// containers that normalise to nothing.
NodePtr Node::asObject(const NodePtr& node) {
    if (!node) return nullptr;
    if (node->byName()) return node;
    // A text node's span starts at its value's first byte, so this tells containers from scalars.
    const char first = node->text_.front();
    if (first != '{' && first != '[') return nullptr;
    Reader reader(node->buffer_);
    std::size_t p = offsetIn(*node->buffer_, node->text_);
    bool empty = false;
    NodePtr built;
    // force builds this container by name even below kByNameBytes; its children still follow the
    // size rule.
    Status s = reader.value(p, 0, empty, &built, true);
    // built stays null when the container was empty.
    if (s == Status::Ok) return built;
    // Deeper than the reader goes: through the library.
    Json value = toJson(node);
    if (!value.is_object()) return nullptr;
    std::vector<Member> members;
    for (auto it = value.begin(); it != value.end(); ++it)
        if (auto child = fromJson(it.value())) members.push_back(Member{it.key(), child});
    if (members.empty()) return nullptr;
    return std::make_shared<const Node>(Private{}, std::move(members));
}

// A text node is read again by asObject on each call; members are sorted, so lower_bound finds the
// key.
NodePtr Node::child(const NodePtr& node, std::string_view key) {
    NodePtr object = asObject(node);
    if (!object) return nullptr;
    const auto& ms = object->members_;
    auto it = std::lower_bound(ms.begin(), ms.end(), key,
                               [](const Member& m, std::string_view k) { return m.key < k; });
    if (it == ms.end() || it->key != key) return nullptr;
    return it->node;
}

// Empty segments are skipped, so "a//b" and "/a/b" find the same node as "a/b"; a missing step
// gives null.
NodePtr Node::find(const NodePtr& node, std::string_view where) {
    NodePtr current = node;
    std::size_t i = 0;
    while (current && i < where.size()) {
        std::size_t j = where.find('/', i);
        if (j == std::string_view::npos) j = where.size();
        if (j > i) current = child(current, where.substr(i, j - i));
        i = j + 1;
    }
    return current;
}

// Unlike find, builds no nodes below the point where the tree turns to text: the rest of the path
// is followed over spans, and only the value found becomes Json.
Json Node::valueAt(const NodePtr& node, std::string_view where) {
    NodePtr current = node;
    std::size_t i = 0;
    auto nextSegment = [&]() -> std::optional<std::string_view> {
        while (i <= where.size()) {
            std::size_t j = where.find('/', i);
            if (j == std::string_view::npos) j = where.size();
            std::string_view segment = where.substr(i, j - i);
            i = j + 1;
            if (!segment.empty()) return segment;
        }
        return std::nullopt;
    };
    auto segment = nextSegment();
    while (current && current->byName() && segment) {
        current = child(current, *segment);
        segment = nextSegment();
    }
    if (!current) return Json();
    if (!segment) return toJson(current);

    // Below a node that stayed text: walk the text, and read only the value found.
    const std::string& t = *current->buffer_;
    Reader reader(current->buffer_);
    std::size_t begin = offsetIn(t, current->text_);
    std::size_t end = begin + current->text_.size();
    // Each step reads one container level into rawOut without rawBuild, so only its direct
    // members' spans are recorded and nothing below is built.
    for (; segment; segment = nextSegment()) {
        const char open = t[begin];
        if (open != '{' && open != '[') return Json();
        const bool array = open == '[';
        // Array members match by index text, so a segment that is not a canonical index, such as
        // "01", cannot match.
        if (array && !isIndex(*segment)) return Json();
        std::vector<Raw> raws;
        reader.rawOut = &raws;
        std::size_t p = begin;
        bool empty = false;
        NodePtr unused;
        if (reader.value(p, 0, empty, &unused) != Status::Ok) {
            // Deeper than the reader goes: through the library.
            Json whole = toJson(current);
            const Json* found = ViewEngine::find(whole, where);
            return found ? *found : Json();
        }
        const Raw* found = nullptr;
        for (const auto& raw : raws) {
            bool match =
                array ? std::to_string(raw.index) == *segment
                      : (raw.keyEscaped ? reader.key(raw) == *segment
                                        : std::string_view(t).substr(
                                              raw.keyBegin, raw.keyEnd - raw.keyBegin) == *segment);
            if (match) found = &raw; // the last of equal keys counts
        }
        // A missing or empty member reads as null.
        if (!found || found->empty) return Json();
        begin = found->valueBegin;
        end = found->valueEnd;
    }
    std::size_t p = 0;
    return Materializer(std::string_view(t).substr(begin, end - begin)).value(p);
}

// Sets the value at the slash-separated path, a null value removing it; the result is a new root,
// or node itself when nothing changed.
NodePtr Node::setAt(const NodePtr& node, std::string_view where, NodePtr value) {
    return setAt(node, path::split(where), 0, value);
}

NodePtr Node::setAt(const NodePtr& node, const std::vector<std::string>& segments, std::size_t at,
                    const NodePtr& value) {
    if (at == segments.size()) return value;
    const std::string& key = segments[at];
    NodePtr object = asObject(node);
    if (!object) {
        if (!value) return node; // nothing to remove below a value that is no object
        std::vector<Member> members;
        // A value below a scalar or nothing replaces it with a chain of single-member objects:
        // setAt(5, "a/b", x) gives {"a":{"b":x}}.
        members.push_back(Member{key, setAt(nullptr, segments, at + 1, value)});
        return std::make_shared<const Node>(Private{}, std::move(members));
    }
    const auto& ms = object->members_;
    auto it = std::lower_bound(ms.begin(), ms.end(), key,
                               [](const Member& m, const std::string& k) { return m.key < k; });
    const bool found = it != ms.end() && it->key == key;
    NodePtr old = found ? it->node : nullptr;
    NodePtr next = setAt(old, segments, at + 1, value);
    // Pointer equality: an unchanged subtree comes back as the same node, text or not, so callers
    // see no change without comparing contents.
    if (next == old) return node;
    // The member vector is copied but its children are shared; only this level is new.
    std::vector<Member> members(ms);
    auto pos = members.begin() + (it - ms.begin());
    if (!next)
        members.erase(pos);
    else if (found)
        pos->node = std::move(next);
    else
        members.insert(pos, Member{key, std::move(next)});
    // Removing the last member removes the object too, and the caller then erases its key:
    // removing a/b from {"a":{"b":1}} leaves null.
    if (members.empty()) return nullptr;
    return std::make_shared<const Node>(Private{}, std::move(members));
}

Json Node::toJson(const NodePtr& node) {
    if (!node) return Json();
    if (node->byName()) {
        Json out = Json::object();
        auto& object = out.get_ref<Json::object_t&>();
        for (const auto& m : node->members_)
            object.emplace_hint(object.end(), m.key, toJson(m.node));
        return out;
    }
    std::size_t p = 0;
    return Materializer(node->text_).value(p);
}

// Cheap tests first: same pointer, one null, or identical text; otherwise both become Json and are
// compared, so {"a":1} and { "a" : 1 } are equal only by that slower route.
bool Node::equal(const NodePtr& a, const NodePtr& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (!a->byName() && !b->byName() && a->text_ == b->text_) return true;
    return toJson(a) == toJson(b);
}

// Text nodes are written as their source bytes, spacing kept; by-name objects member by member in
// key order.
void Node::dump(const NodePtr& node, std::string& out) {
    if (!node) {
        out += "null";
        return;
    }
    if (!node->byName()) {
        out.append(node->text_);
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& m : node->members_) {
        if (!first) out += ',';
        first = false;
        // Keys holding a quote, backslash or control byte are escaped through the library; others
        // go between quotes as they are.
        bool plain = std::none_of(m.key.begin(), m.key.end(), [](char c) {
            return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
        });
        if (plain) {
            out += '"';
            out += m.key;
            out += '"';
        } else {
            out += json::dump(Json(m.key));
        }
        out += ':';
        dump(m.node, out);
    }
    out += '}';
}

} // namespace platform::rtdb
