#pragma once

#include "platform/pdf/Document.h"
#include "viewers/reader/DocumentOutlineEntry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Reads a document's outline into a tree of entries. Loops of references in the outline or in
// the name tree are followed once, and very deep nesting is cut at kMaxDepth levels.
class ReaderDocumentOutline {
public:
    using Entries = std::vector<std::shared_ptr<DocumentOutlineEntry>>;
    static constexpr int kMaxDepth = 64;

    ReaderDocumentOutline() = delete;

    // The top-level entries; nullopt when the file does not open or has no outline.
    static std::optional<Entries> outlineFromFileURL(const std::filesystem::path& fileURL,
                                                     const std::string& password);
    // Appends the entries of the chain of siblings that starts at `item`.
    static void outlineItems(const platform::pdf::Object& item,
                             const platform::pdf::Document& document, Entries& array,
                             std::int64_t level);
    static DocumentOutlineEntry::Target outlineEntryTarget(const platform::pdf::Object& item,
                                                           const platform::pdf::Document& document);
    // The destination array of `name` in a name tree, or null. Names compare byte by byte up to
    // their first zero byte.
    static platform::pdf::Object destinationWithName(const std::string& name,
                                                     const platform::pdf::Object& node);
    // Logs each entry, indented two spaces per level, children after their entry.
    static void logDocumentOutlineArray(const Entries& entries);

    // True for ASCII text that makes a URL: printable, none of the characters URLs never hold,
    // and every "%" followed by two hexadecimal digits.
    static bool isURLText(const std::string& text);

private:
    struct Walk;
    static void outlineItems(const platform::pdf::Object& item,
                             const platform::pdf::Document& document, Entries& array,
                             std::int64_t level, Walk& walk);
    static platform::pdf::Object destinationWithName(const std::string& name,
                                                     const platform::pdf::Object& node, Walk& walk,
                                                     int depth);
};
