#pragma once

#include "platform/Json.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace platform::rtdb {

class Node;
// A value of a database tree; null stands for nothing there.
using NodePtr = std::shared_ptr<const Node>;

// An immutable, shared value of a database tree, normalised as ViewEngine::normalize does.
// A large object keeps its children by name, sorted by key; any other value stays the JSON
// text it was read from (a span of a buffer that the node shares), and becomes a Json only when
// asked. Writes build a new tree that shares every unchanged node with the one before it, so a
// view or snapshot that holds a node never sees it change.
class Node {
public:
    struct Member {
        std::string key;
        NodePtr node; // never null
    };

    // The tree of a JSON text (invalid UTF-8 repaired first); nullopt when the text is not
    // JSON, or when `stop` is asked for before the reading ends (a long text ends soon after).
    // Nodes nested deeper than json::kMaxDepth are left out, as json::parse does.
    static std::optional<NodePtr> parse(std::string text, std::stop_token stop = {});
    // A value built in memory.
    static NodePtr fromJson(const Json& value);

    // The members of an object as written, after the last of equal keys, in key order; values
    // are normalised (null when nothing is left of them). Nullopt when the text is not a JSON
    // object or is nested too deeply to read this way.
    struct Field {
        std::string key;
        std::string_view text; // the value's JSON text, as written
        NodePtr node;
    };
    static std::optional<std::vector<Field>> readObject(std::shared_ptr<const std::string> text,
                                                        std::string_view span);

    // An object node with its children by name (the node itself when it keeps them so, a new
    // node over the same text otherwise); null for anything that is not an object.
    static NodePtr asObject(const NodePtr& node);
    // The child under a key of an object, or null.
    static NodePtr child(const NodePtr& node, std::string_view key);
    // The value at a relative path ("" is the node), or null.
    static NodePtr find(const NodePtr& node, std::string_view path);
    // The value at a relative path as a Json (null when missing), read without building nodes.
    static Json valueAt(const NodePtr& node, std::string_view path);
    // A tree with `value` at the path ("" replaces the node); null removes what is there, and
    // the parents left empty with it.
    static NodePtr setAt(const NodePtr& node, std::string_view path, NodePtr value);
    // The object node of the members of `node` for which `keep` answers true (null if none).
    template <class Keep> static NodePtr filter(const NodePtr& node, Keep keep);

    static Json toJson(const NodePtr& node);
    static bool equal(const NodePtr& a, const NodePtr& b);
    // Compact JSON text (the text of a node as read, where it stayed text).
    static void dump(const NodePtr& node, std::string& out);

    // Whether the children are kept by name (members() is valid).
    bool byName() const { return !buffer_; }
    const std::vector<Member>& members() const { return members_; }
    // The JSON text of a node that stayed text.
    std::string_view text() const { return text_; }

    struct Private {
        explicit Private() = default;
    };
    Node(Private, std::vector<Member> members) : members_(std::move(members)) {}
    Node(Private, std::shared_ptr<const std::string> buffer, std::string_view text)
        : buffer_(std::move(buffer)), text_(text) {}

private:
    static NodePtr setAt(const NodePtr& node, const std::vector<std::string>& segments,
                         std::size_t at, const NodePtr& value);

    std::vector<Member> members_;
    std::shared_ptr<const std::string> buffer_;
    std::string_view text_;
};

template <class Keep> NodePtr Node::filter(const NodePtr& node, Keep keep) {
    NodePtr object = asObject(node);
    if (!object) return nullptr;
    std::vector<Member> kept;
    for (const auto& m : object->members())
        if (keep(m.key, m.node)) kept.push_back(m);
    if (kept.empty()) return nullptr;
    return std::make_shared<const Node>(Private{}, std::move(kept));
}

} // namespace platform::rtdb
