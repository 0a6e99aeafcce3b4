#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// A mailto: address cut down to what a mail needs: the recipients, then only the "to", "cc",
// "bcc", "subject" and "body" fields, in their order and as written. Any other field ("attach",
// "from", a header of the mail program's own) and the fragment go, so an address from a document
// cannot make a mail program attach a file. nullopt when the text is not a mailto: address.
std::optional<std::string> mailtoWithMailFieldsOnly(std::string_view address);

// Whether the text starts with the mail scheme (any letter case).
bool isMailLink(std::string_view address);

} // namespace ui
