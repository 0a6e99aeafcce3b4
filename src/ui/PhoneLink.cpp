#include "ui/PhoneLink.h"

#include "platform/Text.h"

#include <cctype>

namespace ui {

namespace {

constexpr std::string_view kTelScheme = "tel:";
// The catalogue is an Italian provider's: a number written without a country code is Italian.
constexpr std::string_view kNationalContext = ";phone-context=+39";
// E.164 allows 15 digits; a few more leave room for national prefixes.
constexpr std::size_t kMinDigits = 3;
constexpr std::size_t kMaxDigits = 20;

bool isSeparator(std::string_view s, std::size_t& i) {
    switch (s[i]) {
    case ' ':
    case '-':
    case '.':
    case '(':
    case ')':
    case '/':
        return true;
    default:
        break;
    }
    // A no-break space, as copied from web pages.
    if (s.compare(i, 2, "\xC2\xA0") == 0) {
        ++i;
        return true;
    }
    return false;
}

} // namespace

bool isPhoneLink(std::string_view link) {
    if (link.size() < kTelScheme.size()) return false;
    for (std::size_t i = 0; i < kTelScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(link[i])) != kTelScheme[i]) return false;
    return true;
}

std::optional<std::string> phoneCallUri(std::string_view link) {
    if (!isPhoneLink(link)) return std::nullopt;
    std::string_view rest = link.substr(kTelScheme.size());
    if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
    // The reader hands links over percent-encoded.
    const auto decoded = platform::text::percentDecoded(rest);
    if (!decoded) return std::nullopt;
    const std::string_view number = *decoded;

    std::string digits;
    bool international = false;
    bool started = false;
    for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            started = true;
        } else if (c == '+' && !started && !international && digits.empty()) {
            international = true;
            started = true;
        } else if (!isSeparator(number, i)) {
            return std::nullopt;
        }
    }
    if (digits.size() < kMinDigits || digits.size() > kMaxDigits) return std::nullopt;
    if (international) return std::string(kTelScheme) + "+" + digits;
    return std::string(kTelScheme) + digits + std::string(kNationalContext);
}

} // namespace ui
