#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The RFC 3966 URI that dials the number of a phone link ("tel:" or "tel://", then the number as
// people write it): "tel:+<digits>" for an international number, and "tel:<digits>" with the
// Italian phone context for a national one; blanks, dashes, dots, slashes and brackets between
// the digits go. nullopt for anything that is not a phone number, so nothing else can reach the
// URI.
std::optional<std::string> phoneCallUri(std::string_view link);

// Whether the link starts with the phone scheme (any letter case).
bool isPhoneLink(std::string_view link);

} // namespace ui
