#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform::pdf {

namespace detail {
struct ObjectCore;
}

// One value of a document's object tree (catalog, pages, outline items, annotations). Indirect
// references are followed on every read, so a reference to a dictionary reads as that
// dictionary; a reference that cannot be loaded reads as null. An object keeps its document
// open and may be used from any thread: reads take the document's lock.
class Object {
public:
    enum class Type { Null, Boolean, Integer, Real, Name, String, Array, Dictionary };

    Object() = default; // the null object

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isArray() const { return type() == Type::Array; }
    bool isName() const { return type() == Type::Name; }
    bool isString() const { return type() == Type::String; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Real; }

    // A dictionary's value for the key (a stream counts as its dictionary); null when absent or
    // when this is no dictionary.
    Object get(std::string_view key) const;
    // An array's length (0 for anything else) and element (null outside the array).
    std::size_t size() const;
    Object at(std::size_t index) const;

    std::optional<std::string> name() const;   // a name's bytes, without the slash
    std::optional<std::string> string() const; // a string's raw bytes
    // A string decoded as a PDF text string (UTF-16 with a byte-order mark, UTF-8 with one, or
    // PDFDocEncoding) into UTF-8.
    std::optional<std::string> textString() const;
    std::optional<std::int64_t> integer() const;
    std::optional<double> number() const; // an integer or a real

    // Identity for cycle guards: equal for two reads of the same indirect object (and for two
    // handles of the same direct value), different for distinct objects.
    std::uint64_t identity() const;
    bool isSameObject(const Object& other) const;

private:
    friend class Document;
    friend class Page;
    explicit Object(std::shared_ptr<detail::ObjectCore> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::ObjectCore> core_;
};

// Remembers the objects a walk has entered, so that a loop of references (an outline whose
// "Next" points back, a name tree whose kid is its own parent) is entered only once.
class VisitedObjects {
public:
    // True the first time an object is offered; null objects are never recorded.
    bool firstVisit(const Object& object);

private:
    std::set<std::uint64_t> seen_;
};

} // namespace platform::pdf
