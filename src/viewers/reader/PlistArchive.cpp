/*
 * Converts a record of keyed values to and from a libplist dictionary and stores it as an XML
 * property-list file. toNode builds nodes recursively from the variant in PlistValue, and the
 * dictionary that write builds owns them; PlistPtr frees that dictionary. read parses with
 * plist_from_memory, walks the root dictionary with an iterator and converts each value with
 * fromNode, dropping values of kinds it has no match for. Dates on both sides are offsets from
 * referenceDate.
 */
#include "viewers/reader/PlistArchive.h"

#include "platform/Paths.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <system_error>

namespace {

// Deleter for unique_ptr, so a root node and all its children are freed on every return path.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// libplist keeps dates as whole seconds (32 bits) and microseconds from the reference date.
plist_t newDate(platform::TimePoint t) {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(t - PlistArchive::referenceDate()).count();
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    // Division truncates toward zero, so a negative offset needs its microsecond part made
    // non-negative: -1,500,000 µs gives -1 s and -500,000, corrected to -2 s and 500,000.
    std::int64_t sec = us / 1000000;
    std::int64_t usec = us % 1000000;
    if (usec < 0) {
        usec += 1000000;
        sec -= 1;
    }
    // Offsets beyond the 32-bit range of seconds clamp to its ends, with no fraction.
    if (sec < lo) sec = lo, usec = 0;
    if (sec > hi) sec = hi, usec = 0;
    return plist_new_date(static_cast<std::int32_t>(sec), static_cast<std::int32_t>(usec));
}

plist_t toNode(const PlistValue& v) {
    struct Visitor {
        plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
        plist_t operator()(std::int64_t i) const {
            // Stored as the unsigned bit pattern; fromNode casts it back to signed.
            return plist_new_uint(static_cast<std::uint64_t>(i));
        }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
        plist_t operator()(const PlistDate& d) const { return newDate(d.time); }
        plist_t operator()(const PlistArray& a) const {
            plist_t array = plist_new_array();
            for (const auto& item : a)
                plist_array_append_item(array, toNode(item));
            return array;
        }
    };
    return std::visit(Visitor{}, v.value);
}

std::optional<PlistValue> fromNode(plist_t node, int depth) {
    // Nesting past 16 levels yields nullopt, so such an inner array is left out of its parent and
    // not recursed into.
    if (!node || depth > 16) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        if (!s) return std::nullopt;
        std::string text(s);
        // libplist hands over an allocated copy, which is freed once copied.
        free(s);
        return PlistValue{std::move(text)};
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return PlistValue{static_cast<std::int64_t>(u)};
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return PlistValue{d};
    }
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue{b != 0};
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PlistValue{
            PlistDate{PlistArchive::referenceDate() +
                      std::chrono::duration_cast<platform::TimePoint::duration>(
                          std::chrono::seconds(sec) + std::chrono::microseconds(usec))}};
    }
    case PLIST_ARRAY: {
        PlistArray array;
        const std::uint32_t n = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < n; ++i)
            if (auto item = fromNode(plist_array_get_item(node, i), depth + 1))
                array.push_back(std::move(*item));
        return PlistValue{std::move(array)};
    }
    default:
        return std::nullopt;
    }
}

} // namespace

platform::TimePoint PlistArchive::referenceDate() {
    return platform::fromMillis(978307200000LL);
}

std::optional<std::string> PlistArchive::write(const std::filesystem::path& path,
                                               const PlistDictionary& record) {
    PlistPtr dict(plist_new_dict());
    for (const auto& [key, value] : record)
        plist_dict_set_item(static_cast<plist_t>(dict.get()), key.c_str(), toNode(value));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(dict.get()), &xml, &length);
    if (!xml) return std::string("cannot encode the property list");
    // Built from the length, not up to a terminating NUL.
    const std::string text(xml, length);
    plist_to_xml_free(xml);
    // The writer's result passes through: nullopt on success, or its error text.
    return platform::writeFileAtomically(path, text);
}

std::optional<PlistDictionary> PlistArchive::read(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before reading, so an empty file or one over kMaxFileSize is refused
    // without being loaded.
    if (ec || size == 0 || size > kMaxFileSize) return std::nullopt;
    const auto bytes = platform::readFile(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    plist_t root = nullptr;
    // plist_from_memory accepts both XML and binary property lists.
    plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &root);
    // Owned from here, so every return below frees the parse tree.
    PlistPtr owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;

    PlistDictionary record;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    // If no iterator could be made, the record comes back empty.
    if (!it) return record;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, it, &key, &value);
        // A null key marks the end of the dictionary.
        if (!key) break;
        std::string k(key);
        free(key);
        // Keys whose values fromNode rejects are left out of the record.
        if (auto v = fromNode(value, 0)) record[k] = std::move(*v);
    }
    free(it);
    return record;
}
