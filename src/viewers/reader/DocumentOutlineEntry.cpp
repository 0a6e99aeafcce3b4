/*
 * Creates outline entries, each holding a title, a target and a level, and formats them into a
 * readable description.
 */
#include "viewers/reader/DocumentOutlineEntry.h"

#include <cstdio>

std::shared_ptr<DocumentOutlineEntry>
DocumentOutlineEntry::newWithTitle(std::string title, Target target, std::int64_t level) {
    return std::make_shared<DocumentOutlineEntry>(std::move(title), std::move(target), level);
}

DocumentOutlineEntry::DocumentOutlineEntry(std::string title, Target target, std::int64_t level)
    : level_(level), title_(std::move(title)), target_(std::move(target)) {}

// The target prints as the URL string or the page number, and as "(null)" when the variant holds
// neither. The level is printed as an int after the object's address and title.
std::string DocumentOutlineEntry::description() const {
    std::string target = "(null)";
    if (auto* url = std::get_if<std::string>(&target_)) target = *url;
    if (auto* page = std::get_if<std::int64_t>(&target_)) target = std::to_string(*page);
    char object[64];
    std::snprintf(object, sizeof object, "<DocumentOutlineEntry: %p>",
                  static_cast<const void*>(this));
    return std::string(object) + " Title = '" + title_ + "', Target = '" + target + "', Level = (" +
           std::to_string(static_cast<int>(level_)) + ")";
}
