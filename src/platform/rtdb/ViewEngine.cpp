/*
 * Orders, filters and tracks the children of database values as queries see them. Values rank by
 * type: null, then false, then true, then numbers, then strings, then everything else. Keys in
 * canonical 32-bit integer form sort first, numerically, and other keys follow in text order.
 * accepts() applies a query's startAt/endAt window to either the key or the order-by child value.
 * The static ViewEngine functions normalize, look up, set and select values held as Json or as
 * trees. A View keeps the children that one query currently shows; reset and refresh compare a new
 * tree against them and return Added, Changed and Removed changes sorted by order value and then
 * by key.
 */
#include "platform/rtdb/ViewEngine.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <set>

namespace platform::rtdb {

namespace {

// Ranks: null 0, false 1, true 2, any number 3, string 4, arrays, objects and other types 5. So
// false sorts before true, and every number sorts before every string.
int typeRank(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        return 0;
    case Json::value_t::boolean:
        return v.get<bool>() ? 2 : 1;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return 3;
    case Json::value_t::string:
        return 4;
    default:
        return 5;
    }
}

// If either side is a float, both are compared as doubles, so 1 against 1.5 gives -1.
int compareNumbers(const Json& a, const Json& b) {
    if (a.is_number_float() || b.is_number_float()) {
        double x = a.get<double>();
        double y = b.get<double>();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Both integers; one may be unsigned above the signed range.
    if (a.is_number_unsigned() && b.is_number_unsigned()) {
        auto x = a.get<std::uint64_t>();
        auto y = b.get<std::uint64_t>();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // An unsigned value above INT64_MAX is larger than any signed value; returning here avoids
    // reading it as int64, where it would not fit.
    if (a.is_number_unsigned() &&
        a.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return 1;
    if (b.is_number_unsigned() &&
        b.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return -1;
    // Both values now fit in int64.
    auto x = a.get<std::int64_t>();
    auto y = b.get<std::int64_t>();
    return x < y ? -1 : (y < x ? 1 : 0);
}

// A key in canonical 32-bit integer form ("0", "-12", never "012" or "-0").
std::optional<std::int32_t> integerKey(std::string_view key) {
    // Eleven characters is the length of "-2147483648". from_chars rejects values out of range,
    // such as "2147483648", and it also rejects a leading "+".
    if (key.empty() || key.size() > 11) return std::nullopt;
    std::size_t digits = key[0] == '-' ? 1 : 0;
    if (digits == key.size()) return std::nullopt;
    // This rejects leading zeros and negative zero: "012", "-0" and "-01" fail, while "0" passes.
    if (key[digits] == '0' && (key.size() > digits + 1 || digits == 1)) return std::nullopt;
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return value;
}

Json orderValueOf(const Json& child, const QuerySpec& spec) {
    // The result is null when ordering by key, and also when the child is absent or null, because
    // find treats null as absent.
    if (spec.orderByChild.empty()) return Json();
    const Json* v = ViewEngine::find(child, spec.orderByChild);
    return v ? *v : Json();
}

bool accepts(std::string_view key, const Json& order, const QuerySpec& spec) {
    if (!spec.hasWindow()) return true;
    // Without an order child, the bounds are compared as keys. Otherwise each bound becomes a Json
    // string, so a numeric order value of 5 ranks below startAt "3" (rank 3 against rank 4) and is
    // rejected.
    if (spec.orderByChild.empty()) {
        if (spec.startAt && ViewEngine::compareKeys(key, *spec.startAt) < 0) return false;
        if (spec.endAt && ViewEngine::compareKeys(key, *spec.endAt) > 0) return false;
        return true;
    }
    if (spec.startAt && ViewEngine::compareValues(order, Json(*spec.startAt)) < 0) return false;
    if (spec.endAt && ViewEngine::compareValues(order, Json(*spec.endAt)) > 0) return false;
    return true;
}

} // namespace

// Returns whether the value ended up null. Arrays become objects keyed by index, with null
// elements dropped but the indices kept, so [1,null,3] becomes {"0":1,"2":3}. Objects left empty
// become null at every level, so {"a":{}} becomes null. Discarded and binary values become null as
// well.
bool ViewEngine::normalize(Json& value) {
    if (value.is_array()) {
        Json object = Json::object();
        std::size_t i = 0;
        for (auto& element : value) {
            if (!normalize(element)) object[std::to_string(i)] = std::move(element);
            ++i;
        }
        value = std::move(object);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end();) {
            // erase returns the iterator after the removed member.
            if (normalize(it.value()))
                it = value.erase(it);
            else
                ++it;
        }
    } else if (value.is_discarded() || value.is_binary()) {
        value = nullptr;
    }
    if (value.is_object() && value.empty()) value = nullptr;
    return value.is_null();
}

// Empty segments are skipped, so an empty path returns the node itself. A null value at the end
// counts as absent.
const Json* ViewEngine::find(const Json& node, std::string_view path) {
    const Json* current = &node;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) {
            if (!current->is_object()) return nullptr;
            auto it = current->find(path.substr(i, j - i));
            if (it == current->end()) return nullptr;
            current = &*it;
        }
        i = j + 1;
    }
    return current->is_null() ? nullptr : current;
}

void ViewEngine::setAt(Json& node, std::string_view where, Json value) {
    // Normalizing first makes null and empty objects both mean removal. An empty path replaces the
    // whole node.
    normalize(value);
    auto segments = path::split(where);
    if (segments.empty()) {
        node = std::move(value);
        return;
    }
    if (value.is_null()) {
        // Walk down, then prune the parents that the removal leaves empty.
        std::vector<Json*> chain{&node};
        // The walk stops at the parent of the last segment. A missing or non-object step means
        // there is nothing to remove, and the node is left as it was.
        for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
            Json* parent = chain.back();
            if (!parent->is_object()) return;
            auto it = parent->find(segments[i]);
            if (it == parent->end()) return;
            chain.push_back(&*it);
        }
        if (!chain.back()->is_object()) return;
        chain.back()->erase(segments.back());
        // The loop walks back from the deepest parent and stops at the first one that is not
        // empty. Removing a/b/c from {"a":{"b":{"c":1}}} empties b, then a, and the root becomes
        // null at the next line.
        for (std::size_t i = chain.size(); i-- > 1;) {
            if (!chain[i]->empty()) break;
            chain[i - 1]->erase(segments[i - 1]);
        }
        if (node.is_object() && node.empty()) node = nullptr;
        return;
    }
    Json* current = &node;
    for (const auto& segment : segments) {
        // A scalar or null found on the way is replaced by an object so the path can be built; the
        // old value at that prefix is lost.
        if (!current->is_object()) *current = Json::object();
        current = &(*current)[segment];
    }
    *current = std::move(value);
}

int ViewEngine::compareValues(const Json& a, const Json& b) {
    int ra = typeRank(a);
    int rb = typeRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 3) return compareNumbers(a, b);
    if (ra == 4)
        return compareText(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    // Values of the same rank 0, 1, 2 or 5 compare equal, so any two objects or arrays tie.
    return 0;
}

int ViewEngine::compareText(std::string_view a, std::string_view b) {
    auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // A text that is a prefix of the other sorts first.
    if (mismatch.first == a.end()) return mismatch.second == b.end() ? 0 : -1;
    if (mismatch.second == b.end()) return 1;
    auto x = static_cast<unsigned char>(*mismatch.first);
    auto y = static_cast<unsigned char>(*mismatch.second);
    // UTF-8 bytes order by code point; UTF-16 puts supplementary characters (4-byte forms,
    // surrogate pairs) before U+E000..U+FFFF (3-byte forms led by 0xEE or 0xEF).
    bool xHigh = x == 0xEE || x == 0xEF;
    bool yHigh = y == 0xEE || y == 0xEF;
    // For example, U+FFFD (led by 0xEF) against U+1F600 (led by 0xF0) gives 1, so the
    // supplementary character sorts first, as it would in UTF-16.
    if (xHigh && y >= 0xF0) return 1;
    if (yHigh && x >= 0xF0) return -1;
    return x < y ? -1 : 1;
}

int ViewEngine::compareKeys(std::string_view a, std::string_view b) {
    auto ia = integerKey(a);
    auto ib = integerKey(b);
    // Integer keys come before all other keys and compare as numbers: "2" < "10" < "a". "010" is
    // not canonical and is ordered as text.
    if (ia && ib) return *ia < *ib ? -1 : (*ib < *ia ? 1 : 0);
    if (ia) return -1;
    if (ib) return 1;
    return compareText(a, b);
}

bool ViewEngine::inWindow(std::string_view key, const Json& child, const QuerySpec& spec) {
    return accepts(key, orderValueOf(child, spec), spec);
}

Json ViewEngine::select(const Json& node, const QuerySpec& spec) {
    // A value that is not an object passes only for a plain location; any query on it yields null.
    if (!node.is_object()) return spec.isPlainLocation() ? node : Json();
    if (!spec.hasWindow()) return node;
    Json out = Json::object();
    for (auto it = node.begin(); it != node.end(); ++it)
        if (inWindow(it.key(), it.value(), spec)) out[it.key()] = it.value();
    // A window that keeps no child yields null, not an empty object.
    if (out.empty()) return Json();
    return out;
}

NodePtr ViewEngine::select(const NodePtr& node, const QuerySpec& spec) {
    // A tree node counts as an object when it is held by name or when its text opens with "{" or
    // "[". The filter keeps each child that the window accepts.
    bool object =
        node && (node->byName() || node->text().front() == '{' || node->text().front() == '[');
    if (!object) return spec.isPlainLocation() ? node : nullptr;
    if (!spec.hasWindow()) return node;
    return Node::filter(node, [&spec](const std::string& key, const NodePtr& child) {
        Json order = spec.orderByChild.empty() ? Json() : Node::valueAt(child, spec.orderByChild);
        return accepts(key, order, spec);
    });
}

// --- View ---

void ViewEngine::View::updateChild(const std::string& key, const NodePtr& child,
                                   std::vector<std::pair<Change, Entry>>& out) {
    auto old = children_.find(key);
    // The order value is read only when ordering by child. A null child means the key has gone.
    Json order =
        child && !spec_.orderByChild.empty() ? Node::valueAt(child, spec_.orderByChild) : Json();
    if (child && accepts(key, order, spec_)) {
        if (old != children_.end()) {
            // An equal value produces no change. Only the stored pointer moves to the newer tree.
            if (Node::equal(old->second.value, child)) {
                // The same value in a newer tree: keep that one, so the older can go.
                old->second.value = child;
                return;
            }
            old->second = Entry{child, std::move(order)};
            out.emplace_back(Change{Change::Kind::Changed, key, old->second.value}, old->second);
        } else {
            Entry entry{child, std::move(order)};
            out.emplace_back(Change{Change::Kind::Added, key, entry.value}, entry);
            // Hinting at the end is cheap when keys arrive in ascending order, as reset feeds
            // them.
            children_.emplace_hint(children_.end(), key, std::move(entry));
        }
    } else if (old != children_.end()) {
        // A child that is gone, or that has left the window, is reported as Removed with its old
        // value.
        out.emplace_back(Change{Change::Kind::Removed, key, old->second.value}, old->second);
        children_.erase(old);
    }
}

std::vector<ViewEngine::Change>
ViewEngine::View::ordered(std::vector<std::pair<Change, Entry>> changes) const {
    // Keys are read as integers once each, not at every comparison.
    std::vector<std::optional<std::int32_t>> numeric;
    numeric.reserve(changes.size());
    for (const auto& c : changes)
        numeric.push_back(integerKey(c.first.key));
    std::vector<std::size_t> order(changes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // This uses the same order as compareKeys, with the order value compared first when the query
    // orders by child; indices are sorted so that each change is moved only once.
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (!spec_.orderByChild.empty()) {
            int c = compareValues(changes[x].second.order, changes[y].second.order);
            if (c != 0) return c < 0;
        }
        const auto& nx = numeric[x];
        const auto& ny = numeric[y];
        if (nx && ny) return *nx < *ny;
        if (nx || ny) return nx.has_value();
        return compareText(changes[x].first.key, changes[y].first.key) < 0;
    });
    std::vector<Change> out;
    out.reserve(changes.size());
    for (std::size_t i : order)
        out.push_back(std::move(changes[i].first));
    return out;
}

std::vector<ViewEngine::Change> ViewEngine::View::reset(const NodePtr& node) {
    return reset(node, {});
}

std::vector<ViewEngine::Change> ViewEngine::View::reset(const NodePtr& node,
                                                        const std::function<bool()>& stop) {
    std::vector<std::pair<Change, Entry>> changes;
    loaded_ = true;
    NodePtr object = Node::asObject(node);
    // A static empty list lets a value that is not an object run through the same loops and remove
    // every child.
    static const std::vector<Node::Member> none;
    const auto& members = object ? object->members() : none;
    changes.reserve(members.size());
    for (const auto& m : members) {
        // When stopped, nothing is returned, but the children handled before the stop have already
        // been updated in the view.
        if (stop && stop()) return {};
        updateChild(m.key, m.node, changes);
    }
    // Children the node no longer holds leave the view (both are in key order).
    auto at = members.begin();
    for (auto it = children_.begin(); it != children_.end();) {
        // This merge walk assumes the members come in the same string order as children_, so both
        // cursors only ever move forward.
        while (at != members.end() && at->key < it->first)
            ++at;
        if (at != members.end() && at->key == it->first) {
            ++it;
            continue;
        }
        changes.emplace_back(Change{Change::Kind::Removed, it->first, it->second.value},
                             it->second);
        it = children_.erase(it);
    }
    return ordered(std::move(changes));
}

std::vector<ViewEngine::Change> ViewEngine::View::refresh(const NodePtr& node,
                                                          const std::vector<std::string>& keys) {
    // A refresh that comes before any load performs a full reset.
    if (!loaded_) return reset(node);
    std::vector<std::pair<Change, Entry>> changes;
    std::set<std::string> done;
    NodePtr object = Node::asObject(node);
    for (const auto& key : keys) {
        // A key that is listed twice is handled once.
        if (!done.insert(key).second) continue;
        // Only the listed keys are re-read from the new tree; every other child keeps its entry
        // unchanged.
        updateChild(key, Node::child(object, key), changes);
    }
    return ordered(std::move(changes));
}

std::vector<ViewEngine::Change> ViewEngine::View::current() const {
    std::vector<std::pair<Change, Entry>> all;
    all.reserve(children_.size());
    // Every current child is reported as Added, in the order the query uses.
    for (const auto& [key, entry] : children_)
        all.emplace_back(Change{Change::Kind::Added, key, entry.value}, entry);
    return ordered(std::move(all));
}

} // namespace platform::rtdb
