#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// One item of a document's outline (bookmarks tree).
class DocumentOutlineEntry {
public:
    // A web address (URL text), a page number (from 1), or nothing.
    using Target = std::variant<std::monostate, std::string, std::int64_t>;
    using Children = std::vector<std::shared_ptr<DocumentOutlineEntry>>;

    static std::shared_ptr<DocumentOutlineEntry> newWithTitle(std::string title, Target target,
                                                              std::int64_t level);
    DocumentOutlineEntry(std::string title, Target target, std::int64_t level);

    std::int64_t level() const { return level_; }
    const std::string& title() const { return title_; }
    const Target& target() const { return target_; }
    // Absent for an item without children.
    std::optional<Children>& children() { return children_; }
    const std::optional<Children>& children() const { return children_; }
    void setChildren(std::optional<Children> children) { children_ = std::move(children); }

    // "<DocumentOutlineEntry: 0x…> Title = '…', Target = '…', Level = (n)"; a missing target
    // reads "(null)".
    std::string description() const;

private:
    std::int64_t level_ = 0;
    std::string title_;
    Target target_;
    std::optional<Children> children_;
};
