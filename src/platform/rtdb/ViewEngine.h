#pragma once

#include "platform/Json.h"
#include "platform/rtdb/Node.h"
#include "platform/rtdb/Types.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::rtdb {

// The data model both backends share: how a tree is stored, how the children of a location are
// ordered and windowed by a query, and what changed between two states of a query's view.
class ViewEngine {
public:
    struct Change {
        enum class Kind { Added, Changed, Removed };
        Kind kind;
        std::string key;
        NodePtr value; // the whole new child (the old one when removed)
    };

    // Arrays become objects keyed by index, nulls and empty containers are dropped; a value
    // that ends up empty becomes null. Answers true when the value is null afterwards.
    static bool normalize(Json& value);
    // The value at a relative path below a node, or nullptr when nothing is there.
    static const Json* find(const Json& node, std::string_view path);
    // Writes a value at a relative path ("" replaces the node). Null removes it, and parents
    // left empty disappear with it.
    static void setAt(Json& node, std::string_view path, Json value);

    // null < false < true < numbers < texts (by UTF-16 code unit) < objects.
    static int compareValues(const Json& a, const Json& b);
    // Keys that read as 32-bit integers come first, in numeric order; then the others as texts.
    static int compareKeys(std::string_view a, std::string_view b);
    // Text order by UTF-16 code unit on UTF-8 input.
    static int compareText(std::string_view a, std::string_view b);

    // Whether a child lies in the query's inclusive window.
    static bool inWindow(std::string_view key, const Json& child, const QuerySpec& spec);
    // The value a single read of the query answers: an object keyed by the matching children,
    // or null when none matches. A plain location answers its content as it is.
    static Json select(const Json& node, const QuerySpec& spec);
    // The same over a tree, sharing its nodes.
    static NodePtr select(const NodePtr& node, const QuerySpec& spec);

    // The children of one location that a query selects, as last seen.
    class View {
    public:
        explicit View(QuerySpec spec) : spec_(std::move(spec)) {}
        const QuerySpec& spec() const { return spec_; }
        bool loaded() const { return loaded_; }
        std::size_t size() const { return children_.size(); }

        // The location now holds `node`; answers the changes, in query order.
        std::vector<Change> reset(const NodePtr& node);
        // As above, but `stop` is asked before each child; once it says so the load ends at
        // once and the view is fit only to be dropped (a quit does not wait for a large one).
        std::vector<Change> reset(const NodePtr& node, const std::function<bool()>& stop);
        // Only the listed children of `node` may differ from what the view holds.
        std::vector<Change> refresh(const NodePtr& node, const std::vector<std::string>& keys);
        // Every child as added, in query order (what a newly attached listener receives).
        std::vector<Change> current() const;

    private:
        struct Entry {
            NodePtr value; // shared with the tree it was read from, which never changes
            Json order;    // the value at the order-by child (null when missing)
        };
        // Updates one child; appends its change, if any, with the entry that orders it.
        void updateChild(const std::string& key, const NodePtr& child,
                         std::vector<std::pair<Change, Entry>>& out);
        std::vector<Change> ordered(std::vector<std::pair<Change, Entry>> changes) const;

        QuerySpec spec_;
        bool loaded_ = false;
        std::map<std::string, Entry> children_;
    };
};

} // namespace platform::rtdb
