/*
 * Reads a PDF's outline into a tree of DocumentOutlineEntry objects, each with a target that is a
 * page number or a URL. outlineFromFileURL opens the file and passes the first top-level item to
 * outlineItems. outlineItems walks each chain of "Next" siblings, recurses into "First" children
 * and asks outlineEntryTarget for each target. outlineEntryTarget may search the name tree through
 * destinationWithName. One Walk is shared by a whole recursion, so an object reached a second time
 * by any path ends that branch.
 */
#include "viewers/reader/ReaderDocumentOutline.h"

#include "platform/Log.h"
#include "viewers/reader/ReaderOpenPDFDocument.h"

#include <algorithm>
#include <cstring>
#include <limits>

using platform::pdf::Document;
using platform::pdf::Object;
using platform::pdf::VisitedObjects;

// Shared by every recursive call of one walk, so a sibling chain stops even at an item first met
// as someone else's child.
struct ReaderDocumentOutline::Walk {
    VisitedObjects visited;
};

namespace {

// Removes spaces and tabs only, not newlines: " \tChapter 1 " gives "Chapter 1", and an all-blank
// title gives an empty one.
std::string trimSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Only the sign of the result is used, for ordering against a name tree's limits and for equality.
int compareNames(const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str());
}

} // namespace

bool ReaderDocumentOutline::isURLText(const std::string& text) {
    if (text.empty()) return false;
    auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Rejects controls, the space, DEL and every byte of a multi-byte character, so a URL
        // holding any non-ASCII text is refused.
        if (c <= 0x20 || c >= 0x7F) return false;
        if (std::strchr("\"<>\\^`{|}", c)) return false;
        // For "%41" at position i the test needs i + 2 within the text; "%4" at the end or "%4G"
        // fails.
        if (c == '%' && (i + 2 >= text.size() || !hex(text[i + 1]) || !hex(text[i + 2])))
            return false;
    }
    return true;
}

std::optional<ReaderDocumentOutline::Entries>
ReaderDocumentOutline::outlineFromFileURL(const std::filesystem::path& fileURL,
                                          const std::string& password) {
    if (fileURL.empty()) return std::nullopt;
    auto document = ReaderOpenPDFDocument(fileURL, password);
    if (!document) return std::nullopt;
    const Object outlines = document->catalog().get("Outlines");
    // A file whose outline root or first item is missing gives nullopt; one whose items are all
    // skipped gives an empty list.
    if (!outlines.isDictionary()) return std::nullopt;
    const Object first = outlines.get("First");
    if (!first.isDictionary()) return std::nullopt;
    Entries array;
    outlineItems(first, *document, array, 0);
    return array;
}

void ReaderDocumentOutline::outlineItems(const Object& item, const Document& document,
                                         Entries& array, std::int64_t level) {
    Walk walk;
    outlineItems(item, document, array, level, walk);
}

void ReaderDocumentOutline::outlineItems(const Object& start, const Document& document,
                                         Entries& array, std::int64_t level, Walk& walk) {
    // A "Next" that is not a dictionary, or is absent, ends the chain.
    for (Object item = start; item.isDictionary(); item = item.get("Next")) {
        if (!walk.visited.firstVisit(item)) break; // a "Next" that loops back
        const Object title = item.get("Title");
        if (!title.isString()) continue; // skipped with its children
        const auto text = title.textString();
        if (!text) continue;
        auto entry = DocumentOutlineEntry::newWithTitle(trimSpacesAndTabs(*text),
                                                        outlineEntryTarget(item, document), level);
        array.push_back(entry);
        const Object first = item.get("First");
        // Levels run 0 to kMaxDepth - 1; an item at level 63 keeps its entry but loses its
        // children. An item whose children are all skipped still gets an empty child list.
        if (first.isDictionary() && level + 1 < kMaxDepth) {
            entry->children().emplace();
            outlineItems(first, document, *entry->children(), level + 1, walk);
        }
    }
}

DocumentOutlineEntry::Target ReaderDocumentOutline::outlineEntryTarget(const Object& item,
                                                                       const Document& document) {
    DocumentOutlineEntry::Target target;
    Object destArray;
    std::optional<std::string> destString;
    std::optional<std::string> destName;

    // An action dictionary takes precedence: when "A" is present, "Dest" is ignored, even for an
    // action other than GoTo or URI.
    const Object action = item.get("A");
    if (action.isDictionary()) {
        const auto kind = action.get("S").name();
        if (kind == "GoTo") {
            const Object d = action.get("D");
            // A string destination is resolved below through the "Dests" name tree; a name given
            // as "D" is not looked up.
            if (d.isArray())
                destArray = d;
            else if (d.isString())
                destString = d.string();
        } else if (kind == "URI") {
            const auto uri = action.get("URI").string();
            if (uri && isURLText(*uri)) target = *uri;
        }
    } else {
        const Object dest = item.get("Dest");
        if (dest.isArray())
            destArray = dest;
        else if (dest.isString())
            destString = dest.string();
        else if (dest.isName())
            destName = dest.name();
    }

    // A failed name-tree lookup returns a null object, so no page is set.
    if (destString) {
        const Object names = document.catalog().get("Names");
        if (names.isDictionary()) {
            const Object tree = names.get("Dests");
            if (tree.isDictionary()) destArray = destinationWithName(*destString, tree);
        }
    }
    if (destName) {
        const Object dests = document.catalog().get("Dests");
        if (dests.isDictionary()) {
            const Object value = dests.get(*destName);
            // Only a dictionary value with a "D" array is used here; a value that is itself an
            // array is ignored.
            if (value.isDictionary()) {
                const Object d = value.get("D");
                if (d.isArray()) destArray = d;
            }
        }
    }

    if (destArray.isArray()) {
        std::int64_t page = 0;
        const Object first = destArray.at(0);
        if (first.isDictionary()) {
            // A page dictionary is mapped through the document; a page it does not find gives 0,
            // so no target is set.
            page = document.pageNumberOf(first).value_or(0);
        } else if (auto index = first.integer()) {
            // A zero-based page index becomes one-based: index 4 gives page 5. The bound keeps the
            // addition from overflowing.
            if (*index < std::numeric_limits<std::int64_t>::max()) page = *index + 1;
        }
        // A page below 1, as from a negative index, leaves the target default, which also keeps
        // any URI set above.
        if (page >= 1) target = page;
    }
    return target;
}

Object ReaderDocumentOutline::destinationWithName(const std::string& name, const Object& node) {
    Walk walk;
    return destinationWithName(name, node, walk, 0);
}

Object ReaderDocumentOutline::destinationWithName(const std::string& name, const Object& node,
                                                  Walk& walk, int depth) {
    // Depths 0 through kMaxDepth are searched. A node that is not a dictionary, too deep, or
    // already visited yields null.
    if (!node.isDictionary() || depth > kMaxDepth || !walk.visited.firstVisit(node))
        return Object();

    const Object limits = node.get("Limits");
    if (limits.isArray()) {
        const auto low = limits.at(0).string();
        const auto high = limits.at(1).string();
        // The subtree is skipped only when both limits are strings and the name falls outside
        // them; missing limits mean the node is searched anyway.
        if (low && high && (compareNames(name, *low) < 0 || compareNames(name, *high) > 0))
            return Object();
    }

    const Object names = node.get("Names");
    if (names.isArray()) {
        const std::size_t count = names.size();
        // Keys and values alternate, so the step is 2. The first matching key settles this node's
        // result, and its kids are not searched.
        for (std::size_t i = 0; i < count; i += 2) {
            const auto key = names.at(i).string();
            if (!key || compareNames(*key, name) != 0) continue;
            const Object value = names.at(i + 1);
            if (value.isArray()) return value;
            if (value.isDictionary()) {
                const Object d = value.get("D");
                return d.isArray() ? d : Object();
            }
            return Object();
        }
    }

    const Object kids = node.get("Kids");
    if (kids.isArray()) {
        const std::size_t count = kids.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Object kid = kids.at(i);
            if (!kid.isDictionary()) continue;
            // Kids are tried in order, and the first non-null result wins.
            Object found = destinationWithName(name, kid, walk, depth + 1);
            if (!found.isNull()) return found;
        }
    }
    return Object();
}

void ReaderDocumentOutline::logDocumentOutlineArray(const Entries& entries) {
    for (const auto& entry : entries) {
        if (!entry) continue;
        // A negative level is indented as level 0.
        const std::string indent(
            static_cast<std::size_t>(std::max<std::int64_t>(0, entry->level())) * 2, ' ');
        platform::log(indent + entry->description());
        if (entry->children()) logDocumentOutlineArray(*entry->children());
    }
}
