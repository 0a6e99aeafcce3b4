#pragma once

// What the fuzz targets of the database client check, shared with the test that replays their
// seeds and findings. Each returns "" when every invariant holds, or what broke.
//
// nodeParse: the tree's own JSON reader against the JSON library. Both read the same text (bytes
// that are not UTF-8 repaired first); the reader accepts exactly what the library accepts, and
// its tree holds the library's values, normalised as the database sees them (arrays as objects
// keyed by position, empty values left out).
//
// eventStreamFeed: the event-stream parser fed in chunks cut where the input's first byte says,
// against the whole input read at once by the plain rules of server-sent events.

#include "platform/Json.h"
#include "platform/rtdb/EventStreamParser.h"
#include "platform/rtdb/Node.h"
#include "platform/rtdb/ViewEngine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtdb_fuzz {

using platform::Json;
using platform::rtdb::EventStreamParser;
using platform::rtdb::Node;
using platform::rtdb::NodePtr;

inline std::string describe(const Json& value) {
    std::string text = platform::json::dump(value);
    return text.size() > 200 ? text.substr(0, 200) + "…" : text;
}

inline std::string nodeParse(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string readable = platform::json::repairedText(text).value_or(text);
    const bool accepted = !Json::parse(readable, nullptr, false).is_discarded();
    const auto tree = Node::parse(text);
    if (tree.has_value() != accepted)
        return accepted ? "the reader refuses what the library reads"
                        : "the reader accepts what the library refuses";
    if (!tree) return {};
    // The library's value with nesting beyond the limit left out, as the reader leaves it.
    Json expected = platform::json::parseOrNull(text);
    platform::rtdb::ViewEngine::normalize(expected);
    const Json got = Node::toJson(*tree);
    if (got != expected)
        return "values differ: " + describe(got) + " instead of " + describe(expected);
    // What the tree writes reads back the same.
    std::string written;
    Node::dump(*tree, written);
    Json again = Json::parse(written, nullptr, false);
    if (again.is_discarded()) return "the tree's text is no JSON: " + written.substr(0, 200);
    platform::rtdb::ViewEngine::normalize(again);
    if (again != expected) return "the tree's text reads back different: " + describe(again);
    // Children by name, as listeners read them.
    const NodePtr object = Node::asObject(*tree);
    if (bool(object) != expected.is_object()) return "asObject disagrees with the value's kind";
    if (object) {
        if (object->members().size() != expected.size()) return "asObject lost members";
        for (const auto& m : object->members()) {
            auto it = expected.find(m.key);
            if (it == expected.end()) return "asObject made up the key " + m.key;
            if (Node::toJson(m.node) != *it) return "asObject changed the value of " + m.key;
        }
    }
    return {};
}

using Events = std::vector<std::pair<std::string, std::string>>;

// The whole stream read at once: lines end with CRLF, LF or CR; a line left unfinished at the
// end is not read. An event type is kept to its first 256 bytes, as the parser keeps it.
inline Events referenceEvents(std::string_view stream) {
    Events out;
    std::string type, data;
    bool hasData = false;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = stream.find_first_of("\r\n", at);
        if (end == std::string_view::npos) break;
        const std::string_view line = stream.substr(at, end - at);
        at = end + 1;
        if (stream[end] == '\r' && at < stream.size() && stream[at] == '\n') ++at;
        if (line.empty()) {
            if (hasData) {
                if (!data.empty() && data.back() == '\n') data.pop_back();
                out.emplace_back(type.empty() ? "message" : type, data);
            }
            type.clear();
            data.clear();
            hasData = false;
            continue;
        }
        if (line[0] == ':') continue;
        const std::size_t colon = line.find(':');
        const std::string_view field = line.substr(0, colon);
        std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
        if (field == "event") {
            type = std::string(value.substr(0, 256));
        } else if (field == "data") {
            data.append(value);
            data.push_back('\n');
            hasData = true;
        }
    }
    return out;
}

struct Outcome {
    Events events;
    bool stopped = false;
    bool overflowed = false;
    bool operator==(const Outcome&) const = default;
};

inline Outcome feedInChunks(std::string_view stream, std::size_t cap, std::uint8_t seed) {
    EventStreamParser parser(cap);
    Outcome out;
    auto sink = [&](EventStreamParser::Event&& e) {
        out.events.emplace_back(std::move(e.type), std::move(e.data));
        return true;
    };
    // Chunk lengths from 1 to 16, in an order the seed picks; 0 feeds the whole stream at once.
    std::size_t at = 0, step = seed;
    while (at < stream.size()) {
        const std::size_t n = seed == 0 ? stream.size() : 1 + (step = step * 33 + 7) % 16;
        if (!parser.feed(stream.substr(at, n), sink)) {
            out.stopped = true;
            break;
        }
        at += std::min(n, stream.size() - at);
    }
    out.overflowed = parser.overflowed();
    return out;
}

inline std::string eventStreamFeed(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const std::uint8_t seed = data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    // With room for any input: the events of the plain rules, wherever the chunks are cut.
    const Outcome roomy = feedInChunks(stream, stream.size() + 1, seed);
    if (roomy.stopped || roomy.overflowed) return "stopped below the cap";
    if (roomy.events != referenceEvents(stream)) return "events differ from the plain rules";
    // With a small cap: where it stops and what came before do not depend on the cuts.
    constexpr std::size_t kSmallCap = 48;
    const Outcome whole = feedInChunks(stream, kSmallCap, 0);
    const Outcome cut = feedInChunks(stream, kSmallCap, seed);
    if (!(whole == cut)) return "a small cap stops differently when the stream is cut";
    if (whole.events.size() > roomy.events.size() ||
        !std::equal(whole.events.begin(), whole.events.end(), roomy.events.begin()))
        return "a small cap changed the events before it stopped";
    for (const auto& [type, body] : whole.events)
        if (body.size() > kSmallCap) return "an event above the cap went through";
    return {};
}

} // namespace rtdb_fuzz
