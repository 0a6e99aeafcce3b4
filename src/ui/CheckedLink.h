#pragma once

#include <optional>
#include <string>

namespace ui {

// The address a link written in a document or a description may hand to the desktop: a web page
// (http, https, or "www…"), a mail with a mail's fields only, or a phone call. nullopt for
// anything else (a file, a network share, a launcher, a script), which must not be opened.
std::optional<std::string> checkedLinkAddress(const std::string& text);

} // namespace ui
