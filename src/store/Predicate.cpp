/*
 * Builds conditions as immutable trees of shared nodes and walks the same tree three ways.
 * compile() turns it into an SQL condition with "?" placeholders, pushing each bound value in the
 * order its "?" is written. evaluate() applies it to a row held in memory and keeps each case's
 * result in step with that SQL: absent values, empty parts and parts holding "," give the same
 * answer both ways. description() renders it for log lines. Combining predicates shares the
 * operands' nodes rather than copying them.
 */
#include "store/Predicate.h"

#include "store/EntityDescription.h"
#include "store/ManagedObject.h"

namespace store {

// Leaves (Compare, Contains, PieceContains) use attribute, op and value; And and Or use only left
// and right. Nodes are const and shared, so one subtree may sit in several predicates.
struct Predicate::Node {
    enum class Kind { Compare, Contains, PieceContains, And, Or } kind = Kind::Compare;
    std::string attribute;
    Comparison op = Comparison::Equal;
    Value value;
    std::shared_ptr<const Node> left, right;
};

Predicate Predicate::compare(std::string attribute, Comparison op, Value value) {
    auto n = std::make_shared<Node>();
    n->attribute = std::move(attribute);
    n->op = op;
    n->value = std::move(value);
    return Predicate(std::move(n));
}

Predicate Predicate::contains(std::string attribute, std::string part) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Contains;
    n->attribute = std::move(attribute);
    n->value = std::move(part);
    return Predicate(std::move(n));
}

Predicate Predicate::pieceContains(std::string attribute, std::string part) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::PieceContains;
    n->attribute = std::move(attribute);
    n->value = std::move(part);
    return Predicate(std::move(n));
}

// The operands' nodes are shared, not copied. An operand without a node becomes a null child,
// which compile() reports as "empty predicate" and evaluate() treats as false.
Predicate operator&&(const Predicate& a, const Predicate& b) {
    auto n = std::make_shared<Predicate::Node>();
    n->kind = Predicate::Node::Kind::And;
    n->left = a.node_;
    n->right = b.node_;
    return Predicate(std::move(n));
}

Predicate operator||(const Predicate& a, const Predicate& b) {
    auto n = std::make_shared<Predicate::Node>();
    n->kind = Predicate::Node::Kind::Or;
    n->left = a.node_;
    n->right = b.node_;
    return Predicate(std::move(n));
}

namespace {

// NotEqual becomes "IS NOT" rather than "!=": with "!=" a NULL column would give NULL and drop the
// row, while "IS NOT ?" is true for it. This matches evaluate(), where an absent value is unequal
// to a present one.
const char* sqlOperator(Comparison op) {
    switch (op) {
    case Comparison::Equal:
        return "=";
    case Comparison::NotEqual:
        return "IS NOT";
    case Comparison::Less:
        return "<";
    case Comparison::LessOrEqual:
        return "<=";
    case Comparison::Greater:
        return ">";
    case Comparison::GreaterOrEqual:
        return ">=";
    }
    return "=";
}

const char* textOperator(Comparison op) {
    switch (op) {
    case Comparison::Equal:
        return "==";
    case Comparison::NotEqual:
        return "!=";
    case Comparison::Less:
        return "<";
    case Comparison::LessOrEqual:
        return "<=";
    case Comparison::Greater:
        return ">";
    case Comparison::GreaterOrEqual:
        return ">=";
    }
    return "==";
}

// `c` is the sign-carrying result of compareValues; for example, Less with c = -1 holds, and Equal
// with c = -1 does not.
bool holds(Comparison op, int c) {
    switch (op) {
    case Comparison::Equal:
        return c == 0;
    case Comparison::NotEqual:
        return c != 0;
    case Comparison::Less:
        return c < 0;
    case Comparison::LessOrEqual:
        return c <= 0;
    case Comparison::Greater:
        return c > 0;
    case Comparison::GreaterOrEqual:
        return c >= 0;
    }
    return false;
}

} // namespace

std::optional<std::string> Predicate::compile(const EntityDescription& entity, std::string& sql,
                                              std::vector<Value>& bindings, bool lookUp) const {
    if (!node_) return "empty predicate";
    const Node& n = *node_;
    if (n.kind == Node::Kind::And || n.kind == Node::Kind::Or) {
        sql += "(";
        // The left side is compiled before the right, so bindings line up with the "?" marks in
        // the text. The first error is returned as it is.
        if (auto e = Predicate(n.left).compile(entity, sql, bindings, lookUp)) return e;
        sql += n.kind == Node::Kind::And ? " AND " : " OR ";
        if (auto e = Predicate(n.right).compile(entity, sql, bindings, lookUp)) return e;
        sql += ")";
        return std::nullopt;
    }
    // Column names come from the entity's own declaration, never from the predicate's text.
    auto index = entity.indexOf(n.attribute);
    if (!index) return "entity " + entity.name() + " has no attribute " + n.attribute;
    const auto& attribute = entity.attributes()[*index];
    if (!fits(n.value, attribute.type))
        return "value " + describe(n.value) + " does not fit attribute " + n.attribute;
    std::string column = quoted(attribute.name);
    if (n.kind == Node::Kind::PieceContains) {
        const auto* part = std::get_if<std::string>(&n.value);
        if (!part || attribute.type != AttributeType::String)
            return "attribute " + n.attribute + " holds no text to look in";
        // An empty part, or one with ",", is in no piece, so the condition is the constant 0.
        // evaluate() gives false for the same parts.
        if (part->empty() || part->find(',') != std::string::npos) {
            sql += "0";
            return std::nullopt;
        }
        // Without a piece index, a part without "," lies in some piece exactly when it lies in the
        // whole text, so a plain instr() is enough.
        if (!entity.hasPieceIndex(*index)) {
            sql += "instr(" + column + ", ?) > 0";
            bindings.push_back(n.value);
            return std::nullopt;
        }
        // The few distinct pieces are tested, then their rows found through the index.
        sql += std::string(lookUp ? "" : "+") + quoted(entity.name()) +
               ".rowid IN (SELECT owner FROM " + quoted(entity.piecesTable(*index)) +
               " WHERE piece IN (SELECT piece FROM " + quoted(entity.pieceNamesTable(*index)) +
               " WHERE instr(piece, ?) > 0))";
        // The statement above has a single "?", in the search of the distinct piece names. When
        // `lookUp` is false, the leading "+" stops SQLite from using the rowid IN term to find
        // rows, so each row is tested as the index walk reaches it.
        bindings.push_back(n.value);
        return std::nullopt;
    }
    if (n.kind == Node::Kind::Contains) {
        const auto* part = std::get_if<std::string>(&n.value);
        if (!part || attribute.type != AttributeType::String)
            return "attribute " + n.attribute + " holds no text to look in";
        // Same rule as evaluate(): an empty part never matches, rather than matching every text as
        // instr() would.
        if (part->empty()) {
            sql += "0";
            return std::nullopt;
        }
        // instr() compares bytes, as the filter's own test does; LIKE would fold case.
        sql += "instr(" + column + ", ?) > 0";
        bindings.push_back(n.value);
        return std::nullopt;
    }
    // Against an absent value only presence can be tested; an order comparison becomes 0 (always
    // false), as in evaluate().
    if (isNull(n.value)) {
        if (n.op == Comparison::Equal)
            sql += column + " IS NULL";
        else if (n.op == Comparison::NotEqual)
            sql += column + " IS NOT NULL";
        else
            sql += "0";
        return std::nullopt;
    }
    // For example, compare("age", Greater, 3) appends `"age" > ?` and binds 3.
    sql += column + " " + sqlOperator(n.op) + " ?";
    bindings.push_back(n.value);
    return std::nullopt;
}

// Only a root that is itself the equality counts; the same test inside an And gives null.
const Value* Predicate::equalityOn(const std::string& attribute) const {
    if (!node_ || node_->kind != Node::Kind::Compare || node_->op != Comparison::Equal ||
        node_->attribute != attribute)
        return nullptr;
    return &node_->value;
}

bool Predicate::evaluate(const ManagedObject& row) const {
    if (!node_) return false;
    const Node& n = *node_;
    switch (n.kind) {
    case Node::Kind::And:
        return Predicate(n.left).evaluate(row) && Predicate(n.right).evaluate(row);
    case Node::Kind::Or:
        return Predicate(n.left).evaluate(row) || Predicate(n.right).evaluate(row);
    case Node::Kind::Compare:
    case Node::Kind::Contains:
    case Node::Kind::PieceContains:
        break;
    }
    // An attribute the row's entity lacks matches nothing, whatever the comparison.
    auto index = row.entity().indexOf(n.attribute);
    if (!index) return false;
    const Value& v = row.valueAt(*index);
    if (n.kind == Node::Kind::Contains) {
        const auto* text = std::get_if<std::string>(&v);
        const auto* part = std::get_if<std::string>(&n.value);
        return text && part && !part->empty() && text->find(*part) != std::string::npos;
    }
    if (n.kind == Node::Kind::PieceContains) {
        const auto* text = std::get_if<std::string>(&v);
        const auto* part = std::get_if<std::string>(&n.value);
        return text && part && !part->empty() && part->find(',') == std::string::npos &&
               text->find(*part) != std::string::npos;
    }
    if (isNull(n.value)) {
        if (n.op == Comparison::Equal) return isNull(v);
        if (n.op == Comparison::NotEqual) return !isNull(v);
        return false;
    }
    // A present value against an absent row value: only NotEqual holds, the same as SQL "IS NOT";
    // order comparisons with NULL are never true in SQL either.
    if (isNull(v)) return n.op == Comparison::NotEqual;
    return holds(n.op, compareValues(v, n.value));
}

std::string quoted(const std::string& identifier) {
    std::string out;
    out.reserve(identifier.size() + 2);
    out += '"';
    out += identifier;
    out += '"';
    return out;
}

// A predicate without a node gives an empty text. Groups are wrapped in parentheses, so "a OR b
// AND c" cannot come out ambiguous.
std::string Predicate::description() const {
    if (!node_) return "";
    const Node& n = *node_;
    std::string out;
    if (n.kind == Node::Kind::And || n.kind == Node::Kind::Or) {
        out += '(';
        out += Predicate(n.left).description();
        out += n.kind == Node::Kind::And ? " AND " : " OR ";
        out += Predicate(n.right).description();
        out += ')';
        return out;
    }
    out += n.attribute;
    out += ' ';
    out += n.kind == Node::Kind::Contains        ? "CONTAINS"
           : n.kind == Node::Kind::PieceContains ? "HAS A PIECE CONTAINING"
                                                 : textOperator(n.op);
    out += ' ';
    out += describe(n.value);
    return out;
}

} // namespace store
